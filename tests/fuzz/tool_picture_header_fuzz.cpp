// Fuzz target: the tool's picture header readers over any bytes. The first byte names
// the kind of picture; the rest is the file's head. A header read is within the bytes
// given (the sanitizers watch) and gives a size the image record can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto type = static_cast<tpltool::PictureType>(data[0] % 7);
  // A copy of exactly the head, so a read past it is a read past an allocation.
  const std::vector<std::byte> head(reinterpret_cast<const std::byte*>(data + 1),
                                    reinterpret_cast<const std::byte*>(data + size));
  const auto h = tpltool::ReadPictureHeader(head, type);
  if (h && (h->width == 0 || h->height == 0 || h->width > 0x7FFFFFFFu || h->height > 0x7FFFFFFFu)) std::abort();
  return 0;
}
