// What the loader checks on a file's bytes before the codec library may decode them:
// which coder they go to, how many pixels they can honestly hold, that a TIFF file's
// first directory lies inside the file, how much work JPEG scans ask for, and that a
// PNG file's image data ends with its rows.
#pragma once

#include <cstdint>
#include <span>

#include "image/load/kv_image_load_steps.h"

namespace raruz::image_load {

// The file type whose signature `bytes` start with (BMP, JPEG, PNG, GIF, TIFF), or
// KV_FILETYPE_UNKNOWN: TGA has none.
KVFileType SniffFileType(std::span<const std::uint8_t> bytes);

// The codec library's coder name of a type 1 to 6; null for any other.
const char* CoderName(KVFileType type);

// The most pixels a file of `bytes` bytes of `type` can encode: its densest coding
// (runs, skips, deflate or LZW at their limits) times the bytes, plus a floor that
// every small picture passes. A header that claims more is corrupt.
std::uint64_t MaxPixelsFor(KVFileType type, std::uint64_t bytes);

// KV_OK when a picture of `columns` x `rows` may be decoded from `bytes` bytes of
// `type` into an image whose rows are aligned as `alignRows` says; KV_E_OUTOFMEMORY
// when it has more pixels than the pixel limit (checked first, as the codec library
// checks its own limits when it reads a header), KV_E_IO when the header claims what
// the data cannot hold, KV_E_INVALIDARG when no image record can hold it. Every
// decoder asks this before taking pixel memory.
KVResult CheckPictureSize(std::uint32_t columns, std::uint32_t rows, KVFileType type,
                          std::uint64_t bytes, bool alignRows);

// True when every value of the first TIFF directory lies inside `bytes`. The codec
// library drops a tag whose value is cut off (a colour map among them) and decodes the
// rest as if nothing were wrong, so a cut-off file must be caught here.
bool TiffDirectoryInBounds(std::span<const std::uint8_t> bytes);

// CheckPictureSize on a PNG file's header, read from the bytes. The codec library's
// header read of a PNG file already takes a buffer of one whole row, so the claim must
// be checked here: 84 bytes may claim a row of 2 GB. KV_OK when `bytes` hold no
// header, which the codec library then refuses itself.
KVResult CheckPngHeader(std::span<const std::uint8_t> bytes, bool alignRows);

// The most compressed image data a PNG file may hold after the data of its picture's
// last row. libpng inflates every byte of it before it hands over that row, and each
// byte may inflate to 1032: a 1 x 1 picture followed by 2 MB of data took 4.7 s.
inline constexpr std::uint64_t kPngTrailingData = 64 * 1024;

// KV_E_IO when the compressed stream of a PNG file's image data goes on for more than
// kPngTrailingData bytes after its rows' data (found by inflating the rows once, for
// the codec library's path; the direct decoder counts as libpng reads). KV_OK for
// anything else, which the decoders judge themselves.
KVResult CheckPngTrailingData(std::span<const std::uint8_t> bytes);

// CheckPictureSize on a JPEG file's frame header, and a bound on the work of its
// scans, both read from the bytes. Every scan of a progressive file is one more pass
// over the blocks of its components, and a scan of blocks that change nothing costs
// almost no bytes, so a file under 1 MB may ask for minutes of decoding: the scans may
// together cost at most 16 full passes over one component of a picture at the pixel
// limit (5 for each component where that is more; a block costs its band's
// coefficients plus 96; the limit counts as 64 x 64 at least). KV_E_IO beyond that.
// The codec library's header read decodes every scan of a progressive file, so this
// comes first. KV_OK when the bytes hold no frame header, which the decoders refuse.
KVResult CheckJpegScans(std::span<const std::uint8_t> bytes, bool alignRows);

// The same bound on the JPEG streams of a TIFF file's first directory (its strips or
// tiles, and an old-style coding's whole stream), all of whose scans together the
// TIFF coder decodes for the one picture. KV_E_IO beyond it; KV_OK for other codings.
KVResult CheckTiffJpegScans(std::span<const std::uint8_t> bytes);

}  // namespace raruz::image_load
