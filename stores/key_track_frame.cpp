// The key track's frame: its slot block, growth, copying and blob.
#include <algorithm>
#include <cstring>
#include <limits>

#include "stores/key_track.h"
#include "stores/record_block.h"

namespace {
constexpr std::uint32_t kSlotSize = sizeof(_JXDOMEMFloatKeyData);
constexpr unsigned long kDefaultSlots = 2048;
constexpr std::uint32_t kBlobHeaderSize = 24;
// The block and the blob that carries it must keep 32-bit sizes.
constexpr std::uint64_t kLargestBlock = std::numeric_limits<std::uint32_t>::max() - kBlobHeaderSize;
}  // namespace

CJXDOMemKey::CJXDOMemKey() : CJXDOMemKey(kDefaultSlots) {}

CJXDOMemKey::CJXDOMemKey(unsigned long n)
    : m_nKeyTotal(0),
      m_nHead(-1),
      m_nFree(-1),
      m_dwReserved(0),
      m_dwSelStart(0),
      m_dwSelEnd(0),
      m_nMaxCount(0),
      m_dwBufferSize(raruz::stores::BlockBytes(n, kSlotSize, kLargestBlock)),
      m_pBuffer(nullptr) {
  m_nMaxCount = static_cast<std::uint32_t>(n);
  m_pBuffer = new std::uint8_t[m_dwBufferSize]();
  New();
}

CJXDOMemKey::CJXDOMemKey(const CJXDOMemKey& other)
    : m_nKeyTotal(other.m_nKeyTotal),
      m_nHead(other.m_nHead),
      m_nFree(other.m_nFree),
      m_dwReserved(other.m_dwReserved),
      m_dwSelStart(other.m_dwSelStart),
      m_dwSelEnd(other.m_dwSelEnd),
      m_nMaxCount(other.m_nMaxCount),
      m_dwBufferSize(other.m_dwBufferSize),
      m_pBuffer(new std::uint8_t[other.m_dwBufferSize]) {
  std::memcpy(m_pBuffer, other.m_pBuffer, m_dwBufferSize);
}

CJXDOMemKey& CJXDOMemKey::operator=(const CJXDOMemKey& other) {
  if (this == &other) return *this;
  auto* block = new std::uint8_t[other.m_dwBufferSize];
  std::memcpy(block, other.m_pBuffer, other.m_dwBufferSize);
  delete[] m_pBuffer;
  m_pBuffer = block;
  m_nKeyTotal = other.m_nKeyTotal;
  m_nHead = other.m_nHead;
  m_nFree = other.m_nFree;
  m_dwReserved = other.m_dwReserved;
  m_dwSelStart = other.m_dwSelStart;
  m_dwSelEnd = other.m_dwSelEnd;
  m_nMaxCount = other.m_nMaxCount;
  m_dwBufferSize = other.m_dwBufferSize;
  return *this;
}

CJXDOMemKey::~CJXDOMemKey() { delete[] m_pBuffer; }

std::int32_t CJXDOMemKey::SlotsInBlock() const {
  return static_cast<std::int32_t>(m_dwBufferSize / kSlotSize);
}

int CJXDOMemKey::New() {
  m_nKeyTotal = 0;
  m_nHead = -1;
  m_nFree = 0;
  _JXDOMEMFloatKeyData slot{};
  for (std::int32_t i = 0;; ++i) {
    slot.Next = i + 1;
    if (WriteKey(i, &slot) == 0) break;
    ++m_nKeyTotal;
  }
  if (m_nKeyTotal == 0) {
    m_nFree = -1;
    return -1;
  }
  slot.Next = -1;
  WriteKey(m_nKeyTotal - 1, &slot);
  return 0;
}

// Replaces the block by a zeroed one of `slots` slots holding the old bytes at its
// start. False, with the store unchanged, when the size leaves 32 bits or the
// allocation fails.
bool CJXDOMemKey::GrowBlock(std::int64_t slots) {
  const auto bytes = static_cast<std::uint64_t>(slots) * kSlotSize;
  if (bytes > kLargestBlock) return false;
  auto* block = new (std::nothrow) std::uint8_t[bytes]();
  if (block == nullptr) return false;
  std::memcpy(block, m_pBuffer, m_dwBufferSize);
  delete[] m_pBuffer;
  m_pBuffer = block;
  m_dwBufferSize = static_cast<std::uint32_t>(bytes);
  return true;
}

