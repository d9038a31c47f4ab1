// Whether two stored records hold the same comic: its GUID, timing, keys, stamp,
// extension and text style, but not the identifiers a store hands out.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "comic/comic_counts.h"
#include "comic/comic_store.h"

namespace {

using namespace raruz::comic;

// The leading decimal number of a 12-byte name, read as the C run-time's integer
// conversion reads it (white space, sign, digits; 0 without a number; saturated at the
// int range), but never past the field.
std::int32_t LeadingNumber(const char (&name)[12]) {
  std::size_t k = 0;
  const std::size_t end = sizeof name;
  while (k < end && (name[k] == ' ' || (name[k] >= '\t' && name[k] <= '\r'))) ++k;
  bool negative = false;
  if (k < end && (name[k] == '+' || name[k] == '-')) negative = name[k++] == '-';
  std::int64_t value = 0;
  for (; k < end && name[k] >= '0' && name[k] <= '9'; ++k)
    value = std::min<std::int64_t>(value * 10 + (name[k] - '0'), std::int64_t{INT_MAX} + 1);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool SameTextIgnoringCase(const char16_t* a, const char16_t* b, std::size_t units) {
  for (std::size_t k = 0; k < units; ++k)
    if (FoldAscii(a[k]) != FoldAscii(b[k])) return false;
  return true;
}

bool SameTracks(const _JXDOMemComicTemplateExTbU& a, const _JXDOMemComicTemplateExTbU& b) {
  for (int t = 0; t < kTrackCount; ++t) {
    if (a.Tracks[t].KeyCount != b.Tracks[t].KeyCount) return false;
    const auto keys = static_cast<std::size_t>(KeysInTrack(a.Tracks[t]));
    if (std::memcmp(a.Tracks[t].Keys, b.Tracks[t].Keys, keys * sizeof(ComicKey)) != 0) return false;
  }
  return true;
}

bool SameSequence(const SubImageSequence& a, const SubImageSequence& b) {
  return a.Length == b.Length &&
         std::memcmp(a.Frames, b.Frames, static_cast<std::size_t>(FramesInSequence(a))) == 0;
}

bool SameStamp(const _JXDOMemComicTemplateExTbU& a, const _JXDOMemComicTemplateExTbU& b) {
  const StampInfo& p = a.Stamp;
  const StampInfo& q = b.Stamp;
  if (p.GridDim2 != q.GridDim2 || p.SubImageCount != q.SubImageCount ||
      a.StampCheckSum != b.StampCheckSum || p.GridDim1 != q.GridDim1 ||
      p.SequenceCount != q.SequenceCount)
    return false;
  for (int s = 0; s < SequencesInStamp(p); ++s)
    if (!SameSequence(p.Sequences[s], q.Sequences[s])) return false;
  return true;
}

// The extension's sub-image part holds numbers only, so it compares exactly.
bool SameExtension(const _JXDOMemComicExtInfo& a, const _JXDOMemComicExtInfo& b) {
  constexpr std::size_t from = offsetof(_JXDOMemComicExtInfo, StampImageID);
  return a.SubImageRate == b.SubImageRate && a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY &&
         a.Opacity == b.Opacity && a.ScaleX == b.ScaleX && a.ScaleY == b.ScaleY &&
         a.Speed == b.Speed &&
         std::memcmp(reinterpret_cast<const char*>(&a) + from,
                     reinterpret_cast<const char*>(&b) + from, sizeof a - from) == 0;
}

// Letter case counts only in the font name and the text; the style values are numbers.
bool SameTextStyle(const _JXDOMemComicTextInfoU& a, const _JXDOMemComicTextInfoU& b) {
  return std::memcmp(a.TextParams, b.TextParams, sizeof a.TextParams) == 0 &&
         SameTextIgnoringCase(a.FontName, b.FontName, std::size(a.FontName)) &&
         std::memcmp(a.Color, b.Color, sizeof a.Color) == 0 && a.TextParam7 == b.TextParam7 &&
         a.TextParam8 == b.TextParam8 && a.StyleFlag1 == b.StyleFlag1 &&
         a.StyleFlag2 == b.StyleFlag2 && a.StyleFlag3 == b.StyleFlag3 &&
         a.TextParam9 == b.TextParam9 &&
         SameTextIgnoringCase(a.Text, b.Text, std::size(a.Text)) &&
         std::memcmp(a.Reserved, b.Reserved, sizeof a.Reserved) == 0;
}

}  // namespace

int CJXDOMemComic::CompareComic(_JXDOMemComicTemplateExTbU* a, _JXDOMemComicTemplateExTbU* b) {
  if (a == nullptr || b == nullptr) return 0;
  const bool same =
      LeadingNumber(a->Name) == LeadingNumber(b->Name) && a->HeadParam4 == b->HeadParam4 &&
      a->Duration == b->Duration && SameTracks(*a, *b) && SameStamp(*a, *b) &&
      a->HasExtInfo == b->HasExtInfo && (a->HasExtInfo == 0 || SameExtension(a->ExtInfo, b->ExtInfo)) &&
      a->HasTextInfo == b->HasTextInfo &&
      (a->HasTextInfo == 0 || SameTextStyle(a->TextInfo, b->TextInfo));
  return same ? 1 : 0;
}
