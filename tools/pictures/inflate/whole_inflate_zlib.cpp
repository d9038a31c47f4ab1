// Whole-stream inflate through zlib, for builds without libdeflate.
#include "pictures/whole_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tpltool {

bool InflateWhole(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  constexpr std::size_t kMostAtOnce = std::numeric_limits<uInt>::max();
  z.next_in = const_cast<Bytef*>(in);
  z.next_out = out;
  std::size_t in_left = in_size, out_left = out_size;
  int r = Z_OK;
  for (;;) {
    // zlib counts in uInt: a larger buffer goes in parts.
    if (z.avail_in == 0 && in_left > 0) {
      z.avail_in = static_cast<uInt>(std::min(in_left, kMostAtOnce));
      in_left -= z.avail_in;
    }
    if (z.avail_out == 0 && out_left > 0) {
      z.avail_out = static_cast<uInt>(std::min(out_left, kMostAtOnce));
      out_left -= z.avail_out;
    }
    r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_OK) continue;
    const bool more = (z.avail_in == 0 && in_left > 0) || (z.avail_out == 0 && out_left > 0);
    if (r != Z_BUF_ERROR || !more) break;  // the end, damage, or input or room used up
  }
  const bool whole = r == Z_STREAM_END && z.avail_in == 0 && in_left == 0 && z.avail_out == 0 && out_left == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace tpltool
