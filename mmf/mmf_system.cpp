// The memory system's region table: first-fit placement over the shared regions, a
// region of its own for a request above 64 MiB, handle decoding, and the clean-up of
// the folder when the last region goes and at destruction.
#include "mmf/mmf_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

namespace {

constexpr std::uint32_t kHandleRegionShift = 16;
constexpr std::uint32_t kHandleSlotMask = 0xFFFF;

// Both parts are stored plus 1, so 0 in either wraps to an index no table reaches.
std::uint32_t RegionIndex(std::uint32_t handle) {
  return ((handle >> kHandleRegionShift) & 0x3FFF) - 1;
}

std::uint32_t MakeHandle(std::size_t index, std::uint32_t slot) {
  return (static_cast<std::uint32_t>(index + 1) << kHandleRegionShift) | (slot + 1);
}

}  // namespace

CKVMMFSys::CKVMMFSys(std::uint32_t max_regions)
    : m_szPrefix{'K', 'V', '_', '\0'},
      m_szDir{},
      m_dwTotal(0),
      m_nMaxRegions(std::min(max_regions, kMMFMaxRegions)) {
  // Without a temporary path there is no folder, and every allocation fails.
  const std::string temp = raruz::platform::TempPath();
  const std::string dir = temp.empty() ? std::string() : raruz::platform::SubfolderPath(temp, "KVTmp");
  if (!dir.empty() && dir.size() < sizeof m_szDir) std::memcpy(m_szDir, dir.c_str(), dir.size() + 1);
}

CKVMMFSys::~CKVMMFSys() {
  for (CKVMMFObj*& region : m_Objs) {
    delete region;
    region = nullptr;
  }
  Sweep();
  m_Objs.clear();
}

// The emptied folder stays unless stray files were found: they mean the folder was in
// use by others before, and it is removed once they are gone.
void CKVMMFSys::Sweep() {
  if (m_szDir[0] == '\0') return;
  if (raruz::platform::SweepTmpFiles(m_szDir)) raruz::platform::RemoveFolder(m_szDir);
}

std::uint32_t CKVMMFSys::Total() const {
  std::shared_lock hold(m_lock);
  return m_dwTotal;
}

std::uint32_t CKVMMFSys::RegionCount() const {
  std::shared_lock hold(m_lock);
  std::uint32_t n = 0;
  for (const CKVMMFObj* region : m_Objs) n += region != nullptr ? 1 : 0;
  return n;
}

bool CKVMMFSys::IsConsistent() const {
  std::shared_lock hold(m_lock);
  std::uint32_t total = 0;
  for (const CKVMMFObj* region : m_Objs) {
    if (region == nullptr) continue;
    total += region->MappingSize();
    if (region->IsShare() && !static_cast<const CKVMMFShare*>(region)->IsConsistent()) return false;
  }
  return total == m_dwTotal && m_Objs.size() <= kMMFMaxRegions;
}

CKVMMFObj* CKVMMFSys::Decode(std::uint32_t handle, std::uint32_t* slot) const {
  const std::uint32_t index = RegionIndex(handle);
  *slot = (handle & kHandleSlotMask) - 1;
  return index < m_Objs.size() ? m_Objs[index] : nullptr;
}

bool CKVMMFSys::Alloc(std::uint32_t size, std::uint32_t* handle) {
  std::unique_lock hold(m_lock);
  std::uint32_t slot = 0;
  if (size <= kMMFShareSize) {
    for (std::size_t i = 0; i < m_Objs.size(); ++i) {
      if (m_Objs[i] != nullptr && m_Objs[i]->IsShare() && m_Objs[i]->Alloc(size, &slot)) {
        *handle = MakeHandle(i, slot);
        return true;
      }
    }
    return AllocInNewRegion(new (std::nothrow) CKVMMFShare, size, kMMFShareSize, handle);
  }
  return AllocInNewRegion(new (std::nothrow) CKVMMFUnShare, size, size, handle);
}

// A new region takes the first free place of the table, or a new one at its end; a
// table that would need a place the handle cannot name refuses, so that the request
// passes on to the next system.
bool CKVMMFSys::AllocInNewRegion(CKVMMFObj* fresh, std::uint32_t size,
                                 std::uint32_t backing_size, std::uint32_t* handle) {
  std::unique_ptr<CKVMMFObj> region(fresh);
  if (!region) return false;
  std::size_t index = 0;
  while (index < m_Objs.size() && m_Objs[index] != nullptr) ++index;
  if (index >= m_nMaxRegions) return false;
  if (index == m_Objs.size()) m_Objs.push_back(nullptr);  // may throw: the region is still held

  std::uint32_t slot = 0;
  if (!region->CreateBacking(m_szDir, m_szPrefix, backing_size) || !region->Alloc(size, &slot)) {
    return false;  // the region goes with whatever file it made
  }
  m_dwTotal += region->MappingSize();
  m_Objs[index] = region.release();
  *handle = MakeHandle(index, slot);
  return true;
}

void CKVMMFSys::Free(std::uint32_t handle) {
  std::unique_lock hold(m_lock);
  std::uint32_t slot = 0;
  CKVMMFObj* region = Decode(handle, &slot);
  if (region == nullptr) return;
  bool empty = false;
  region->Free(slot, &empty);
  if (empty) {
    m_dwTotal -= region->MappingSize();
    delete region;
    m_Objs[RegionIndex(handle)] = nullptr;
  }
  if (m_dwTotal == 0) raruz::platform::RemoveFolder(m_szDir);
}

void* CKVMMFSys::Lock(std::uint32_t handle) {
  std::shared_lock hold(m_lock);
  std::uint32_t slot = 0;
  CKVMMFObj* region = Decode(handle, &slot);
  return region == nullptr ? nullptr : region->Lock(slot);
}

void CKVMMFSys::Unlock(std::uint32_t handle) {
  std::shared_lock hold(m_lock);
  std::uint32_t slot = 0;
  if (CKVMMFObj* region = Decode(handle, &slot)) region->Unlock(slot);
}

std::uint32_t CKVMMFSys::GetSize(std::uint32_t handle) {
  std::shared_lock hold(m_lock);
  std::uint32_t slot = 0;
  CKVMMFObj* region = Decode(handle, &slot);
  return region == nullptr ? 0 : region->GetSize(slot);
}

bool CKVMMFSys::IsFresh(std::uint32_t handle) {
  std::shared_lock hold(m_lock);
  std::uint32_t slot = 0;
  CKVMMFObj* region = Decode(handle, &slot);
  return region != nullptr && region->IsFresh(slot);
}
