// A read window over an open CFile: reads at given offsets served from one small buffer,
// so that a walk over many small headers (package entries, block chunks) costs one
// system call per buffer instead of a seek and a read per header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace raruz::platform {

class CFileReadWindow {
 public:
  static constexpr std::size_t kBytes = 4096;

  explicit CFileReadWindow(CFile& file) : file_(file) {}

  // Up to `n` bytes from `offset` into `dst`; fewer only where the file ends. A read of
  // a window's size or more goes straight to the file. The file's position is left
  // wherever the last read left it. The file layer's CFileException passes through.
  std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n);

 private:
  CFile& file_;
  std::array<std::byte, kBytes> bytes_;
  std::uint64_t start_ = 0;  // file offset of bytes_[0]
  std::size_t size_ = 0;     // bytes of the window that hold file bytes
};

}  // namespace raruz::platform
