// Fuzz target: comic template files from outside, read the way a host reads them: by
// path, through the store's file operations (".pak", ".cf4", ".cft" with or without a
// ".sib"). A refused file adds nothing and leaves the caller's images as they were; an
// accepted one adds exactly one template.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "comic/comic_store.h"
#include "fuzz_scratch.h"
#include "image/record/kv_image.h"

namespace {

struct Image {
  _KVImage rec{};
  Image(std::int16_t storage, std::int16_t align) {
    rec.storage = storage;
    rec.alignRows = align;
  }
  ~Image() { KVImageFree(&rec); }
};

bool SameImage(const _KVImage& a, const _KVImage& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format &&
         a.pixels == b.pixels && a.mmfHandle == b.mmfHandle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto& scratch = raruz::fuzz::Scratch::Get();
  const std::uint8_t mode = data[0];
  ++data;
  --size;

  CJXDOMemComic store(2);
  if ((mode & 3) >= 2) {
    // ".cft", and with mode 3 a ".sib": the next two bytes give the ".cft" length.
    std::size_t cft_size = size;
    const std::uint8_t* sib = nullptr;
    std::size_t sib_size = 0;
    if ((mode & 3) == 3) {
      if (size < 2) return 0;
      cft_size = std::min<std::size_t>(size - 2, data[0] | (std::size_t{data[1]} << 8));
      sib = data + 2 + cft_size;
      sib_size = size - 2 - cft_size;
      data += 2;
    }
    const std::wstring cft = scratch.Write("t.cft", data, cft_size);
    const std::wstring sib_path = sib ? scratch.Write("t.sib", sib, sib_size) : std::wstring();
    if (cft.empty() || (sib && sib_path.empty())) return 0;
    const int r = store.AddFromFile(cft.c_str(), sib ? sib_path.c_str() : nullptr);
    if ((r == 0) != (store.m_nCount == 1)) std::abort();
    if (r == 0) {
      auto played = std::make_unique<_JXDOMemComicTemplate>();
      store.GetTemplate(0, played.get());
      unsigned long needed = 0;
      store.GetComic(nullptr, 0, &needed);
      std::vector<std::uint8_t> set(needed);
      store.GetComic(set.data(), needed, &needed);
    }
    return 0;
  }

  const std::wstring path = scratch.Write((mode & 3) == 0 ? "t.pak" : "t.cf4", data, size);
  if (path.empty()) return 0;
  store.GetGUID(path.c_str());
  store.GetCustomGUID(path.c_str());

  // Images that already hold pixels, so that a refused file shows if it touched them.
  Image stamp((mode & 4) ? KV_STORAGE_MMF : KV_STORAGE_HEAP, (mode & 8) ? 1 : 0);
  Image original(KV_STORAGE_HEAP, (mode & 16) ? 1 : 0);
  KVImageCreate(&stamp.rec, 3, 2, KV_FORMAT_BGRA32, &KVColorZero);
  KVImageCreate(&original.rec, 2, 3, KV_FORMAT_BGR24, &KVColorZero);
  const _KVImage stamp_before = stamp.rec;
  const _KVImage original_before = original.rec;
  const int r = store.AddFromFile(path.c_str(), &stamp.rec, &original.rec, 1);
  if ((r == 0) != (store.m_nCount == 1)) std::abort();
  if (r != 0 && (!SameImage(stamp.rec, stamp_before) || !SameImage(original.rec, original_before)))
    std::abort();
  if (r == 0) {
    auto ex = std::make_unique<_JXDOMemComicTemplateEx>();
    store.GetExTemplate(0, ex.get());
    store.IsExtAnimation(0);
    unsigned long needed = 0;
    store.GetComic(nullptr, 0, &needed);
    std::vector<std::uint8_t> set(needed);
    store.GetComic(set.data(), needed, &needed);
  }
  Image stamp_only(KV_STORAGE_HEAP, 0);
  store.LoadStampFromFile(path.c_str(), &stamp_only.rec);
  return 0;
}