int CJXDOMemKey::ExpandMemory(int n) {
  // A slot total outside 0 .. the slots of the block only comes from a corrupt blob:
  // growth then counts from the slots the block really has, so a few bytes of blob
  // cannot demand a block of gigabytes, and chaining starts at slot 0 at the least.
  const std::int32_t first = std::clamp(m_nKeyTotal, 0, SlotsInBlock());
  const std::int64_t total = std::int64_t{first} + n;
  if (n <= 0 && first >= SlotsInBlock()) return 1;
  if (total > 0 && static_cast<std::uint64_t>(total) * kSlotSize > m_dwBufferSize &&
      !GrowBlock(total)) {
    return 0;
  }
  // The capacity is the largest slot total reached. A negative total (n below minus
  // the slots in use, after an Import of a smaller track) reaches none: taken as an
  // unsigned number it would record a capacity near 4 GiB slots the store never had.
  if (total > 0 && static_cast<std::uint64_t>(total) > m_nMaxCount) {
    m_nMaxCount = static_cast<std::uint32_t>(total);
  }

  const std::int32_t end = SlotsInBlock();
  if (first >= end) return 1;
  _JXDOMEMFloatKeyData slot{};
  for (std::int32_t i = first; i < end; ++i) {
    slot.Next = i + 1 < end ? i + 1 : m_nFree;
    WriteKey(i, &slot);
  }
  m_nFree = first;
  m_nKeyTotal = end;
  return 1;
}

int CJXDOMemKey::Export(char* out, unsigned long& size) {
  size = kBlobHeaderSize + m_dwBufferSize;
  if (out == nullptr) return 1;
  const std::uint32_t header[6] = {static_cast<std::uint32_t>(m_nKeyTotal),
                                   static_cast<std::uint32_t>(m_nHead),
                                   static_cast<std::uint32_t>(m_nFree),
                                   m_dwReserved,
                                   m_dwSelStart,
                                   m_dwSelEnd};
  std::memcpy(out, header, sizeof header);
  std::memcpy(out + kBlobHeaderSize, m_pBuffer, m_dwBufferSize);
  return 1;
}

// A blob larger than the block grows the block to the whole slots the blob carries
// first. When that growth fails the blob is refused (result 0, store unchanged)
// rather than loaded in part.
int CJXDOMemKey::Import(char* blob, unsigned long size) {
  const auto length = static_cast<std::uint32_t>(size);
  if (blob == nullptr || length < kBlobHeaderSize) return 0;
  std::uint32_t slot_bytes = length - kBlobHeaderSize;
  if (slot_bytes > m_dwBufferSize) {
    const std::int64_t slots = slot_bytes / kSlotSize;
    if (std::uint64_t(slots) * kSlotSize > m_dwBufferSize && !GrowBlock(slots)) return 0;
    if (static_cast<std::uint32_t>(slots) > m_nMaxCount) m_nMaxCount = static_cast<std::uint32_t>(slots);
    slot_bytes = std::min(slot_bytes, m_dwBufferSize);
  }
  std::uint32_t header[6];
  std::memcpy(header, blob, sizeof header);
  m_nKeyTotal = static_cast<std::int32_t>(header[0]);
  m_nHead = static_cast<std::int32_t>(header[1]);
  m_nFree = static_cast<std::int32_t>(header[2]);
  m_dwReserved = header[3];
  m_dwSelStart = header[4];
  m_dwSelEnd = header[5];
  std::memcpy(m_pBuffer, blob + kBlobHeaderSize, slot_bytes);
  return 1;
}

int CJXDOMemKey::CopyFromMemory(unsigned long offset, void* src, unsigned long bytes) {
  return raruz::stores::CopyIntoBlock(m_pBuffer, m_dwBufferSize, offset, src, bytes);
}

int CJXDOMemKey::CopyToMemory(unsigned long offset, void* dst, unsigned long bytes) {
  return raruz::stores::CopyOutOfBlock(m_pBuffer, m_dwBufferSize, offset, dst, bytes);
}
