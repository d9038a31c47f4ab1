/// \file
/// Compile-time layout arithmetic for the in-memory sets whose entries hold pointers, so
/// their size checks follow one rule for 32- and 64-bit pointers alike.
#pragma once

#include <cstddef>

/// The library's own helpers and constants, apart from the exported API.
namespace raruz {
/// The next multiple of `align` at or above `n`.
constexpr std::size_t RoundUpTo(std::size_t n, std::size_t align) { return (n + align - 1) / align * align; }
/// The offset of a pointer field that follows `bytes` bytes of other fields.
constexpr std::size_t PointerAfter(std::size_t bytes) { return RoundUpTo(bytes, alignof(void*)); }
}  // namespace raruz
