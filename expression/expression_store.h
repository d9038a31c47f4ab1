// CJXDOMemExpression: the expression templates. Extended templates live in a growable
// list, plain ones in the fixed record block; both families share one count.
#pragma once

#include <cstdint>
#include <vector>

#include "expression/expression_records.h"
#include "platform/export.h"

class RARUZ_API CJXDOMemExpression {
 public:
  // Size of one capacity unit of the block; plain records in it are 656 bytes long.
  static constexpr std::uint32_t kCapacityUnit = 680;
  static constexpr std::uint32_t kPlainRecordSize = 656;

  CJXDOMemExpression();                       // 128 records
  explicit CJXDOMemExpression(unsigned long n);  // n records
  CJXDOMemExpression(const CJXDOMemExpression& other);
  CJXDOMemExpression& operator=(const CJXDOMemExpression& other);
  virtual ~CJXDOMemExpression();

  // Frame.
  int New();
  int GetTotalSize();
  int Export(char* out, unsigned long& size);
  int Import(char* blob, unsigned long size);

  // Record operations of the two families and the expression set go here.

 protected:
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  virtual int MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes);

 public:
  std::int32_t m_nCount;        // templates; shared by the plain and extended families
  std::int32_t m_nMaxCount;     // capacity in 680-byte units, as constructed
  std::uint32_t m_dwBufferSize; // m_nMaxCount * 680
  std::uint8_t* m_pBuffer;      // plain template i at byte i * 656
  std::vector<_JXDOMemExpressionTemplateEx> m_TemplateExList;  // extended templates, in order
};
