// The comic store's frame: its record block, copying, blobs and record removal.
// Every record access goes through the bounds rule of stores/record_block.h.
#include <algorithm>
#include <cstring>

#include "comic/comic_store.h"
#include "stores/record_block.h"

namespace {
constexpr std::uint32_t kDefaultCapacity = 128;
// The blob of a full block, its 4-byte count and every record, keeps a 32-bit length.
constexpr std::uint32_t kLargestBlock = 0xFFFFFFFFu - 4;
}

CJXDOMemComic::CJXDOMemComic() : CJXDOMemComic(kDefaultCapacity) {}

CJXDOMemComic::CJXDOMemComic(unsigned long n)
    : m_pBuffer(nullptr),
      m_nCount(0),
      m_nMaxCount(0),
      m_dwBufferSize(raruz::stores::BlockBytes(n, kRecordSize, kLargestBlock)) {
  m_nMaxCount = static_cast<std::int32_t>(n);
  m_pBuffer = new std::uint8_t[m_dwBufferSize]();
}

CJXDOMemComic::CJXDOMemComic(const CJXDOMemComic& other)
    : m_pBuffer(new std::uint8_t[other.m_dwBufferSize]),
      m_nCount(other.m_nCount),
      m_nMaxCount(other.m_nMaxCount),
      m_dwBufferSize(other.m_dwBufferSize) {
  std::memcpy(m_pBuffer, other.m_pBuffer, m_dwBufferSize);
}

CJXDOMemComic& CJXDOMemComic::operator=(const CJXDOMemComic& other) {
  if (this == &other) return *this;
  auto* block = new std::uint8_t[other.m_dwBufferSize];
  std::memcpy(block, other.m_pBuffer, other.m_dwBufferSize);
  delete[] m_pBuffer;
  m_pBuffer = block;
  m_nCount = other.m_nCount;
  m_nMaxCount = other.m_nMaxCount;
  m_dwBufferSize = other.m_dwBufferSize;
  return *this;
}

CJXDOMemComic::~CJXDOMemComic() { delete[] m_pBuffer; }

int CJXDOMemComic::New() {
  m_nCount = 0;
  return 0;
}

int CJXDOMemComic::GetTotalSize() { return m_nCount; }

// A negative index names no record: like an index past the count it changes nothing,
// where lowering the count would drop the last template without removing any.
int CJXDOMemComic::RemoveTemplate(int i) {
  if (i < 0 || i >= m_nCount) return 0;
  const std::int32_t old_count = m_nCount;
  --m_nCount;
  // Offsets in 64 bits: an imported count can name records far past the block, whose
  // 32-bit offsets would wrap around into it.
  const std::uint64_t dst = std::uint64_t(i) * kRecordSize;
  const std::uint64_t src = dst + kRecordSize;
  const std::uint64_t bytes = std::uint64_t(old_count - i - 1) * kRecordSize;
  if (bytes != 0 && src + bytes > m_dwBufferSize) return -1;
  return MoveToNewAlloc(static_cast<std::uint32_t>(dst), static_cast<std::uint32_t>(src),
                        static_cast<std::uint32_t>(bytes));
}

std::int32_t CJXDOMemComic::RecordsInBlock() const {
  return static_cast<std::int32_t>(m_dwBufferSize / kRecordSize);
}

// The count of an imported blob is kept as it came, so a blob can claim more records
// than the block holds, or a negative count. The blob written here carries only the
// records that really are in the block, and its count says so, so a host never reads
// past the length it was told and the blob imports again.
int CJXDOMemComic::Export(char* out, unsigned long& size) {
  const std::int32_t n = std::clamp(m_nCount, 0, RecordsInBlock());
  const std::uint32_t length = 4 + static_cast<std::uint32_t>(n) * kRecordSize;
  if (out == nullptr) {
    size = length;
    return 1;
  }
  std::memcpy(out, &n, 4);
  std::memcpy(out + 4, m_pBuffer, length - 4);
  return 1;
}

int CJXDOMemComic::Import(char* blob, unsigned long size) {
  const auto length = static_cast<std::uint32_t>(size);
  if (blob == nullptr || length < 4 || length - 4 > m_dwBufferSize) return 0;
  std::memcpy(&m_nCount, blob, 4);
  std::memcpy(m_pBuffer, blob + 4, length - 4);
  return 1;
}

int CJXDOMemComic::CopyFromMemory(unsigned long offset, void* src, unsigned long bytes) {
  return raruz::stores::CopyIntoBlock(m_pBuffer, m_dwBufferSize, offset, src, bytes);
}

int CJXDOMemComic::CopyToMemory(unsigned long offset, void* dst, unsigned long bytes) {
  return raruz::stores::CopyOutOfBlock(m_pBuffer, m_dwBufferSize, offset, dst, bytes);
}

int CJXDOMemComic::MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes) {
  return raruz::stores::MoveThroughTemporary(
      m_dwBufferSize, dst, src, bytes,
      [this](std::uint32_t at, void* to, std::uint32_t n) { return CopyToMemory(at, to, n); },
      [this](std::uint32_t at, void* from, std::uint32_t n) { return CopyFromMemory(at, from, n); });
}
