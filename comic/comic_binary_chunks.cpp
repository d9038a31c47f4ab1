// One reader per chunk kind of the comic binary format, and the table that finds them.
// Each checks that its payload is long enough for its kind before it reads.
#include "comic/comic_binary_chunks.h"

namespace raruz::comic::binary {
namespace {

// Sub-images a stamp image may be divided into.
constexpr std::uint16_t kMaxSubImages = 16;

bool ReadTmp(Bytes payload, LoadState& state) {
  if (payload.size() < kTmpSize) return false;
  TmpToRecord(Load<TmpPayload>(payload.data()), state.rec);
  return true;
}

bool ReadExt(Bytes payload, LoadState& state) {
  if (payload.size() < kExtSize) return false;
  state.rec.ExtInfo = Load<_JXDOMemComicExtInfo>(payload.data());
  state.rec.HasExtInfo = 1;
  return true;
}

// The track index comes from the chunk header, so "trk" has one reader per track.
template <int kTrack>
bool ReadTrk(Bytes payload, LoadState& state) {
  const std::size_t count = payload.size() / sizeof(FileKey);
  if (count > static_cast<std::size_t>(kKeysPerTrack)) return false;
  ComicTrack& track = state.rec.Tracks[kTrack];
  for (std::size_t k = 0; k < count; ++k) {
    track.Keys[k] = KeyFromFile(Load<FileKey>(payload.data() + k * sizeof(FileKey)));
  }
  track.KeyCount = static_cast<std::uint16_t>(count);
  return true;
}

bool ReadImage(StagedImage& image, Bytes head, const LoadState& state) {
  return !image.wanted() ||
         image.Read(head, state.payload_at, state.payload_size, state.block_length);
}
bool ReadImg(Bytes head, LoadState& state) { return ReadImage(state.stamp, head, state); }
bool ReadOri(Bytes head, LoadState& state) { return ReadImage(state.original, head, state); }

bool ReadSif(Bytes payload, LoadState& state) {
  if (payload.size() < kSifSize) return false;
  state.rec.Stamp = Load<StampInfo>(payload.data());
  // Once a valid stamp was read the defaults no longer apply, whatever follows.
  state.valid_stamp = state.valid_stamp || StampGridIsValid(state.rec.Stamp);
  return true;
}

bool ReadFil(Bytes, LoadState&) { return true; }

bool ReadTxt(Bytes payload, LoadState& state) {
  if (payload.size() < kTxtSize) return false;
  _JXDOMemComicTemplateExTbU& rec = state.rec;
  state.color = TxtToStyle(payload, rec.TextInfo);
  rec.HasTextInfo = 1;
  rec.ExtInfo.StampImageID = rec.Stamp.StampImageID;
  rec.ExtInfo.SubImageCount = rec.Stamp.SubImageCount;
  rec.ExtInfo.GridDim1 = rec.Stamp.GridDim1;
  rec.ExtInfo.GridDim2 = rec.Stamp.GridDim2;
  return true;
}

bool ReadTif(Bytes payload, LoadState& state) {
  if (payload.size() < kTifSize) return false;
  TifToStyle(payload, state.rec.TextInfo);
  return true;
}

bool ReadTiu(Bytes payload, LoadState& state) {
  if (payload.size() < kTiuSize) return false;
  TiuToStyle(Load<TiuPayload>(payload.data()), state.rec.TextInfo);
  return true;
}

struct ChunkKind {
  Tag tag;
  ChunkRead read;
};

// What each reader needs of its payload: a fixed record, an image's header (its pixels
// are fetched once, for the last image of its kind), or one key more than a track holds
// (so that an overlong track is still seen as one).
constexpr std::uint32_t kTrackBytes = (kKeysPerTrack + 1) * sizeof(FileKey);
constexpr ChunkKind kChunkKinds[] = {
    {kTmpTag, {ReadTmp, kTmpSize}}, {kExtTag, {ReadExt, kExtSize}},
    {kImgTag, {ReadImg, kImageHeaderSize}}, {kOriTag, {ReadOri, kImageHeaderSize}},
    {kSifTag, {ReadSif, kSifSize}}, {kFilTag, {ReadFil, 0}},
    {kTxtTag, {ReadTxt, kTxtSize}}, {kTifTag, {ReadTif, kTifSize}},
    {kTiuTag, {ReadTiu, kTiuSize}},
};
constexpr ChunkRead kTrackReaders[kTrackCount] = {
    {ReadTrk<0>, kTrackBytes}, {ReadTrk<1>, kTrackBytes}, {ReadTrk<2>, kTrackBytes},
    {ReadTrk<3>, kTrackBytes}};

// Every reader's bytes fit the loader's payload buffer.
constexpr bool AllFit() {
  for (const ChunkKind& kind : kChunkKinds)
    if (kind.read.bytes > kMostPayloadRead) return false;
  for (const ChunkRead& read : kTrackReaders)
    if (read.bytes > kMostPayloadRead) return false;
  return true;
}
static_assert(AllFit());

}  // namespace

ChunkRead FindChunkReader(const ChunkHeader& header) {
  if (header.tag == kTrkTag) {
    const bool names_track = header.value >= 0 && header.value < kTrackCount;
    return names_track ? kTrackReaders[header.value] : ChunkRead{nullptr, 0};
  }
  for (const ChunkKind& kind : kChunkKinds) {
    if (kind.tag == header.tag) return kind.read;
  }
  return {nullptr, 0};
}

bool StampGridIsValid(const StampInfo& stamp) {
  const auto cells = static_cast<std::uint16_t>(stamp.GridDim1 * stamp.GridDim2);
  return stamp.SubImageCount <= kMaxSubImages && cells == stamp.SubImageCount;
}

void ApplyStampDefaults(StampInfo& stamp) {
  stamp.GridDim1 = 1;
  stamp.SubImageCount = 1;
  stamp.GridDim2 = 1;
  stamp.SequenceCount = 1;
  stamp.Sequences[0].Length = 1;
  stamp.Sequences[0].Frames[0] = 0;
  stamp.StampReserved = 0;
}

}  // namespace raruz::comic::binary
