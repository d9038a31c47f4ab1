// The single region: one block of exactly the region's size, slot 0, mapped whole while
// it is locked.
#include "mmf/mmf_region.h"

CKVMMFUnShare::CKVMMFUnShare() : CKVMMFObj(0), m_bUsed(0), m_bTouched(0), m_nLock(0), m_pView(nullptr) {}

CKVMMFUnShare::~CKVMMFUnShare() {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (m_pView != nullptr) {
    raruz::platform::UnmapView(m_pView, m_dwSize);
    m_pView = nullptr;
  }
}

bool CKVMMFUnShare::Alloc(std::uint32_t size, std::uint32_t* slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (m_bUsed != 0 || size > m_dwSize) {
    *slot = 0xFFFFFFFFu;
    return false;
  }
  m_bUsed = 1;
  *slot = 0;
  return true;
}

// Only slot 0 names the block: a handle with any other slot was never issued for this
// region and must not free the block that another handle names.
void CKVMMFUnShare::Free(std::uint32_t slot, bool* empty) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (slot != 0) return;
  if (m_pView != nullptr) {
    raruz::platform::UnmapView(m_pView, m_dwSize);
    m_pView = nullptr;
  }
  m_bUsed = 0;
  *empty = true;
}

void* CKVMMFUnShare::Lock(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (slot != 0) return nullptr;
  if (m_nLock == 0) {
    m_pView = raruz::platform::MapView(m_hMap, 0, m_dwSize);
    if (m_pView != nullptr) m_bTouched = 1;
  }
  ++m_nLock;  // counted also when the view failed
  return m_pView;
}

void CKVMMFUnShare::Unlock(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (slot != 0 || m_nLock <= 0) return;
  if (--m_nLock == 0 && m_pView != nullptr) {
    raruz::platform::UnmapView(m_pView, m_dwSize);
    m_pView = nullptr;
  }
}

std::uint32_t CKVMMFUnShare::GetSize(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  return slot == 0 ? m_dwSize : 0;
}

bool CKVMMFUnShare::IsFresh(std::uint32_t slot) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  return slot == 0 && m_bUsed != 0 && m_bTouched == 0;
}
