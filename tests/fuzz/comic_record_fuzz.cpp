// Fuzz target: a comic record from outside (a host's bytes or a stamp file read as it
// stands), stored and then read in every form. Counts above their arrays must never
// take a read or write past them; the sanitizers judge.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "comic/comic_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is laid over a zeroed record; only the bytes that shape the played form
  // and the set are fuzzed: the head, the tracks' counts, the stamp and the extension.
  auto rec = std::make_unique<_JXDOMemComicTemplateExTbU>();
  std::memset(rec.get(), 0, sizeof *rec);
  auto* bytes = reinterpret_cast<std::uint8_t*>(rec.get());
  std::size_t at = 0;
  auto take = [&](std::size_t offset, std::size_t length) {
    const std::size_t n = std::min(length, size - std::min(size, at));
    std::memcpy(bytes + offset, data + at, n);
    at += n;
  };
  take(0, 28);                                           // head
  for (std::size_t t = 0; t < 4; ++t) take(28 + t * 1284 + 1280, 2);  // key counts
  take(28, 64);                                          // a few keys of track 0
  take(5164, 12);                                        // stamp head
  take(5164 + 12, 8);                                    // first sequence's length and frames
  take(7288, 8);                                         // checksum, HasExtInfo
  take(7296, 48);                                        // extension head and sequence start
  take(7464, 4);                                         // HasTextInfo
  take(7468 + 12, 16);                                   // font name start

  CJXDOMemComic store(4);
  if (store.AddExTbTemplate(rec.get()) != 0) return 0;
  store.AddExTbTemplate(rec.get());
  auto played = std::make_unique<_JXDOMemComicTemplate>();
  store.GetTemplate(0, played.get());
  auto ex = std::make_unique<_JXDOMemComicTemplateEx>();
  store.GetExTemplate(1, ex.get());
  store.IsExtAnimation(0);
  auto narrow = std::make_unique<_JXDOMemComicTemplateExTb>();
  store.TransFormTemplateU2A(narrow.get(), rec.get());
  auto wide = std::make_unique<_JXDOMemComicTemplateExTbU>();
  store.TransFormTemplateA2U(wide.get(), narrow.get());
  store.CompareComic(rec.get(), wide.get());
  store.SetExtSubImageKey(0, size > 0 ? data[0] - 128 : -1, 3);
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  std::vector<std::uint8_t> set(needed);
  store.GetComic(set.data(), needed, &needed);
  return 0;
}
