// Wide paths (UTF-32 wchar_t on this platform) to the UTF-8 bytes the file system takes.
#include <cstdint>

#include "platform/file.h"

namespace raruz::platform {

// Encodes each wide character as one to four UTF-8 bytes, which works one element at a time
// because an element holds a whole code point.
static_assert(sizeof(wchar_t) == 4, "wide paths are UTF-32 on this platform");

// `utf8` is assigned only on success, so a refused path leaves it unchanged.
bool WidePathToUtf8(const wchar_t* path, std::string* utf8) {
  if (!path || !*path) return false;
  std::string out;
  for (const wchar_t* p = path; *p; ++p) {
    const auto c = static_cast<std::uint32_t>(*p);
    // The unsigned cast turns a negative wchar_t into a huge value, which this range check
    // refuses.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: top 4 bits, then 6 and 6.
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

}  // namespace raruz::platform
