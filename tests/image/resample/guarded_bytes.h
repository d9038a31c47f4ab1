// Buffers of an exact size against a page that cannot be touched, so that a read or
// write one byte past either end faults in any build, not only under the sanitizers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace raruz::testing {

// `size` bytes that end where an inaccessible page begins (or, with `front`, that
// begin where one ends).
class GuardedBytes {
 public:
  GuardedBytes(std::size_t size, bool front) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    length_ = ((size + page - 1) / page + 1) * page;
    void* base = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(base);
    std::uint8_t* guard = front ? base_ : base_ + length_ - page;
    if (::mprotect(guard, page, PROT_NONE) != 0) {
      ::munmap(base_, length_);
      throw std::bad_alloc();
    }
    data_ = front ? base_ + page : guard - size;
  }
  ~GuardedBytes() { ::munmap(base_, length_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace raruz::testing
