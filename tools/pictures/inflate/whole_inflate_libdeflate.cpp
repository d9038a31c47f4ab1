// Whole-stream inflate through libdeflate, which decodes a buffer at once about half
// again as fast as zlib's streaming inflate.
#include "pictures/whole_inflate.h"

#include <libdeflate.h>

#include <memory>

namespace tpltool {

bool InflateWhole(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size) {
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) return false;
  std::size_t used = 0, made = 0;
  return libdeflate_zlib_decompress_ex(d.get(), in, in_size, out, out_size, &used, &made) == LIBDEFLATE_SUCCESS &&
         used == in_size && made == out_size;
}

}  // namespace tpltool
