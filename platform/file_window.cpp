// CFileReadWindow: small reads at offsets served from one buffer, refilled from the
// file where a read leaves it.
#include "platform/file_window.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace raruz::platform {
namespace {

// Reads as much of `n` bytes as the file holds from `offset` on.
std::size_t ReadFrom(CFile& file, std::uint64_t offset, std::byte* dst, std::size_t n) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
  std::size_t got = 0;
  while (got < n) {
    const std::size_t ask = std::min<std::size_t>(n - got, std::numeric_limits<std::uint32_t>::max());
    const std::uint32_t read = file.Read(dst + got, static_cast<std::uint32_t>(ask));
    got += read;
    if (read < ask) break;  // the end of the file
  }
  return got;
}

}  // namespace

std::size_t CFileReadWindow::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  auto* out = static_cast<std::byte*>(dst);
  if (n >= kBytes) return ReadFrom(file_, offset, out, n);
  if (offset < start_ || offset - start_ > size_ || n > size_ - (offset - start_)) {
    size_ = 0;  // a failed refill leaves no stale bytes behind
    size_ = ReadFrom(file_, offset, bytes_.data(), kBytes);
    start_ = offset;
  }
  const std::size_t have = offset - start_ < size_ ? size_ - static_cast<std::size_t>(offset - start_) : 0;
  const std::size_t take = std::min(n, have);
  std::memcpy(out, bytes_.data() + (offset - start_), take);
  return take;
}

}  // namespace raruz::platform
