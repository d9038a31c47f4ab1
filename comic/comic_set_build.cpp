// GetComic: the comic set's size from the counts of the played forms, and the set
// itself laid out from the played forms into the host's buffer.
#include <cstring>
#include <memory>

#include "comic/comic_counts.h"
#include "comic/comic_played_form.h"
#include "comic/comic_set.h"
#include "comic/comic_store.h"

namespace {

using namespace raruz::comic;

// Hands out the set's bytes in order. Without a base it only counts them, so the size
// and the filled layout come from the same code.
class SetLayout {
 public:
  explicit SetLayout(std::uint8_t* base) : base_(base) {}

  // Reserves `bytes` at the next multiple of `align`; the gap is zero.
  std::size_t Place(std::size_t bytes, std::size_t align = 1) {
    const std::size_t at = (used_ + align - 1) / align * align;
    if (base_ != nullptr) std::memset(base_ + used_, 0, at - used_);
    used_ = at + bytes;
    return at;
  }

  void Write(std::size_t at, const void* src, std::size_t bytes) {
    if (base_ != nullptr && bytes != 0) std::memcpy(base_ + at, src, bytes);
  }

  template <class T>
  T* Address(std::size_t at) const {
    return base_ == nullptr ? nullptr : reinterpret_cast<T*>(base_ + at);
  }

  std::size_t used() const { return used_; }

 private:
  std::uint8_t* base_;
  std::size_t used_ = 0;
};

// Clears a record where it lies: padding bytes too, which a copy of a returned
// record need not carry (they would hand stack bytes to the host).
template <class T>
void ZeroFill(T* value) {
  std::memset(value, 0, sizeof *value);
}

// The counts a played form has: the same rule as the shape had without playing.
PlayedShape ShapeOf(const _JXDOMemComicTemplate& t) {
  PlayedShape shape{};
  for (int k = 0; k < kTrackCount; ++k) shape.keys[k] = KeysInTrack(t.Tracks[k]);
  shape.sequences = SequencesInStamp(t.Stamp);
  for (int s = 0; s < shape.sequences; ++s) shape.frames[s] = FramesInSequence(t.Stamp.Sequences[s]);
  return shape;
}

// `keys` null: only measured.
ComicSetTrack* LayTrack(SetLayout& out, int count, const ComicKey* keys) {
  if (count == 0) return nullptr;
  const std::size_t at = out.Place(sizeof(ComicSetTrack), alignof(ComicSetTrack));
  const std::size_t keys_at = out.Place(sizeof(ComicKey) * static_cast<std::size_t>(count));
  if (keys == nullptr) return nullptr;
  ComicSetTrack entry;
  ZeroFill(&entry);
  entry.Keys = out.Address<ComicKey>(keys_at);
  entry.KeyCount = static_cast<std::uint16_t>(count);
  out.Write(at, &entry, sizeof entry);
  out.Write(keys_at, keys, sizeof(ComicKey) * static_cast<std::size_t>(count));
  return out.Address<ComicSetTrack>(at);
}

// Only tracks without keys get a null pointer; an empty run of sequence entries or of
// frame bytes is pointed at where it would start. `stamp` null: only measured.
ComicSetSequence* LaySequences(SetLayout& out, const PlayedShape& shape, const StampInfo* stamp) {
  const int count = shape.sequences;
  if (count == 0) return out.Address<ComicSetSequence>(out.used());
  const std::size_t at =
      out.Place(sizeof(ComicSetSequence) * static_cast<std::size_t>(count), alignof(ComicSetSequence));
  for (int s = 0; s < count; ++s) {
    const auto frames = static_cast<std::size_t>(shape.frames[s]);
    const std::size_t frames_at = out.Place(frames);
    if (stamp == nullptr) continue;
    ComicSetSequence entry;
    ZeroFill(&entry);
    entry.Length = static_cast<std::uint16_t>(frames);
    entry.Frames = out.Address<std::uint8_t>(frames_at);
    out.Write(at + sizeof entry * static_cast<std::size_t>(s), &entry, sizeof entry);
    out.Write(frames_at, stamp->Sequences[s].Frames, frames);
  }
  return out.Address<ComicSetSequence>(at);
}

// The tracks and sequences one played template adds behind the entries.
void MeasureTemplate(SetLayout& out, const PlayedShape& shape) {
  for (int k = 0; k < kTrackCount; ++k) LayTrack(out, shape.keys[k], nullptr);
  LaySequences(out, shape, nullptr);
}

// The template and stamp entries of one played template, and the tracks and sequences
// they point to.
void LayTemplate(SetLayout& out, const _JXDOMemComicTemplate& t, int index, std::size_t template_at,
                 std::size_t stamp_at) {
  const PlayedShape shape = ShapeOf(t);
  ComicSetTemplate entry;
  ZeroFill(&entry);
  std::memcpy(entry.Name, t.Name, sizeof entry.Name);
  entry.HeadParam1 = t.HeadParam1;
  entry.Index = static_cast<std::uint16_t>(index);
  entry.Duration = t.Duration;
  entry.HeadParam3 = t.HeadParam3;
  entry.HeadParam4 = t.HeadParam4;
  for (int k = 0; k < kTrackCount; ++k) entry.Tracks[k] = LayTrack(out, shape.keys[k], t.Tracks[k].Keys);

  ComicSetStamp stamp;
  ZeroFill(&stamp);
  stamp.StampImageID = t.Stamp.StampImageID;
  stamp.SubImageCount = t.Stamp.SubImageCount;
  stamp.GridDim1 = t.Stamp.GridDim1;
  stamp.GridDim2 = t.Stamp.GridDim2;
  stamp.SequenceCount = static_cast<std::uint16_t>(shape.sequences);
  stamp.StampReserved = t.Stamp.StampReserved;
  stamp.Sequences = LaySequences(out, shape, &t.Stamp);

  out.Write(template_at, &entry, sizeof entry);
  out.Write(stamp_at, &stamp, sizeof stamp);
}

// Header, template entries and stamp entries; `at` receives where the two runs start.
std::size_t LayHead(SetLayout& out, int n, std::size_t& templates_at, std::size_t& stamps_at) {
  const std::size_t header_at = out.Place(sizeof(ComicSet), alignof(ComicSet));
  templates_at =
      out.Place(sizeof(ComicSetTemplate) * static_cast<std::size_t>(n), alignof(ComicSetTemplate));
  stamps_at = out.Place(sizeof(ComicSetStamp) * static_cast<std::size_t>(n), alignof(ComicSetStamp));
  return header_at;
}

}  // namespace

