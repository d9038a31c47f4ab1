// Fuzz target: expression template text from outside (a ".tpl" file, or the text of a
// package whose entry gives it a size of its own). The reader keeps every count inside
// its arrays, and what it reads, written again and read back, settles on one text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "expression/expression_files.h"
#include "expression/expression_store.h"
#include "fuzz_scratch.h"

namespace ex = raruz::expression;

namespace {

_JXDOMemExpressionTemplateEx Read(std::span<const std::byte> text, std::uint32_t size) {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  ex::ReadTemplateText(text, size, rec);
  if (rec.Data.DeformCount < 1 || rec.Data.DeformCount > ex::kMaxDeform) std::abort();
  return rec;
}

std::span<const std::byte> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  // The first byte says whether the next four are a size of its own for the text (as a
  // package entry gives one) or the text's own length is its size.
  const bool own_size = (data[0] & 1) != 0;
  std::uint32_t claimed = 0;
  std::memcpy(&claimed, data + 1, 4);
  const std::span<const std::byte> text(reinterpret_cast<const std::byte*>(data + 5), size - 5);
  const std::uint32_t text_size = own_size ? claimed : static_cast<std::uint32_t>(text.size());
  const _JXDOMemExpressionTemplateEx first = Read(text, text_size);

  // Written and read again, the values come back; one more turn changes nothing.
  const std::string written = ex::BuildTemplateText(first);
  const _JXDOMemExpressionTemplateEx second =
      Read(Bytes(written), static_cast<std::uint32_t>(written.size() + 1));
  if (second.GUID != first.GUID ||
      std::memcmp(second.Data.MorphTarget, first.Data.MorphTarget, sizeof first.Data.MorphTarget) ||
      std::memcmp(second.Data.BoneControl, first.Data.BoneControl, sizeof first.Data.BoneControl))
    std::abort();
  const std::string settled = ex::BuildTemplateText(second);
  const _JXDOMemExpressionTemplateEx third =
      Read(Bytes(settled), static_cast<std::uint32_t>(settled.size() + 1));
  if (ex::BuildTemplateText(third) != settled) std::abort();

  // The same text as a ".tpl" file, through the store: any file that exists is read.
  if (!own_size) {
    const std::wstring path = raruz::fuzz::Scratch::Get().Write("t.tpl", data + 5, size - 5);
    if (path.empty()) return 0;
    CJXDOMemExpression store(2);
    _JXDOMemExpressionTemplateEx rec;
    std::memset(&rec, 0, sizeof rec);
    if (store.LoadTemplateFromFile(path.c_str(), &rec) != 0 || rec.GUID != first.GUID) std::abort();
    if (store.AddFromFile(path.c_str()) != 0 || store.m_nCount != 1) std::abort();
  }
  return 0;
}
