// Fuzz target: a comic binary block from outside (a ".cf4" file, a package's "dat"
// entry). No size, count or index in it may take a read past the block or the record's
// arrays, or an allocation past the block's length; a refused block leaves the images
// as they were. A block that loads is written again, and that block must load too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "comic/comic_store.h"
#include "image/record/kv_image.h"

struct ComicBinaryAccess {
  static int Load(CJXDOMemComic& store, const std::uint8_t* data, std::size_t size,
                  _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original) {
    return store.LoadFromBinary(data, size, 3, rec, stamp, original);
  }
  static unsigned long Save(CJXDOMemComic& store, std::uint8_t* buf,
                            _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                            _KVImage* original) {
    return store.SaveToBinary(buf, 0, rec, stamp, original);
  }
};

namespace {

struct Image {
  _KVImage rec;
  explicit Image(std::int16_t align_rows) {
    std::memset(&rec, 0, sizeof rec);
    rec.alignRows = align_rows;
  }
  ~Image() { KVImageFree(&rec); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CJXDOMemComic store(1);
  auto rec = std::make_unique<_JXDOMemComicTemplateExTbU>();
  Image stamp(0);
  Image original(1);  // padded rows
  if (ComicBinaryAccess::Load(store, data, size, rec.get(), &stamp.rec, &original.rec) != 1) {
    if (stamp.rec.pixels != nullptr || original.rec.pixels != nullptr) std::abort();
    return 0;
  }
  const unsigned long n = ComicBinaryAccess::Save(store, nullptr, rec.get(), &stamp.rec,
                                                  &original.rec);
  if (n == 0) return 0;  // nothing to write: no stamp, or a text style without original
  std::vector<std::uint8_t> block(n);
  if (ComicBinaryAccess::Save(store, block.data(), rec.get(), &stamp.rec, &original.rec) != n)
    std::abort();
  // Into images of the same row layout the block must load again. With the layouts
  // swapped it may not: a row that fits a 32-bit stride unpadded can outgrow it padded.
  auto again = std::make_unique<_JXDOMemComicTemplateExTbU>();
  Image stamp_again(0);
  Image original_again(1);
  if (ComicBinaryAccess::Load(store, block.data(), block.size(), again.get(), &stamp_again.rec,
                              &original_again.rec) != 1) {
    std::abort();
  }
  Image stamp_padded(1);
  Image original_packed(0);
  ComicBinaryAccess::Load(store, block.data(), block.size(), again.get(), &stamp_padded.rec,
                          &original_packed.rec);
  return 0;
}
