// Reading a comic binary block: the state one load builds up, and one small reader per
// chunk kind behind a single lookup. Nothing reaches the caller's record or images
// before the whole block has been read. Internal.
#pragma once

#include <cstdint>
#include <optional>

#include "comic/comic_binary_format.h"
#include "comic/comic_binary_image.h"

class CJXDOMemComic;

namespace raruz::comic::binary {

struct LoadState {
  LoadState(std::uint32_t length, _KVImage* stamp_target, _KVImage* original_target)
      : block_length(length), stamp(stamp_target), original(original_target) {
    std::memset(&rec, 0, sizeof rec);
  }

  std::uint32_t block_length;
  _JXDOMemComicTemplateExTbU rec;
  bool valid_stamp = false;  // some "sif" chunk held a valid grid
  StagedImage stamp;
  StagedImage original;
  // Set by a "txt" chunk: the colour text still to be scanned into rec.TextInfo.
  std::optional<ColorText> color;
};

// Reads one chunk's payload (exactly `size` bytes, all inside the block) into the state.
// False: the payload is too short for its kind or otherwise corrupt.
using ChunkReader = bool (*)(Bytes payload, LoadState& state);

// The reader of a chunk, or null for a chunk of which only the header is passed (an
// unknown tag, a "trk" chunk naming no track).
ChunkReader FindChunkReader(const ChunkHeader& header);

// A stamp whose grid holds its sub-images: at most 16, and GridDim1 x GridDim2 (in 16
// bits) equal to SubImageCount.
bool StampGridIsValid(const StampInfo& stamp);

// The stamp a block without a valid "sif" chunk gets: one sub-image, one sequence of one
// frame. The other stamp bytes stay as they are.
void ApplyStampDefaults(StampInfo& stamp);

// The store's colour scan, which a "txt" chunk's colour text goes through.
using ColorScan = void (CJXDOMemComic::*)(_JXDOMemComicTextInfoU&, char*, int);

// Reads a block of `length` bytes of which the first held.size() are at hand: enough for
// every header and payload its framing passes (a file reader walks that framing first and
// reads only what it accepted); a block whose framing needs more is refused. Image sizes
// are bounded by `length`, as for a whole block. 1, or 0 with rec and the images unchanged.
int LoadBlock(CJXDOMemComic& store, ColorScan scan_color, Bytes held, std::uint32_t length,
              int stampID, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original);

}  // namespace raruz::comic::binary
