// A window over an input file: small reads near each other cost one system call. The
// window starts small and doubles at each refill, so that a small file costs one small
// read and a walk over many headers one read per 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/input_file.h"

namespace tpltool {

class ReadWindow {
 public:
  explicit ReadWindow(const InputFile& in) : in_(in) {}
  ReadWindow(const ReadWindow&) = delete;
  ReadWindow& operator=(const ReadWindow&) = delete;

  const InputFile& file() const { return in_; }
  // Up to `n` bytes from `offset` (fewer at the end of the file), as InputFile::ReadAt;
  // a read larger than the largest window goes to the file directly.
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n) const;
  // Whether the window holds the `n` bytes at `offset` without reading.
  bool Holds(std::uint64_t offset, std::size_t n) const;

 private:
  const InputFile& in_;
  // Neither cleared nor kept when it grows: only what a read brings in is used.
  mutable std::unique_ptr<unsigned char[]> bytes_;
  mutable std::size_t capacity_ = 0;
  mutable std::uint64_t at_ = 0;  // file offset of the window's first byte
  mutable std::size_t size_ = 0;  // bytes the last read brought in
};

}  // namespace tpltool
