// The narrow and the wide text-style forms of a template, converted into each other in
// the host's code page; everything before the text style is copied as it stands.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "comic/comic_store.h"
#include "platform/codepage.h"

namespace {

// The forms agree byte for byte up to the text style.
constexpr std::size_t kSharedBytes = offsetof(_JXDOMemComicTemplateExTbU, TextInfo);
static_assert(kSharedBytes == offsetof(_JXDOMemComicTemplateExTb, TextInfo));

template <class To, class From>
void CopyStyleValues(To& to, const From& from) {
  std::memcpy(to.TextParams, from.TextParams, sizeof to.TextParams);
  std::memcpy(to.Color, from.Color, sizeof to.Color);
  to.TextParam7 = from.TextParam7;
  to.TextParam8 = from.TextParam8;
  to.StyleFlag1 = from.StyleFlag1;
  to.StyleFlag2 = from.StyleFlag2;
  to.StyleFlag3 = from.StyleFlag3;
  to.TextParam9 = from.TextParam9;
}

}  // namespace

int CJXDOMemComic::TransFormTemplateA2U(_JXDOMemComicTemplateExTbU* dst,
                                        _JXDOMemComicTemplateExTb* src) {
  if (dst == nullptr || src == nullptr) return 0;
  std::memcpy(dst, src, kSharedBytes);
  CopyStyleValues(dst->TextInfo, src->TextInfo);
  using raruz::platform::NarrowToWide;
  NarrowToWide(src->TextInfo.FontName, sizeof src->TextInfo.FontName, dst->TextInfo.FontName,
               std::size(dst->TextInfo.FontName));
  NarrowToWide(src->TextInfo.Text, sizeof src->TextInfo.Text, dst->TextInfo.Text,
               std::size(dst->TextInfo.Text));
  return 1;
}

int CJXDOMemComic::TransFormTemplateU2A(_JXDOMemComicTemplateExTb* dst,
                                        _JXDOMemComicTemplateExTbU* src) {
  if (dst == nullptr || src == nullptr) return 0;
  std::memcpy(dst, src, kSharedBytes);
  CopyStyleValues(dst->TextInfo, src->TextInfo);
  using raruz::platform::WideToNarrow;
  WideToNarrow(src->TextInfo.FontName, std::size(src->TextInfo.FontName), dst->TextInfo.FontName,
               sizeof dst->TextInfo.FontName);
  WideToNarrow(src->TextInfo.Text, std::size(src->TextInfo.Text), dst->TextInfo.Text,
               sizeof dst->TextInfo.Text);
  return 1;
}
