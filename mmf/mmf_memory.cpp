// The global block-handle operations over the four memory systems, and the scoped lock
// of one block. Bits 31..30 of a handle pick the system.
#include "mmf/mmf_memory.h"

#include <cstring>

#include "mmf/mmf_system.h"

namespace {

CKVMMFSys& SystemOf(std::uint32_t handle) { return g_MMFSystems[handle >> 30]; }

}  // namespace

bool raruz::mmf::AllocZeroed(std::span<CKVMMFSys> systems, std::uint32_t size,
                             std::uint32_t* handle) {
  if (size == 0 || handle == nullptr) return false;
  std::uint32_t index = 0;
  for (;; ++index) {
    if (index == systems.size() || index == kMMFSystemCount) return false;  // *handle is 0
    *handle = 0;
    if (systems[index].Alloc(size, handle)) break;
  }
  *handle |= index << 30;
  CKVMMFSys& sys = systems[index];
  // Slots no view has covered yet read as the zeros of the reserved file; the lock is
  // taken all the same, so a block that cannot be mapped still fails here.
  const bool fresh = sys.IsFresh(*handle);
  void* data = sys.Lock(*handle);
  if (data == nullptr) {
    sys.Unlock(*handle);  // the failed lock was counted; the caller frees the block
    return false;
  }
  if (!fresh) std::memset(data, 0, size);
  sys.Unlock(*handle);
  return true;
}

bool MMFAlloc(std::uint32_t size, std::uint32_t* handle) {
  return raruz::mmf::AllocZeroed(g_MMFSystems, size, handle);
}

void MMFFree(std::uint32_t* handle) {
  if (handle == nullptr) return;
  if (*handle != 0) SystemOf(*handle).Free(*handle);
  *handle = 0;
}

void* MMFLock(std::uint32_t handle) { return SystemOf(handle).Lock(handle); }

void MMFUnlock(std::uint32_t handle) { SystemOf(handle).Unlock(handle); }

std::uint32_t MMFGetSize(std::uint32_t handle) { return SystemOf(handle).GetSize(handle); }

CKVMMFSmartLock::CKVMMFSmartLock(std::uint32_t handle)
    : m_hBlock(handle), m_pData(static_cast<std::uint8_t*>(MMFLock(handle))) {}

// Unlocks also when the lock failed: the failed lock was counted.
CKVMMFSmartLock::~CKVMMFSmartLock() { MMFUnlock(m_hBlock); }
