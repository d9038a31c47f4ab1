// Reads served from one growing buffer, refilled where a read leaves it.
#include "files/read_window.h"

#include <algorithm>
#include <cstring>

namespace tpltool {
namespace {

// Serves small reads from a buffer that is refilled at the requested offset on a miss, while
// larger reads bypass it.
constexpr std::size_t kFirstWindow = 4096;
constexpr std::size_t kLargestWindow = 65536;

}  // namespace

bool ReadWindow::Holds(std::uint64_t offset, std::size_t n) const {
  // Subtracts rather than adding offset and n, which could overflow.
  return offset >= at_ && offset - at_ <= size_ && n <= size_ - (offset - at_);
}

std::size_t ReadWindow::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  if (n > kLargestWindow) return in_.ReadAt(offset, out, n);
  if (!Holds(offset, n)) {
    // Refills grow 4096, 8192 and so on to 65536; n can exceed the doubled size, so the larger
    // wins.
    capacity_ = std::max(n, capacity_ == 0 ? kFirstWindow : std::min(capacity_ * 2, kLargestWindow));
    bytes_.reset(new unsigned char[capacity_]);
    at_ = offset;
    size_ = in_.ReadAt(offset, bytes_.get(), capacity_);
  }
  const std::size_t got = offset - at_ >= size_ ? 0 : std::min(n, size_ - static_cast<std::size_t>(offset - at_));
  if (got != 0) std::memcpy(out, bytes_.get() + (offset - at_), got);
  return got;
}

}  // namespace tpltool
