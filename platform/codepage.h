// Narrow text in the host's code page and UTF-16 text, converted both ways. POSIX: the
// code page of the LC_CTYPE locale, through iconv. Windows: the thread's ANSI code page,
// through MultiByteToWideChar and WideCharToMultiByte.
//
// Failure rule: every conversion returns the number of units it wrote before the NUL,
// or -1 when the system has no converter for the code page; the destination then holds
// an empty string. A bad input never fails the whole string: a byte that starts no
// character of the code page becomes U+FFFD, a character the code page cannot hold
// becomes "?". Output that does not fit is cut at its last whole character, and a
// destination of at least one unit always ends with a NUL (one of 0 units is left alone).
//
//   HostCodePage()        POSIX: code page of the LC_CTYPE locale, "UTF-8" for the "C"/"POSIX"
//                         locale; Windows: "CP" and the ANSI code page's number ("CP1252")
//   NarrowToWide(...)     host code page -> UTF-16; reads src up to its NUL or src_bytes bytes
//   WideToNarrow(...)     UTF-16 -> host code page; reads src up to its NUL or src_units units
//   NarrowToWideIn(cp,..) / WideToNarrowIn(cp,..)   the same in the named code page: any
//                         iconv name on POSIX; "UTF-8", "CP<n>", "WINDOWS-<n>" or "SHIFT_JIS"
//                         on Windows
//
// The platforms differ where their tables do: Windows defines some bytes that iconv
// leaves undefined (0x81 of CP1252 is U+0081 there, U+FFFD here), and the two may
// replace a broken UTF-8 sequence with a different number of U+FFFD.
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
