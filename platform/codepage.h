// Narrow text in the host locale's code page and UTF-16 text, converted both ways
// through iconv. This is the library's form of "the thread's ANSI code page".
//
// Failure rule: every conversion returns the number of units it wrote before the NUL,
// or -1 when iconv has no converter for the code page; the destination then holds an
// empty string. A bad input never fails the whole string: a byte that starts no
// character of the code page becomes U+FFFD, a character the code page cannot hold
// becomes "?". Output that does not fit is cut at its last whole character, and a
// destination of at least one unit always ends with a NUL (one of 0 units is left alone).
//
//   HostCodePage()        code page of the LC_CTYPE locale; "UTF-8" for the "C"/"POSIX" locale
//   NarrowToWide(...)     host code page -> UTF-16; reads src up to its NUL or src_bytes bytes
//   WideToNarrow(...)     UTF-16 -> host code page; reads src up to its NUL or src_units units
//   NarrowToWideIn(cp,..) / WideToNarrowIn(cp,..)   the same in the named iconv code page
#pragma once

#include <cstddef>
#include <string>

namespace raruz::platform {

std::string HostCodePage();

int NarrowToWide(const char* src, std::size_t src_bytes, char16_t* dst, std::size_t dst_units);
int WideToNarrow(const char16_t* src, std::size_t src_units, char* dst, std::size_t dst_bytes);

int NarrowToWideIn(const char* code_page, const char* src, std::size_t src_bytes, char16_t* dst,
                   std::size_t dst_units);
int WideToNarrowIn(const char* code_page, const char16_t* src, std::size_t src_units, char* dst,
                   std::size_t dst_bytes);

}  // namespace raruz::platform
