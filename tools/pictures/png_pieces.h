// A PNG writer for large pictures whose image data is deflated in pieces side by side:
// the "up" filter, one zlib stream made of pieces that each start from the 32 KiB of
// filtered rows before them, so the file is about as small as one stream's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tpltool {

// Pictures with fewer filtered bytes than this are better written by libpng in one go.
inline constexpr std::size_t kPiecewisePngBytes = std::size_t{8} << 20;

// Fills row `y` (width x channels bytes) into `out`; called from several threads.
using PngRowSource = std::function<void(std::int32_t y, std::uint8_t* out)>;

// The PNG file of 8-bit rows of `channels` samples (1 grey, 3 RGB, 4 RGBA) at zlib
// `level` with zlib's `strategy` (Z_DEFAULT_STRATEGY, Z_RLE, ...). The pieces are fixed
// by the picture's size alone, so the bytes do not depend on how many threads wrote
// them. Empty when zlib fails.
std::string WritePiecewisePng(std::int32_t width, std::int32_t height, int channels, int level, int strategy,
                              const PngRowSource& row);

}  // namespace tpltool
