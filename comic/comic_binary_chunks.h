// Reading a comic binary block: the state one load builds up, and one small reader per
// chunk kind behind a single lookup. Nothing reaches the caller's record or images
// before the whole block has been read. Internal.
#pragma once

#include <cstdint>
#include <optional>

#include "comic/comic_binary_format.h"
#include "comic/comic_binary_image.h"
#include "comic/comic_binary_source.h"

class CJXDOMemComic;

namespace raruz::comic::binary {

struct LoadState {
  LoadState(std::uint32_t length, _KVImage* stamp_target, _KVImage* original_target)
      : block_length(length), stamp(stamp_target), original(original_target) {
    std::memset(&rec, 0, sizeof rec);
  }

  std::uint32_t block_length;
  // The chunk being read: where its payload starts in the block, and its whole size.
  std::uint64_t payload_at = 0;
  std::uint32_t payload_size = 0;
  _JXDOMemComicTemplateExTbU rec;
  bool valid_stamp = false;  // some "sif" chunk held a valid grid
  StagedImage stamp;
  StagedImage original;
  // Set by a "txt" chunk: the colour text still to be scanned into rec.TextInfo.
  std::optional<ColorText> color;
};

// Reads one chunk into the state. `payload` is the first bytes of its payload (all of
// them, or as many as its kind ever reads: the whole size is in the state).
// False: the payload is too short for its kind or otherwise corrupt.
using ChunkReader = bool (*)(Bytes payload, LoadState& state);

struct ChunkRead {
  ChunkReader read;      // null: only the chunk's header is passed
  std::uint32_t bytes;   // of its payload the reader needs at most
};

// The reader of a chunk, null for a chunk of which only the header is passed (an
// unknown tag, a "trk" chunk naming no track).
ChunkRead FindChunkReader(const ChunkHeader& header);
// The most payload bytes any reader needs.
inline constexpr std::uint32_t kMostPayloadRead = kTiuSize;

// A stamp whose grid holds its sub-images: at most 16, and GridDim1 x GridDim2 (in 16
// bits) equal to SubImageCount.
bool StampGridIsValid(const StampInfo& stamp);

// The stamp a block without a valid "sif" chunk gets: one sub-image, one sequence of one
// frame. The other stamp bytes stay as they are.
void ApplyStampDefaults(StampInfo& stamp);

// The store's colour scan, which a "txt" chunk's colour text goes through.
using ColorScan = void (CJXDOMemComic::*)(_JXDOMemComicTextInfoU&, char*, int);

// Reads the block of `length` bytes that `block` holds, fetching only its headers and
// what each chunk's reader needs of its payload, so a block costs the bytes its chunks
// use, not the length it claims. 1, or 0 with rec and the images unchanged.
int LoadBlock(CJXDOMemComic& store, ColorScan scan_color, BlockSource& block,
              std::uint32_t length, int stampID, _JXDOMemComicTemplateExTbU* rec,
              _KVImage* stamp, _KVImage* original);

}  // namespace raruz::comic::binary
