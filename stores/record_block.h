// The bounds rule every store applies to its record block, and the overlapping-safe
// move through a temporary block. Sizes and offsets are the design's 32-bit values.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

namespace raruz::stores {

// How many of `bytes` bytes at `offset` lie inside a block of `capacity` bytes:
// all of them, the part before the end of the block, or -1 when `offset` is at or
// past the end. The sum is taken in 64 bits, so an offset near 4 GiB cannot wrap
// around to a small number and pass as inside.
inline std::int64_t BytesInsideBlock(std::uint32_t capacity, std::uint32_t offset,
                                     std::uint32_t bytes) {
  if (offset >= capacity) return -1;
  const std::uint64_t end = std::uint64_t{offset} + bytes;
  return end < capacity ? bytes : capacity - offset;
}

// Byte offset of record `index` of `record_size` bytes. False for a negative index and
// for an offset past 32 bits: such a record lies outside every block, where its
// wrapped 32-bit offset would alias a record inside it.
inline bool RecordOffset(std::int64_t index, std::uint32_t record_size, std::uint32_t& offset) {
  if (index < 0) return false;
  const std::uint64_t at = std::uint64_t(index) * record_size;
  if (at > 0xFFFFFFFFu) return false;
  offset = static_cast<std::uint32_t>(at);
  return true;
}

// The size in bytes of a block of `records` records of `record_size` bytes, which must
// stay at most `largest` (the store's sizes and its blob's length are 32-bit). A
// capacity whose size passes it cannot be met: it fails as an allocation does, with
// std::bad_alloc, never as a block cut to the low 32 bits of its size.
inline std::uint32_t BlockBytes(std::uint64_t records, std::uint32_t record_size,
                                std::uint32_t largest) {
  if (records > largest / record_size) throw std::bad_alloc();
  return static_cast<std::uint32_t>(records * record_size);
}

// A list that grows to `records` records of `record_size` bytes must stay within a blob
// of a 32-bit length, `header` bytes and the records; one more cannot be met, and fails
// as an allocation does (std::bad_alloc) rather than writing a blob longer than it says.
inline void CheckBlobRoom(std::uint64_t records, std::uint32_t record_size, std::uint32_t header) {
  if (records > (0xFFFFFFFFu - header) / record_size) throw std::bad_alloc();
}

// Writes the store: copies from the caller's memory into the block. 0 done (possibly
// cut at the end of the block), -1 for an offset at or past the end.
// The stores' operations take the platform's unsigned long; the design's numbers are
// 32 bits, so only the low 32 bits of an offset or a length count.
inline int CopyIntoBlock(std::uint8_t* block, std::uint32_t capacity, unsigned long offset_arg,
                         const void* src, unsigned long bytes) {
  const auto offset = static_cast<std::uint32_t>(offset_arg);
  const std::int64_t n = BytesInsideBlock(capacity, offset, static_cast<std::uint32_t>(bytes));
  if (n < 0) return -1;
  if (n > 0) std::memcpy(block + offset, src, static_cast<std::size_t>(n));
  return 0;
}

// Reads the store: copies from the block into the caller's memory, same rule.
inline int CopyOutOfBlock(const std::uint8_t* block, std::uint32_t capacity,
                          unsigned long offset_arg, void* dst, unsigned long bytes) {
  const auto offset = static_cast<std::uint32_t>(offset_arg);
  const std::int64_t n = BytesInsideBlock(capacity, offset, static_cast<std::uint32_t>(bytes));
  if (n < 0) return -1;
  if (n > 0) std::memcpy(dst, block + offset, static_cast<std::size_t>(n));
  return 0;
}

// Moves `bytes` bytes inside the block through a temporary block, which makes
// overlapping moves safe in both directions. `read` and `write` are the store's own
// (virtual) copy operations. 0 done or nothing to do, -1 range past the end or no
// temporary block.
template <class ReadFn, class WriteFn>
int MoveThroughTemporary(std::uint32_t capacity, unsigned long dst_arg, unsigned long src_arg,
                         unsigned long bytes_arg, ReadFn read, WriteFn write) {
  const auto dst = static_cast<std::uint32_t>(dst_arg);
  const auto src = static_cast<std::uint32_t>(src_arg);
  const auto bytes = static_cast<std::uint32_t>(bytes_arg);
  if (bytes == 0) return 0;
  if (std::uint64_t{src} + bytes > capacity || std::uint64_t{dst} + bytes > capacity) return -1;
  auto* temporary = new (std::nothrow) std::uint8_t[bytes];
  if (temporary == nullptr) return -1;
  read(src, temporary, bytes);
  write(dst, temporary, bytes);
  delete[] temporary;
  return 0;
}

}  // namespace raruz::stores
