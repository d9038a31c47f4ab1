// Buffers of an exact size against a page that cannot be touched, so that a read or
// write one byte past either end faults in any build, not only under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "support/memory.h"

namespace raruz::testing {

// `size` bytes that end where an inaccessible page begins (or, with `front`, that
// begin where one ends).
class GuardedBytes {
 public:
  GuardedBytes(std::size_t size, bool front) {
    const std::size_t page = raruz::test::PageSize();
    length_ = ((size + page - 1) / page + 1) * page;
    void* base = raruz::test::MapPages(length_);
    if (base == nullptr) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(base);
    std::uint8_t* guard = front ? base_ : base_ + length_ - page;
    if (!raruz::test::GuardPages(guard, page)) {
      raruz::test::UnmapPages(base_, length_);
      throw std::bad_alloc();
    }
    data_ = front ? base_ + page : guard - size;
  }
  ~GuardedBytes() { raruz::test::UnmapPages(base_, length_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace raruz::testing
