// The shared region: 1024 slots of 64 KiB, blocks as runs of adjacent slots placed
// first fit, each block mapped over exactly its own slots while it is locked.
#include <algorithm>

#include "mmf/mmf_region.h"

// Tracks which 64 KiB slots are taken and maps a block's view only while it is locked. Alloc marks
// a run of slots and records it in the block map under its first slot; Lock and Unlock count
// holders of that entry, and Free clears both records. The slot bytes and the map must change
// together under the region's mutex, which Find expects its caller to hold. The touched marks
// outlive Free, so a reused slot no longer counts as fresh.
CKVMMFShare::CKVMMFShare() : CKVMMFObj(1), m_Slots{}, m_Touched{} {}

CKVMMFShare::~CKVMMFShare() {
  {
    CKVCriticalSectionSmartLock hold(&m_cs);
    for (auto& [first, block] : m_Blocks) {
      if (block.pView != nullptr) {
        raruz::platform::UnmapView(block.pView, std::size_t{kMMFSlotSize} * block.nCount);
        block.pView = nullptr;
      }
    }
  }
  m_Blocks.clear();
}

// Only a block's first slot is a key, so a slot inside a run finds nothing. The range check also
// stops the wrapped value that a zero slot part in a handle decodes to.
MMFBlock* CKVMMFShare::Find(std::uint32_t slot) {
  if (slot >= kMMFSlotCount) return nullptr;
  const auto it = m_Blocks.find(static_cast<std::int32_t>(slot));
  return it == m_Blocks.end() ? nullptr : &it->second;
}

bool CKVMMFShare::Alloc(std::uint32_t size, std::uint32_t* slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  const std::uint32_t n = MMFSlotsFor(size);
  std::uint32_t pos = 0;
  // A run must fit before the table's end, which keeps the scan below in bounds. For example,
  // 200000 bytes need 4 slots, so 1020 is the last possible start.
  while (pos < kMMFSlotCount && kMMFSlotCount - pos >= n) {
    std::uint32_t i = 0;
    while (i < n && m_Slots[pos + i] == 0) ++i;
    if (i == n) {
      std::fill_n(m_Slots + pos, n, std::uint8_t{1});
      const auto first = static_cast<std::int32_t>(pos);
      m_Blocks.emplace(first, MMFBlock{first, static_cast<std::int32_t>(n), 0, nullptr});
      *slot = pos;
      return true;
    }
    // With n = 4 and slot 2 used, a scan from 0 stops at i = 2 and resumes at 3, since starts 1
    // and 2 would also cover slot 2.
    pos += i + 1;  // go on just after the used slot that ended the run
  }
  return false;
}

void CKVMMFShare::Free(std::uint32_t slot, bool* empty) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  MMFBlock* block = Find(slot);
  if (block == nullptr) return;
  // The lock count is not consulted: freeing a locked block invalidates pointers obtained from
  // Lock.
  if (block->pView != nullptr) {
    raruz::platform::UnmapView(block->pView, std::size_t{kMMFSlotSize} * block->nCount);
  }
  std::fill_n(m_Slots + block->nFirst, block->nCount, std::uint8_t{0});
  m_Blocks.erase(block->nFirst);
  *empty = m_Blocks.empty();
}

void* CKVMMFShare::Lock(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  MMFBlock* block = Find(slot);
  if (block == nullptr) return nullptr;
  // Nested locks share one view. After a failed mapping, further locks return null without
  // retrying until the count is back to 0.
  if (block->nLock == 0) {
    block->pView = raruz::platform::MapView(m_hMap, std::uint64_t{kMMFSlotSize} * block->nFirst,
                                            std::size_t{kMMFSlotSize} * block->nCount);
    if (block->pView != nullptr) std::fill_n(m_Touched + block->nFirst, block->nCount, std::uint8_t{1});
  }
  ++block->nLock;  // counted also when the view failed: the caller unlocks it all the same
  return block->pView;
}

// An unlock of a block that holds no lock is ignored: a count below 0 would make the
// next correct lock fail.
void CKVMMFShare::Unlock(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  MMFBlock* block = Find(slot);
  if (block == nullptr || block->nLock <= 0) return;
  if (--block->nLock == 0 && block->pView != nullptr) {
    raruz::platform::UnmapView(block->pView, std::size_t{kMMFSlotSize} * block->nCount);
    block->pView = nullptr;
  }
}

std::uint32_t CKVMMFShare::GetSize(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  const MMFBlock* block = Find(slot);
  return block == nullptr ? 0 : static_cast<std::uint32_t>(block->nCount) * kMMFSlotSize;
}

bool CKVMMFShare::IsFresh(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  const MMFBlock* block = Find(slot);
  // One touched slot is enough to make the whole block not fresh.
  return block != nullptr && std::none_of(m_Touched + block->nFirst,
                                          m_Touched + block->nFirst + block->nCount,
                                          [](std::uint8_t t) { return t != 0; });
}

bool CKVMMFShare::IsConsistent() const {
  CKVCriticalSectionSmartLock hold(&m_cs);
  std::uint8_t owned[kMMFSlotCount] = {};
  for (const auto& [first, block] : m_Blocks) {
    if (block.nFirst != first || block.nCount < 1 || block.nLock < 0) return false;
    // Checked before the loop, which indexes both slot arrays by this range.
    if (static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(block.nCount) > kMMFSlotCount)
      return false;
    if (block.pView != nullptr && block.nLock == 0) return false;
    for (std::int32_t s = first; s < first + block.nCount; ++s) {
      if (owned[s] != 0 || m_Slots[s] != 1) return false;
      owned[s] = 1;
    }
  }
  // Catches slots still marked although no block owns them.
  return std::equal(owned, owned + kMMFSlotCount, m_Slots);
}
