// A zlib stream inflated in one call into a buffer of the exact size its data must
// have: libdeflate where the build has it, zlib otherwise (the build picks the file).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tpltool {

// True when `in` is one whole zlib stream, every byte of it used, whose data is exactly
// `out_size` bytes (written to `out`) and whose Adler-32 matches.
bool InflateWhole(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size);

}  // namespace tpltool
