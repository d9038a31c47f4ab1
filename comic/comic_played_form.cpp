// The played form of a stored template: its extension applied to every key, the
// sub-image sequence it drives resampled, and the tracks repeated to cover it.
#include <algorithm>
#include <cstring>

#include "comic/comic_counts.h"
#include "comic/comic_played_form.h"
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

// The length of the sequence the extension drives, not limited to the 128 frames
// written (readers of the played form cut it to the array), and never 0.
std::uint16_t DrivenLength(const _JXDOMemComicExtInfo& e, std::int32_t rate) {
  const auto n = static_cast<std::uint16_t>(Scaled(e.Sequence.Length, rate));
  return n == 0 ? 1 : n;
}

std::int32_t DrivenRate(const _JXDOMemComicExtInfo& e) {
  return e.SubImageRate == 0 ? 1 : e.SubImageRate;
}

// The played length the repetitions must reach, in hundredths of a frame.
std::uint32_t DrivenTarget(const _JXDOMemComicExtInfo& e) {
  return std::uint32_t{static_cast<std::uint16_t>(Scaled(e.Sequence.Length, DrivenRate(e)))} * 100;
}

// The extension takes over the stamp and resamples its sequence into the first one.
void DriveSubImages(const _JXDOMemComicExtInfo& e, StampInfo& stamp) {
  stamp.StampImageID = e.StampImageID;
  stamp.GridDim1 = e.GridDim1;
  stamp.GridDim2 = e.GridDim2;
  stamp.SubImageCount = e.SubImageCount;
  if (stamp.SequenceCount == 0) stamp.SequenceCount = 1;
  const std::int32_t rate = DrivenRate(e);
  SubImageSequence& played = stamp.Sequences[0];
  for (std::int32_t k = 0; k < raruz::comic::kFramesPerSequence; ++k)
    played.Frames[k] = e.Sequence.Frames[std::min(k * 256 / rate, 127)];
  played.Length = DrivenLength(e, rate);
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

// How an extension plays a template's tracks: how many times they are laid end to end
// (each time shifted by the stored duration) and the played duration. The keys of one
// repetition are all the tracks' keys, so the 64-key limit ends the repetitions.
struct Repetitions {
  int times;               // 0: the tracks stay as stored
  std::uint16_t duration;
};

Repetitions PlanRepetitions(const _JXDOMemComicTemplateEx& src, const int (&keys)[kTrackCount]) {
  const _JXDOMemComicExtInfo& e = src.ExtInfo;
  const std::uint32_t target = e.SubImageCount != 0 ? DrivenTarget(e) : 0;
  if (e.SubImageCount != 0 && std::all_of(keys, keys + kTrackCount, [](int k) { return k == 0; })) {
    const std::int32_t shift = RepetitionsWithoutKeys(e.Speed, src.Duration, target) * src.Duration;
    return {0, static_cast<std::uint16_t>(static_cast<std::uint32_t>(Mul32(e.Speed, shift)) >> 8)};
  }
  int filled[kTrackCount] = {};
  int times = 0;
  std::int32_t shift = 0;  // time offset of the next repetition
  while (true) {
    bool full = false;
    for (int t = 0; t < kTrackCount; ++t) full = full || filled[t] + keys[t] > kKeysPerTrack;
    if (!full) {
      for (int t = 0; t < kTrackCount; ++t) filled[t] += keys[t];
      ++times;
      shift += src.Duration;
    }
    const std::uint32_t played = static_cast<std::uint32_t>(Mul32(e.Speed, shift)) >> 8;
    if (e.SubImageCount == 0) {
      return {times, static_cast<std::uint16_t>(
                         static_cast<std::uint32_t>(Mul32(src.Duration, e.Speed)) >> 8)};
    }
    if (played >= target || full) return {times, static_cast<std::uint16_t>(played)};
  }
}

void KeysInTracks(const _JXDOMemComicTemplateEx& src, int (&keys)[kTrackCount]) {
  for (int t = 0; t < kTrackCount; ++t) keys[t] = raruz::comic::KeysInTrack(src.Tracks[t]);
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
  if (e.SubImageCount != 0) DriveSubImages(e, dst->Stamp);
  int keys[kTrackCount];
  KeysInTracks(*src, keys);
  const Repetitions plan = PlanRepetitions(*src, keys);
  for (int t = 0; t < kTrackCount && plan.times > 0; ++t) {
    for (int r = 0; r < plan.times; ++r) {
      const std::int32_t shift = r * std::int32_t{src->Duration};
      for (int k = 0; k < keys[t]; ++k)
        dst->Tracks[t].Keys[r * keys[t] + k] = TransformKey(src->Tracks[t].Keys[k], e, shift);
    }
    dst->Tracks[t].KeyCount = static_cast<std::uint16_t>(plan.times * keys[t]);
  }
  dst->Duration = plan.duration;
  return 0;
}

namespace raruz::comic {

PlayedShape ShapeOfPlayed(const _JXDOMemComicTemplateEx& src) {
  PlayedShape shape{};
  int keys[kTrackCount];
  KeysInTracks(src, keys);
  const bool drives = src.HasExtInfo != 0 && src.ExtInfo.SubImageCount != 0;
  const int times = src.HasExtInfo != 0 ? PlanRepetitions(src, keys).times : 0;
  for (int t = 0; t < kTrackCount; ++t) shape.keys[t] = times > 0 ? times * keys[t] : keys[t];
  shape.sequences = SequencesInStamp(src.Stamp);
  if (drives && shape.sequences == 0) shape.sequences = 1;
  for (int s = 0; s < shape.sequences; ++s) shape.frames[s] = FramesInSequence(src.Stamp.Sequences[s]);
  if (drives) {
    SubImageSequence driven{};
    driven.Length = DrivenLength(src.ExtInfo, DrivenRate(src.ExtInfo));
    shape.frames[0] = FramesInSequence(driven);
  }
  return shape;
}

}  // namespace raruz::comic
