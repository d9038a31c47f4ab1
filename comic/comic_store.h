// CJXDOMemComic: the comic templates, each stored as one 9616-byte record of the
// wide-text form in the store's fixed record block.
#pragma once

#include <cstdint>

#include "platform/export.h"

class RARUZ_API CJXDOMemComic {
 public:
  static constexpr std::uint32_t kRecordSize = 9616;

  CJXDOMemComic();                       // 128 records
  explicit CJXDOMemComic(unsigned long n);  // n records
  CJXDOMemComic(const CJXDOMemComic& other);
  CJXDOMemComic& operator=(const CJXDOMemComic& other);
  virtual ~CJXDOMemComic();

  // Frame.
  int New();
  int GetTotalSize();
  int RemoveTemplate(int i);
  int Export(char* out, unsigned long& size);
  int Import(char* blob, unsigned long size);

  // Record operations, conversions and the comic set go here.

 protected:
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  virtual int MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes);

  // Records that lie wholly inside the block: the most a blob or a walk may name.
  std::int32_t RecordsInBlock() const;

 public:
  std::uint8_t* m_pBuffer;      // record i at byte i * 9616
  std::int32_t m_nCount;        // records in use
  std::int32_t m_nMaxCount;     // capacity in records
  std::uint32_t m_dwBufferSize; // m_nMaxCount * 9616
};
