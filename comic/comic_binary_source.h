// Where the loader of a comic binary block gets its bytes: a block in memory, or a file
// read through a read window, so that a block costs the bytes its chunks use, not the
// length it claims. Internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comic/comic_binary_format.h"

namespace raruz::comic::binary {

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // `n` bytes from offset `pos` of the block into `dst`; false when they cannot be had.
  virtual bool Copy(std::uint64_t pos, void* dst, std::size_t n) = 0;
};

class SpanBlockSource final : public BlockSource {
 public:
  explicit SpanBlockSource(Bytes bytes) : bytes_(bytes) {}
  bool Copy(std::uint64_t pos, void* dst, std::size_t n) override {
    if (pos > bytes_.size() || n > bytes_.size() - pos) return false;
    if (n != 0) std::memcpy(dst, bytes_.data() + pos, n);
    return true;
  }

 private:
  Bytes bytes_;
};

}  // namespace raruz::comic::binary
