// Fuzz target: the comic set (GetComic) over stored records as a host's blob may hold
// them, every count and extension field as the bytes say. The first byte gives the
// number of records and the count word (that number, one more, negative, or past the
// block); then come the shaping fields of each record (comic_set_fields.h), then patches
// anywhere in the records: record, offset, length, bytes. The set must be exactly as
// large as measured, refuse a buffer one byte smaller without touching it, and hold
// every played template whole: each entry, track, key run, sequence run and frame run
// inside the buffer, none overlapping another, the bytes between them zero, and every
// value the played form's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "comic/comic_counts.h"
#include "comic/comic_set.h"
#include "comic/comic_store.h"
#include "comic_set_fields.h"

namespace {

using raruz::comic::FramesInSequence;
using raruz::comic::KeysInTrack;
using raruz::comic::SequencesInStamp;

constexpr std::uint32_t kRecord = CJXDOMemComic::kRecordSize;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Claims the bytes of one part of the set: inside the buffer and claimed only once.
class Claims {
 public:
  Claims(const std::uint8_t* base, std::size_t size) : base_(base), owner_(size, 0) {}

  template <class T>
  const T* Take(const T* at, std::size_t count) {
    const auto from = reinterpret_cast<std::uintptr_t>(at), start = reinterpret_cast<std::uintptr_t>(base_);
    Check(at != nullptr && from >= start && from - start <= owner_.size());
    const std::size_t offset = from - start, bytes = sizeof(T) * count;
    Check(bytes <= owner_.size() - offset);
    for (std::size_t i = offset; i < offset + bytes; ++i) {
      Check(owner_[i] == 0);
      owner_[i] = 1;
    }
    return at;
  }

  // Bytes no part claims are alignment gaps: zero, and fewer than a pointer each.
  void CheckGaps() const {
    std::size_t run = 0;
    for (std::size_t i = 0; i < owner_.size(); ++i) {
      if (owner_[i] != 0) {
        run = 0;
        continue;
      }
      Check(base_[i] == 0 && ++run < alignof(void*));
    }
  }

 private:
  const std::uint8_t* base_;
  std::vector<std::uint8_t> owner_;
};

void CheckTemplate(Claims& claims, const ComicSetTemplate& entry, const ComicSetStamp& stamp,
                   const _JXDOMemComicTemplate& played, int index) {
  Check(std::memcmp(entry.Name, played.Name, sizeof entry.Name) == 0);
  Check(entry.HeadParam1 == played.HeadParam1 && entry.Index == index &&
        entry.Duration == played.Duration && entry.HeadParam3 == played.HeadParam3 &&
        entry.HeadParam4 == played.HeadParam4);
  for (int k = 0; k < 4; ++k) {
    const int keys = KeysInTrack(played.Tracks[k]);
    Check((entry.Tracks[k] == nullptr) == (keys == 0));
    if (keys == 0) continue;
    const ComicSetTrack* track = claims.Take(entry.Tracks[k], 1);
    Check(track->KeyCount == keys);
    claims.Take(track->Keys, std::size_t(keys));
    Check(std::memcmp(track->Keys, played.Tracks[k].Keys, sizeof(ComicKey) * std::size_t(keys)) == 0);
  }
  const StampInfo& s = played.Stamp;
  Check(stamp.StampImageID == s.StampImageID && stamp.SubImageCount == s.SubImageCount &&
        stamp.GridDim1 == s.GridDim1 && stamp.GridDim2 == s.GridDim2 &&
        stamp.StampReserved == s.StampReserved);
  const int sequences = SequencesInStamp(s);
  Check(stamp.SequenceCount == sequences);
  if (sequences == 0) return;
  const ComicSetSequence* run = claims.Take(stamp.Sequences, std::size_t(sequences));
  for (int q = 0; q < sequences; ++q) {
    const int frames = FramesInSequence(s.Sequences[q]);
    Check(run[q].Length == frames);
    if (frames == 0) continue;
    claims.Take(run[q].Frames, std::size_t(frames));
    Check(std::memcmp(run[q].Frames, s.Sequences[q].Frames, std::size_t(frames)) == 0);
  }
}

void CheckSet(CJXDOMemComic& store, const std::vector<_JXDOMemComicTemplate>& played) {
  unsigned long needed = 0;
  Check(store.GetComic(nullptr, 0, &needed) == nullptr && needed > 0);
  // One byte short: refused, the buffer as it was, the size told again.
  std::vector<std::uint8_t> small(needed - 1, 0xA5);
  unsigned long again = 0;
  Check(store.GetComic(small.data(), needed - 1, &again) == nullptr && again == needed);
  Check(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xA5; }));

  // Exactly the size, in memory the sanitizers guard at both ends.
  const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[needed]);
  std::memset(buf.get(), 0xA5, needed);
  Check(store.GetComic(buf.get(), needed, &again) == buf.get() && again == needed);
  Claims claims(buf.get(), needed);
  const ComicSet* set = claims.Take(reinterpret_cast<const ComicSet*>(buf.get()), 1);
  const std::size_t n = played.size();
  Check(set->TemplateCount == n && set->TemplateCount2 == n);
  const ComicSetTemplate* templates = claims.Take(set->Templates, n);
  const ComicSetStamp* stamps = claims.Take(set->Stamps, n);
  for (std::size_t i = 0; i < n; ++i) CheckTemplate(claims, templates[i], stamps[i], played[i], int(i));
  claims.CheckGaps();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t records = 1 + (data[0] & 3);
  const int mode = (data[0] >> 2) & 3;
  std::vector<std::uint8_t> blob(4 + std::size_t(records) * kRecord, 0);
  std::size_t at = 1;
  for (std::uint32_t r = 0; r < records; ++r) {
    at += raruz::fuzz::TakeFields(blob.data() + 4 + r * kRecord, data + at, size - at);
  }
  while (size - at >= 4) {  // record, offset (2 bytes), length, then that many bytes
    const std::size_t r = data[at] % records, offset = (data[at + 1] | data[at + 2] << 8) % kRecord;
    const std::size_t n = std::min({std::size_t(data[at + 3]), size - at - 4, kRecord - offset});
    std::memcpy(blob.data() + 4 + r * kRecord + offset, data + at + 4, n);
    at += 4 + n;
  }
  // The store holds one record more than the blob, so a count one past the records
  // names a zeroed record inside the block.
  const std::int32_t counts[] = {std::int32_t(records), std::int32_t(records + 1),
                                 -std::int32_t(records), std::int32_t(records + 2)};
  const std::int32_t count = counts[mode];
  std::memcpy(blob.data(), &count, 4);
  CJXDOMemComic store(records + 1);
  Check(store.Import(reinterpret_cast<char*>(blob.data()), blob.size()) == 1);

  unsigned long needed = 12345;
  if (count <= 0) {
    Check(store.GetComic(nullptr, 0, &needed) == nullptr && needed == 0);
    return 0;
  }
  std::vector<_JXDOMemComicTemplate> played(static_cast<std::size_t>(count));
  bool readable = true;
  for (std::int32_t i = 0; i < count && readable; ++i) {
    readable = store.GetTemplate(i, &played[std::size_t(i)]) == 0;
  }
  if (!readable) {  // a template that cannot be read: no set, no size told
    std::vector<std::uint8_t> buf(1 << 16);
    Check(store.GetComic(buf.data(), buf.size(), &needed) == nullptr && needed == 12345);
    return 0;
  }
  CheckSet(store, played);
  return 0;
}