void* CJXDOMemComic::GetComic(void* buf, unsigned long size, unsigned long* needed) {
  if (m_nCount <= 0) {
    if (needed != nullptr) *needed = 0;
    return nullptr;
  }
  // A count past the block (from a blob) names templates that cannot be read.
  if (m_nCount > RecordsInBlock()) return nullptr;
  const int n = m_nCount;
  std::size_t templates_at = 0;
  std::size_t stamps_at = 0;

  if (buf == nullptr) {
    // The size alone: each record read as GetTemplate reads it, and only its counts
    // played, not its keys.
    SetLayout measure(nullptr);
    LayHead(measure, n, templates_at, stamps_at);
    _JXDOMemComicTemplateEx ex;
    for (int i = 0; i < n; ++i) {
      if (GetExTemplate(i, &ex) != 0) return nullptr;
      MeasureTemplate(measure, ShapeOfPlayed(ex));
    }
    if (needed != nullptr) *needed = static_cast<unsigned long>(measure.used());
    return nullptr;
  }

  // Each played form is computed once; measuring and filling both lay them out. The
  // array is written whole by GetTemplate before it is read.
  const std::unique_ptr<_JXDOMemComicTemplate[]> played(new _JXDOMemComicTemplate[static_cast<std::size_t>(n)]);
  for (int i = 0; i < n; ++i) {
    if (GetTemplate(i, &played[static_cast<std::size_t>(i)]) != 0) return nullptr;
  }
  SetLayout measure(nullptr);
  LayHead(measure, n, templates_at, stamps_at);
  for (int i = 0; i < n; ++i) MeasureTemplate(measure, ShapeOf(played[static_cast<std::size_t>(i)]));
  if (needed != nullptr) *needed = static_cast<unsigned long>(measure.used());
  if (static_cast<std::uint32_t>(size) < measure.used()) return nullptr;

  SetLayout fill(static_cast<std::uint8_t*>(buf));
  const std::size_t header_at = LayHead(fill, n, templates_at, stamps_at);
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    LayTemplate(fill, played[k], i, templates_at + sizeof(ComicSetTemplate) * k,
                stamps_at + sizeof(ComicSetStamp) * k);
  }
  ComicSet header;
  ZeroFill(&header);
  header.TemplateCount = header.TemplateCount2 = static_cast<std::uint16_t>(n);
  header.Stamps = fill.Address<ComicSetStamp>(stamps_at);
  header.Templates = fill.Address<ComicSetTemplate>(templates_at);
  fill.Write(header_at, &header, sizeof header);
  return buf;
}
