/// \file
/// Blocks of memory-mapped memory named by 32-bit handles: the global operations a host
/// and the image library use, and the scoped lock of one block.
/// Failure is reported through results (false, null, 0); nothing here throws.
#pragma once

#include <cstdint>

#include "platform/export.h"

/// Handle layout: bits 31..30 the memory system, 29..16 the region's table index + 1,
/// 15..0 the block's first slot + 1. 0 names no block; every live handle is above
/// 0x10000, which is how a user tells memory-mapped storage from other storage.
inline constexpr std::uint32_t kMMFHandleFloor = 0x10000;

/// Allocates a block of at least `size` bytes whose first `size` bytes are zero and
/// stores its handle. False for size 0 (handle untouched), when no system can serve
/// it (handle 0), or when the zero-filling lock failed (handle set: free it).
RARUZ_API bool MMFAlloc(std::uint32_t size, std::uint32_t* handle);
/// Frees the block and sets *handle to 0; a handle naming no block only becomes 0.
RARUZ_API void MMFFree(std::uint32_t* handle);
/// Locks the block and returns its first byte, or null. Every call, successful or
/// not, is balanced by one MMFUnlock.
RARUZ_API void* MMFLock(std::uint32_t handle);
/// Releases one lock taken by MMFLock, whether that lock succeeded or not.
RARUZ_API void MMFUnlock(std::uint32_t handle);
/// The block's size: a multiple of 65536 for a shared block, the exact size of a
/// single one; 0 for a handle that names no block.
RARUZ_API std::uint32_t MMFGetSize(std::uint32_t handle);

/// Holds one lock of a block for its lifetime; unlocks also when the lock failed.
class RARUZ_API CKVMMFSmartLock {
 public:
  /// Locks the block `handle` (0: none).
  explicit CKVMMFSmartLock(std::uint32_t handle);
  ~CKVMMFSmartLock();
  CKVMMFSmartLock(const CKVMMFSmartLock&) = delete;
  CKVMMFSmartLock& operator=(const CKVMMFSmartLock&) = delete;

  /// The mapped address, or `fallback` when the block could not be locked (or the
  /// handle names none): heap pixels pass their own pointer here.
  std::uint8_t* GetPtr(std::uint8_t* fallback) const { return m_pData ? m_pData : fallback; }

 private:
  std::uint32_t m_hBlock;
  std::uint8_t* m_pData;
};
