// A memory system: a table of regions behind 32-bit block handles, with its backing
// files in one folder. It owns its regions; a reader-writer lock guards the table, so hosts
// may allocate, lock and free from several threads.
//
// Handles stored by a system carry 0 in bits 31..30; MMFAlloc adds the system's index.
// The folder exists while the system has regions: each new region makes it, and it is
// removed when the system's byte total falls to 0. At destruction every region goes,
// and stray "*.tmp" files that no process uses are swept from the folder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mmf/mmf_region.h"
#include "platform/shared_lock.h"

inline constexpr std::uint32_t kMMFSystemCount = 4;
// A handle has 14 bits for the region's index + 1, so a table holds at most 16383.
inline constexpr std::uint32_t kMMFMaxRegions = 0x3FFF;
static_assert(((kMMFMaxRegions << 16) >> 30) == 0, "the last region index stays out of the system bits");

class CKVMMFSys {
 public:
  // Works out the folder from the temporary path; touches no file or folder. A path too
  // long for the folder buffer leaves the folder empty, and every allocation fails.
  CKVMMFSys() : CKVMMFSys(kMMFMaxRegions) {}
  // A smaller table bound lets tests reach it; above kMMFMaxRegions it is kMMFMaxRegions.
  explicit CKVMMFSys(std::uint32_t max_regions);
  virtual ~CKVMMFSys();
  CKVMMFSys(const CKVMMFSys&) = delete;
  CKVMMFSys& operator=(const CKVMMFSys&) = delete;

  bool Alloc(std::uint32_t size, std::uint32_t* handle);
  void Free(std::uint32_t handle);
  void* Lock(std::uint32_t handle);
  void Unlock(std::uint32_t handle);
  std::uint32_t GetSize(std::uint32_t handle);
  // Whether the block's bytes were never under a view (see CKVMMFObj::IsFresh).
  bool IsFresh(std::uint32_t handle);

  const char* Folder() const { return m_szDir; }
  std::uint32_t Total() const;
  // Live regions, and whether each shared one passes its invariant check.
  std::uint32_t RegionCount() const;
  bool IsConsistent() const;

 private:
  // The region a handle names, or null; `slot` receives the slot part. Caller holds m_lock.
  CKVMMFObj* Decode(std::uint32_t handle, std::uint32_t* slot) const;
  bool AllocInNewRegion(CKVMMFObj* region, std::uint32_t size, std::uint32_t backing_size,
                        std::uint32_t* handle);
  void Sweep();

  std::vector<CKVMMFObj*> m_Objs;  // a null entry is a free place; entries are never removed
  char m_szPrefix[4];
  char m_szDir[raruz::platform::kPathChars];
  std::uint32_t m_dwTotal;
  std::uint32_t m_nMaxRegions;
  mutable raruz::platform::CKVSharedLock m_lock;
};

// The library's four memory systems, built when the library loads (module_objects.cpp).
extern CKVMMFSys g_MMFSystems[kMMFSystemCount];

namespace raruz::mmf {
// MMFAlloc over the given systems, tried in order: the first that serves the request
// names itself in bits 31..30 of the handle, and the block's first `size` bytes are
// zeroed through one lock.
bool AllocZeroed(std::span<CKVMMFSys> systems, std::uint32_t size, std::uint32_t* handle);
}  // namespace raruz::mmf
