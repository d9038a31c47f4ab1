// The expression store's frame: its record block and extended list, copying and blobs.
#include <algorithm>
#include <cstring>

#include "expression/expression_store.h"
#include "stores/record_block.h"

namespace {
constexpr std::uint32_t kDefaultCapacity = 128;
constexpr std::uint32_t kBlobRecordSize = sizeof(_JXDOMemExpressionTemplateEx);
}  // namespace

CJXDOMemExpression::CJXDOMemExpression() : CJXDOMemExpression(kDefaultCapacity) { New(); }

CJXDOMemExpression::CJXDOMemExpression(unsigned long n)
    : m_nCount(0),
      m_nMaxCount(0),
      m_dwBufferSize(raruz::stores::BlockBytes(n, kCapacityUnit, 0xFFFFFFFFu)),
      m_pBuffer(nullptr) {
  m_nMaxCount = static_cast<std::int32_t>(n);
  m_pBuffer = new std::uint8_t[m_dwBufferSize]();
}

CJXDOMemExpression::CJXDOMemExpression(const CJXDOMemExpression& other)
    : m_nCount(other.m_nCount),
      m_nMaxCount(other.m_nMaxCount),
      m_dwBufferSize(other.m_dwBufferSize),
      m_pBuffer(nullptr),
      m_TemplateExList(other.m_TemplateExList) {
  // Allocated after the list is copied, so a failing list copy leaks no block.
  m_pBuffer = new std::uint8_t[m_dwBufferSize];
  std::memcpy(m_pBuffer, other.m_pBuffer, m_dwBufferSize);
}

CJXDOMemExpression& CJXDOMemExpression::operator=(const CJXDOMemExpression& other) {
  if (this == &other) return *this;
  // Both copies are made before anything is replaced: running out of memory leaves
  // this store as it was and leaks nothing.
  std::vector<_JXDOMemExpressionTemplateEx> list(other.m_TemplateExList);
  auto* block = new std::uint8_t[other.m_dwBufferSize];
  std::memcpy(block, other.m_pBuffer, other.m_dwBufferSize);
  m_TemplateExList.swap(list);
  delete[] m_pBuffer;
  m_pBuffer = block;
  m_nCount = other.m_nCount;
  m_nMaxCount = other.m_nMaxCount;
  m_dwBufferSize = other.m_dwBufferSize;
  return *this;
}

CJXDOMemExpression::~CJXDOMemExpression() { delete[] m_pBuffer; }

int CJXDOMemExpression::New() {
  m_nCount = 0;
  m_TemplateExList.clear();
  return 0;
}

int CJXDOMemExpression::GetTotalSize() { return m_nCount; }

// The blob holds the extended templates; the count can differ from the list's length
// only after the plain family moved it, and never names more records than the list has.
int CJXDOMemExpression::Export(char* out, unsigned long& size) {
  const auto listed = static_cast<std::int64_t>(m_TemplateExList.size());
  const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_nCount, 0, listed));
  if (out == nullptr) {
    size = 4 + static_cast<std::uint32_t>(n) * kBlobRecordSize;
    return 1;
  }
  std::memcpy(out, &n, 4);
  if (n > 0) std::memcpy(out + 4, m_TemplateExList.data(), std::size_t(n) * kBlobRecordSize);
  return 1;
}

// A blob shorter than its count says is refused whole (result 0, store unchanged),
// so a cut blob never loads as a store that silently lacks templates.
int CJXDOMemExpression::Import(char* blob, unsigned long size) {
  if (blob == nullptr) return 1;
  const auto length = static_cast<std::uint32_t>(size);
  if (length < 4) return 0;
  std::int32_t n = 0;
  std::memcpy(&n, blob, 4);
  if (n > 0 && std::uint64_t{length} < 4 + std::uint64_t(n) * kBlobRecordSize) return 0;
  if (n <= 0) {
    m_TemplateExList.clear();
    m_nCount = 0;
    return 1;
  }
  // The new list is filled aside, so running out of memory leaves the store as it was.
  std::vector<_JXDOMemExpressionTemplateEx> list(static_cast<std::size_t>(n));
  std::memcpy(list.data(), blob + 4, std::size_t(n) * kBlobRecordSize);
  m_TemplateExList.swap(list);
  m_nCount = n;
  return 1;
}

int CJXDOMemExpression::CopyFromMemory(unsigned long offset, void* src, unsigned long bytes) {
  return raruz::stores::CopyIntoBlock(m_pBuffer, m_dwBufferSize, offset, src, bytes);
}

int CJXDOMemExpression::CopyToMemory(unsigned long offset, void* dst, unsigned long bytes) {
  return raruz::stores::CopyOutOfBlock(m_pBuffer, m_dwBufferSize, offset, dst, bytes);
}

int CJXDOMemExpression::MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes) {
  return raruz::stores::MoveThroughTemporary(
      m_dwBufferSize, dst, src, bytes,
      [this](std::uint32_t at, void* to, std::uint32_t n) { return CopyToMemory(at, to, n); },
      [this](std::uint32_t at, void* from, std::uint32_t n) { return CopyFromMemory(at, from, n); });
}
