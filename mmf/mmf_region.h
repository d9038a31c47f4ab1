// Regions of memory-mapped memory: one backing file with one mapping over it. A region
// owns its backing file, its mapping and its views; its own recursive mutex guards
// every field. Inside a region a block is named by its slot number.
//
//   CKVMMFShare    64 MiB in 1024 slots of 64 KiB; a block is a run of whole adjacent
//                  slots, placed first fit from slot 0
//   CKVMMFUnShare  exactly one block of exactly the region's size; its slot is 0
//
// A block takes address space only while locked: its view is mapped at the first lock
// and unmapped at the last unlock, or when the block is freed.
#pragma once

#include <cstdint>
#include <map>

#include "platform/critical_section.h"
#include "platform/mapped_files.h"

inline constexpr std::uint32_t kMMFSlotSize = 65536;
inline constexpr std::uint32_t kMMFSlotCount = 1024;
inline constexpr std::uint32_t kMMFShareSize = kMMFSlotSize * kMMFSlotCount;  // 64 MiB
static_assert(kMMFShareSize == 67108864);

// Number of 64 KiB slots that hold `size` bytes; a request of 0 bytes takes one slot.
constexpr std::uint32_t MMFSlotsFor(std::uint32_t size) {
  return size <= kMMFSlotSize ? 1u : ((size - 65537u) >> 16) + 2u;
}

using raruz::platform::CKVCriticalSection;

// Holds a critical section for its lifetime, so every exit path leaves it.
class CKVCriticalSectionSmartLock {
 public:
  explicit CKVCriticalSectionSmartLock(CKVCriticalSection* cs) : m_pcs(cs) { m_pcs->Enter(); }
  virtual ~CKVCriticalSectionSmartLock() { m_pcs->Leave(); }
  CKVCriticalSectionSmartLock(const CKVCriticalSectionSmartLock&) = delete;
  CKVCriticalSectionSmartLock& operator=(const CKVCriticalSectionSmartLock&) = delete;

 private:
  CKVCriticalSection* m_pcs;
};

// The common base of both kinds; never used by itself.
class CKVMMFObj {
 public:
  virtual ~CKVMMFObj();
  CKVMMFObj(const CKVMMFObj&) = delete;
  CKVMMFObj& operator=(const CKVMMFObj&) = delete;

  virtual bool Alloc(std::uint32_t size, std::uint32_t* slot);
  // Reports through `empty` only when `slot` named a block: the caller presets false.
  virtual void Free(std::uint32_t slot, bool* empty);
  // Counts one lock also when the view cannot be mapped (the result is then null), so
  // every Lock is balanced by one Unlock.
  virtual void* Lock(std::uint32_t slot);
  virtual void Unlock(std::uint32_t slot);
  virtual std::uint32_t GetSize(std::uint32_t slot);
  // True while no view has ever covered the block's bytes: they still read as the zeros
  // of the reserved file, so zero-filling them again can be skipped.
  virtual bool IsFresh(std::uint32_t slot);

  // Makes the backing file of `size` bytes in `dir`, named from the first three
  // characters of `prefix`. False leaves the region unusable: destroy it, which also
  // deletes any file this created.
  bool CreateBacking(const char* dir, const char* prefix, std::uint32_t size);
  void ReleaseBacking();

  std::uint32_t MappingSize() const { return m_dwSize; }
  bool IsShare() const { return m_bShare != 0; }

 protected:
  explicit CKVMMFObj(std::uint8_t share);

  char m_szFile[raruz::platform::kPathChars];  // backing file (UTF-8); empty when there is none
  std::uint32_t m_dwSize;                      // mapping size; 0 when there is none
  raruz::platform::OsHandle m_hMap;            // the mapping; kNoHandle when there is none
  raruz::platform::OsHandle m_hFile;           // the backing file, held for its lock; kNoHandle
  std::uint8_t m_bShare;                       // 1 for CKVMMFShare, 0 for CKVMMFUnShare
  mutable CKVCriticalSection m_cs;
};

struct MMFBlock {
  std::int32_t nFirst;  // first slot, equal to the block's key
  std::int32_t nCount;  // slots in the block, at least 1
  std::int32_t nLock;   // locks held
  void* pView;          // mapped view while nLock > 0, else null
};

class CKVMMFShare final : public CKVMMFObj {
 public:
  CKVMMFShare();
  ~CKVMMFShare() override;

  bool Alloc(std::uint32_t size, std::uint32_t* slot) override;
  void Free(std::uint32_t slot, bool* empty) override;
  void* Lock(std::uint32_t slot) override;
  void Unlock(std::uint32_t slot) override;
  std::uint32_t GetSize(std::uint32_t slot) override;
  bool IsFresh(std::uint32_t slot) override;

  // True when the slot map and the blocks agree: each block's slots marked, no slot in
  // two blocks, no marked slot outside a block, a view only on a locked block.
  bool IsConsistent() const;

 private:
  MMFBlock* Find(std::uint32_t slot);

  std::uint8_t m_Slots[kMMFSlotCount];
  std::uint8_t m_Touched[kMMFSlotCount];  // 1 once a view has covered the slot
  std::map<std::int32_t, MMFBlock> m_Blocks;
};

class CKVMMFUnShare final : public CKVMMFObj {
 public:
  CKVMMFUnShare();
  ~CKVMMFUnShare() override;

  bool Alloc(std::uint32_t size, std::uint32_t* slot) override;
  void Free(std::uint32_t slot, bool* empty) override;
  void* Lock(std::uint32_t slot) override;
  void Unlock(std::uint32_t slot) override;
  std::uint32_t GetSize(std::uint32_t slot) override;
  bool IsFresh(std::uint32_t slot) override;

 private:
  std::uint8_t m_bUsed;
  std::uint8_t m_bTouched;  // 1 once a view has covered the mapping
  std::int32_t m_nLock;
  void* m_pView;
};
