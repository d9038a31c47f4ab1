// Re-sorting the key track by position through the process-wide scratch list.
#include <algorithm>
#include <utility>

#include "stores/key_sort_scratch.h"
#include "stores/key_track.h"

int CJXDOMemKey::SortKeyBySampleID() {
  auto& scratch = raruz::stores::KeySortScratch();
  scratch.clear();
  KeyWalk walk(*this, m_nHead);
  while (walk.Step()) {
    const _JXDOMEMFloatKeyData& k = walk.rec;
    scratch.push_back({raruz::keymask::kAll, k.SampleID, k.Used, k.Next, k.Value1, k.Value2,
                       k.Value3, k.Value4, k.Value5, k.Value6, k.Value7, k.Value8, k.Param1,
                       k.Param2});
  }
  const auto count = static_cast<std::int32_t>(scratch.size());
  QuickSort(0, count - 1);
  New();
  RebuildSorted(count);
  return 0;
}

// Sorts scratch records left..right by SampleID. The partition lets a record equal to
// the pivot stop both scans, which decides the order of keys at equal positions, so
// it must stay exactly as it is.
void CJXDOMemKey::QuickSort(int left, int right) {
  auto& s = raruz::stores::KeySortScratch();
  while (left < right) {
    const std::uint32_t pivot = s[static_cast<std::size_t>((left + right) / 2)].SampleID;
    int i = left - 1;
    int j = right + 1;
    for (;;) {
      do ++i; while (s[static_cast<std::size_t>(i)].SampleID < pivot);
      do --j; while (s[static_cast<std::size_t>(j)].SampleID > pivot);
      if (i >= j) break;
      std::swap(s[static_cast<std::size_t>(i)], s[static_cast<std::size_t>(j)]);
    }
    QuickSort(left, i - 1);
    left = j + 1;
  }
}

// Lays the sorted scratch records into a freshly emptied track in one pass. The state
// is the one that appending each record as a new key (InsertKey(-1), then SetKey with
// the full mask) would leave: after New the free list runs 0, 1, 2, ..., so key k takes
// slot k, and taking the last free slot grows the track by 1024 slots.
void CJXDOMemKey::RebuildSorted(std::int32_t count) {
  const auto& scratch = raruz::stores::KeySortScratch();
  if (count == 0 || m_nFree < 0) return;
  const std::int32_t keys = std::min(count, m_nKeyTotal);
  for (std::int32_t k = 0; k < keys; ++k) {
    const _JXDOMEMFloatKeyEdit& e = scratch[static_cast<std::size_t>(k)];
    _JXDOMEMFloatKeyData slot{e.SampleID, 1, k + 1 < keys ? k + 1 : -1, e.Value1, e.Value2,
                              e.Value3, e.Value4, e.Value5, e.Value6, e.Value7, e.Value8,
                              e.Param1, e.Param2};
    WriteKey(k, &slot);
  }
  m_nHead = 0;
  m_nFree = keys < m_nKeyTotal ? keys : -1;
  if (m_nFree < 0) ExpandMemory(1024);
}
