// The played form of a stored template: its extension applied to every key, the
// sub-image sequence it drives resampled, and the tracks repeated to cover it.
#include <algorithm>
#include <cstring>

#include "comic/comic_counts.h"
#include "comic/comic_store.h"

namespace {

using raruz::comic::kKeysPerTrack;
using raruz::comic::kTrackCount;

// Products of the fixed-point arithmetic are 32-bit signed values that wrap like the
// authoring program's; forming them unsigned keeps the wrap defined.
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// value * f / 256, quotient toward zero.
std::int32_t Scaled(std::int32_t value, std::int32_t f) { return Mul32(value, f) / 256; }

// (value * f + 128) / 256, quotient toward zero.
std::int32_t ScaledRounded(std::int32_t value, std::int32_t f) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Mul32(value, f)) + 128u) / 256;
}

constexpr std::int16_t kPosLimit = 1023;
constexpr std::uint16_t kSizeLimit = 1023;

std::uint16_t ScaledSize(std::uint16_t size, std::int16_t scale, std::int32_t scale2) {
  const auto once = static_cast<std::uint16_t>(ScaledRounded(size, scale));
  const auto twice = static_cast<std::uint16_t>(ScaledRounded(once, scale2));
  return std::min(twice, kSizeLimit);
}

std::int16_t OffsetPos(std::int16_t pos, std::int16_t offset) {
  const auto sum = static_cast<std::int16_t>(pos + offset);
  return std::clamp<std::int16_t>(sum, -kPosLimit, kPosLimit);
}

ComicKey TransformKey(const ComicKey& key, const _JXDOMemComicExtInfo& e, std::int32_t shift) {
  ComicKey out = key;
  out.Attr[1] = static_cast<std::uint8_t>(std::min(Scaled(key.Attr[1], e.Opacity), 255));
  out.PosX = OffsetPos(key.PosX, e.OffsetX);
  out.PosY = OffsetPos(key.PosY, e.OffsetY);
  out.SizeX = ScaledSize(key.SizeX, e.ScaleX, e.ScaleX2);
  out.SizeY = ScaledSize(key.SizeY, e.ScaleY, e.ScaleY2);
  out.Time = static_cast<std::uint16_t>(Scaled(key.Time + shift, e.Speed));
  return out;
}

// The extension takes over the stamp and resamples its sequence into the first one.
// Returns the played length the repetitions must reach, in hundredths of a frame.
std::uint32_t DriveSubImages(const _JXDOMemComicExtInfo& e, StampInfo& stamp) {
  stamp.StampImageID = e.StampImageID;
  stamp.GridDim1 = e.GridDim1;
  stamp.GridDim2 = e.GridDim2;
  stamp.SubImageCount = e.SubImageCount;
  if (stamp.SequenceCount == 0) stamp.SequenceCount = 1;
  const std::int32_t rate = e.SubImageRate == 0 ? 1 : e.SubImageRate;
  SubImageSequence& played = stamp.Sequences[0];
  for (std::int32_t k = 0; k < raruz::comic::kFramesPerSequence; ++k)
    played.Frames[k] = e.Sequence.Frames[std::min(k * 256 / rate, 127)];
  // The played length is not limited to the 128 frames written; readers of the played
  // form cut it to the array.
  const auto n = static_cast<std::uint16_t>(Scaled(e.Sequence.Length, rate));
  played.Length = n == 0 ? 1 : n;
  return std::uint32_t{n} * 100;
}

// With every track empty a repetition adds nothing but its length, so the number of
// repetitions that covers `target` follows directly: the smallest m >= 1 with
// (speed * m * duration) >> 8 >= target. A speed or length of 0 never covers it (the
// repetitions would run forever), a negative speed covers it at once; both give 1.
std::int32_t RepetitionsWithoutKeys(std::int16_t speed, std::uint16_t duration,
                                    std::uint32_t target) {
  if (speed <= 0 || duration == 0) return 1;
  const std::uint64_t step = std::uint64_t(speed) * duration;
  const std::uint64_t m = (std::uint64_t{target} * 256 + step - 1) / step;
  return static_cast<std::int32_t>(std::max<std::uint64_t>(m, 1));
}

}  // namespace

int CJXDOMemComic::ProcessExtTbComic(_JXDOMemComicTemplateExTbU* src, _JXDOMemComicTemplateEx* dst) {
  if (src == nullptr || dst == nullptr) return -1;
  std::memcpy(dst, src, sizeof *dst);
  return 0;
}

int CJXDOMemComic::ProcessExtComic(_JXDOMemComicTemplateEx* src, _JXDOMemComicTemplate* dst) {
  if (src == nullptr || dst == nullptr) return -1;
  std::memcpy(dst, src, sizeof *dst);
  if (src->HasExtInfo == 0) return 0;

  const _JXDOMemComicExtInfo& e = src->ExtInfo;
  const std::uint32_t target = e.SubImageCount != 0 ? DriveSubImages(e, dst->Stamp) : 0;

  int keys[kTrackCount];
  for (int t = 0; t < kTrackCount; ++t) keys[t] = raruz::comic::KeysInTrack(src->Tracks[t]);
  if (e.SubImageCount != 0 && std::all_of(keys, keys + kTrackCount, [](int k) { return k == 0; })) {
    const std::int32_t shift = RepetitionsWithoutKeys(e.Speed, src->Duration, target) * src->Duration;
    dst->Duration = static_cast<std::uint16_t>(static_cast<std::uint32_t>(Mul32(e.Speed, shift)) >> 8);
    return 0;
  }

  // Each repetition adds a track's keys again, so the 64-key limit ends the loop.
  int filled[kTrackCount] = {};
  std::int32_t shift = 0;  // time offset of the current repetition
  while (true) {
    bool full = false;
    for (int t = 0; t < kTrackCount; ++t) full = full || filled[t] + keys[t] > kKeysPerTrack;
    if (!full) {
      for (int t = 0; t < kTrackCount; ++t) {
        for (int k = 0; k < keys[t]; ++k)
          dst->Tracks[t].Keys[filled[t] + k] = TransformKey(src->Tracks[t].Keys[k], e, shift);
        filled[t] += keys[t];
        dst->Tracks[t].KeyCount = static_cast<std::uint16_t>(filled[t]);
      }
      shift += src->Duration;
    }
    const std::uint32_t played = static_cast<std::uint32_t>(Mul32(e.Speed, shift)) >> 8;
    if (e.SubImageCount == 0) {
      dst->Duration = static_cast<std::uint16_t>(
          static_cast<std::uint32_t>(Mul32(src->Duration, e.Speed)) >> 8);
      return 0;
    }
    if (played >= target || full) {
      dst->Duration = static_cast<std::uint16_t>(played);
      return 0;
    }
  }
}
