// What each backend gives the code-page conversions of codepage.cpp: a whole-string
// decoder and a one-character encoder for a named code page. Internal to platform/.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace raruz::platform::backend {

// All `bytes` bytes of `src` as UTF-16 into `out`, a byte that starts no character of
// the code page as U+FFFD; false when the system has no converter for the code page.
bool DecodeString(const char* code_page, const char* src, std::size_t bytes, std::u16string* out);

// A converter from UTF-16 to one code page, for one character at a time.
class CharEncoder {
 public:
  virtual ~CharEncoder() = default;
  // One character (a code point as 1 or 2 UTF-16 units) into `out`: its length in
  // bytes, or 0 when the code page cannot hold it.
  virtual std::size_t Encode(const char16_t* units, std::size_t count, char (&out)[32]) = 0;
};

// The encoder for `code_page`, or null when the system has no converter for it.
std::unique_ptr<CharEncoder> OpenEncoder(const char* code_page);

}  // namespace raruz::platform::backend
