// Wide paths to UTF-8, and the file name's extension: wchar_t holds UTF-32 on Linux and UTF-16 on Windows, and both
// forms are read here, so the result never depends on the width of wchar_t.
#include <cstdint>

#include "platform/file.h"

namespace raruz::platform {
namespace {

// The code point that starts at *p, advancing p past it; 0xFFFFFFFF for no character.
std::uint32_t NextCodePoint(const wchar_t*& p) {
  const auto c = static_cast<std::uint32_t>(*p++);
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0xD800 && c <= 0xDBFF) {
      const auto low = static_cast<std::uint32_t>(*p);
      if (low < 0xDC00 || low > 0xDFFF) return 0xFFFFFFFFu;
      ++p;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFFFFFFu;
  return c;
}

}  // namespace

bool WidePathToUtf8(const wchar_t* path, std::string* utf8) {
  if (!path || !*path) return false;
  std::string out;
  for (const wchar_t* p = path; *p;) {
    const std::uint32_t c = NextCodePoint(p);
    if (c == 0xFFFFFFFFu) return false;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *utf8 = std::move(out);
  return true;
}

const wchar_t* PathExtension(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  for (; *p != L'\0'; ++p) {
    if (IsPathSeparator(*p)) dot = nullptr;
    if (*p == L'.') dot = p;
  }
  return dot != nullptr ? dot : p;
}

}  // namespace raruz::platform
