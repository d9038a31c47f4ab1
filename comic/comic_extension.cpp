// The per-record setters: extension and its sub-image sequence, stamp identifier and
// checksum, text style. Each reads the record, changes it and writes it back.
#include <algorithm>
#include <cstring>

#include "comic/comic_counts.h"
#include "comic/comic_store.h"

namespace {
constexpr std::int16_t kUnitFactor = 256;  // 1.0 in the extension's fixed point
}

int CJXDOMemComic::SetExtInfo(int i, _JXDOMemComicExtInfo* e) {
  _JXDOMemComicTemplateExTbU record;
  if (!InRange(i) || e == nullptr || ReadRecord(i, &record) != 0) return -1;
  record.ExtInfo = *e;
  record.HasExtInfo = 1;
  return WriteRecord(i, &record);
}

int CJXDOMemComic::GetExtInfo(int i, _JXDOMemComicExtInfo* e) {
  if (!InRange(i) || e == nullptr) return -2;
  _JXDOMemComicTemplateEx t;
  if (GetExTemplate(i, &t) != 0) return -1;
  if (t.HasExtInfo != 0) {
    *e = t.ExtInfo;
    return 0;
  }
  // A record without extension plays as if it had the identity extension over its own
  // first sub-image sequence.
  std::memset(e, 0, sizeof *e);
  e->Speed = e->ScaleX = e->ScaleY = kUnitFactor;
  e->Opacity = e->SubImageRate = kUnitFactor;
  e->ScaleX2 = e->ScaleY2 = kUnitFactor;
  e->Sequence = t.Stamp.Sequences[0];
  return 0;
}

int CJXDOMemComic::SetExtSubImageKey(int i, int from, int value) {
  _JXDOMemComicExtInfo e;
  if (GetExtInfo(i, &e) != 0) return -1;
  // The frames from `from` on that exist: a negative start fills from frame 0.
  const int first = std::max(from, 0);
  for (int k = first; k < raruz::comic::kFramesPerSequence; ++k)
    e.Sequence.Frames[k] = static_cast<std::uint8_t>(value);
  SetExtInfo(i, &e);
  return 0;
}

int CJXDOMemComic::SetExtSubImageInfo(int i, int frames, int dim2, int dim1) {
  _JXDOMemComicExtInfo e;
  if (GetExtInfo(i, &e) != 0 || dim2 > 6 || dim1 > 6) return -1;
  e.GridDim1 = static_cast<std::int16_t>(dim1);
  e.GridDim2 = static_cast<std::int16_t>(dim2);
  // Product in unsigned 32 bits: very negative dimensions would overflow an int.
  e.SubImageCount =
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(dim1) * static_cast<std::uint32_t>(dim2));
  e.Sequence.Length = static_cast<std::uint16_t>(frames);
  SetExtInfo(i, &e);
  return 0;
}

int CJXDOMemComic::IsExtAnimation(int i) {
  if (!InRange(i)) return -2;
  _JXDOMemComicTemplateEx t;
  if (GetExTemplate(i, &t) != 0) return -1;
  using namespace raruz::comic;
  const int sequences = SequencesInStamp(t.Stamp);
  if (t.HasExtInfo != 0) return FramesInSequence(t.ExtInfo.Sequence) * sequences > 1 ? 1 : 0;
  int frames = 0;
  for (int s = 0; s < sequences; ++s) frames += FramesInSequence(t.Stamp.Sequences[s]);
  return frames > 1 ? 1 : 0;
}

int CJXDOMemComic::SetStampImageId(int i, int id) {
  _JXDOMemComicTemplateExTbU record;
  if (i < 0 || i >= m_nCount || ReadRecord(i, &record) != 0) return -1;
  record.Stamp.StampImageID = static_cast<std::int16_t>(id);
  record.ExtInfo.StampImageID = static_cast<std::int16_t>(id);
  return WriteRecord(i, &record);
}

int CJXDOMemComic::SetStampImageCheckSum(int i, unsigned long sum) {
  _JXDOMemComicTemplateExTbU record;
  if (i < 0 || i >= m_nCount || ReadRecord(i, &record) != 0) return -1;
  record.StampCheckSum = static_cast<std::uint32_t>(sum);
  return WriteRecord(i, &record);
}

int CJXDOMemComic::SetTextInfo(int i, _JXDOMemComicTextInfoU* info) {
  _JXDOMemComicTemplateExTbU record;
  if (!InRange(i) || info == nullptr || ReadRecord(i, &record) != 0) return -1;
  record.TextInfo = *info;
  record.HasTextInfo = 1;
  return WriteRecord(i, &record);
}
