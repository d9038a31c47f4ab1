// Fuzz target: a comic store blob from outside, imported and then read in every form.
// Its count word may say anything; no later operation may leave the record block, and
// what the store exports imports again as the same blob.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "comic/comic_store.h"
#include "store_blob.h"

using raruz::fuzz::ExportOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the operations, the rest is the blob.
  const std::uint8_t ops = data[0];
  std::vector<char> blob(data + 1, data + size);
  CJXDOMemComic store(3);
  if (store.Import(blob.data(), blob.size()) != 1) return 0;

  auto played = std::make_unique<_JXDOMemComicTemplate>();
  auto ex = std::make_unique<_JXDOMemComicTemplateEx>();
  auto tb = std::make_unique<_JXDOMemComicTemplateExTbU>();
  _JXDOMemComicExtInfo ext{};
  for (int i = -1; i <= 4; ++i) {
    store.GetTemplate(i, played.get());
    store.GetExTemplate(i, ex.get());
    store.GetExTbTemplate(i, tb.get());
    store.GetExtInfo(i, &ext);
    store.IsExtAnimation(i);
  }
  store.FindTemplate("", ops);
  store.GetTotalSize();
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  std::vector<std::uint8_t> set(needed);
  store.GetComic(set.data(), needed, &needed);

  const std::vector<char> exported = ExportOf(store);
  CJXDOMemComic again(3);
  std::vector<char> copy = exported;
  if (again.Import(copy.data(), copy.size()) != 1 || ExportOf(again) != exported) std::abort();

  // Then the store changes: a template goes, one comes, one is rewritten.
  if (ops & 1) store.RemoveTemplate(ops % 5);
  if (ops & 2) store.AddExTbTemplate(tb.get());
  if (ops & 4) store.SetExTemplate(ops % 4, ex.get());
  if (ops & 8) store.SetExtSubImageKey(ops % 4, ops % 17, 3);
  if (ops & 16) store.New();
  CJXDOMemComic copied(store);
  ExportOf(copied);
  return 0;
}
