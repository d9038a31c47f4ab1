// Fuzz target: a key track blob from outside, imported and then worked on. Whatever its
// words say, no operation may leave the block or spin; the sanitizers judge.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stores/key_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the operations, the rest is the blob.
  if (size < 1) return 0;
  const std::uint8_t ops = data[0];
  std::vector<char> blob(data + 1, data + size);
  CJXDOMemKey track(8);
  if (track.Import(blob.data(), blob.size()) != 1) return 0;

  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  track.GetTotalSize();
  track.GetPosTotal();
  for (unsigned long flags : {1ul, 2ul, 4ul, 8ul}) track.FindKey(ops, flags);
  track.FindKeyBySortedIndex(ops % 16);
  track.GetIndexBynID(ops % 8);
  track.GetIndexBySampleID(ops);
  track.Select(0, ops);
  track.Get(&e);
  track.IsKeySelection(ops % 8);
  track.GetKeyBySortedIndex(ops % 4, &e);
  if (ops & 1) track.SetKey(track.InsertKey(-1), &e);
  if (ops & 2) track.InsertKey(ops % 8);
  if (ops & 4) track.DeleteKey(ops % 8);
  if (ops & 8) track.ExpandMemory(ops % 3);
  if (ops & 16) track.SortKeyBySampleID();
  track.InsertKey(-1);
  unsigned long out_size = 0;
  track.Export(nullptr, out_size);
  std::vector<char> out(out_size);
  track.Export(out.data(), out_size);
  return 0;
}
