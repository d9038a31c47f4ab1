// UTF-8 command-line names to the library's wide paths.
#include "wide_path.h"

#include <cstdint>

#include "tool_error.h"

namespace tpltool {

std::wstring WidePath(const std::string& utf8) {
  std::wstring out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that cannot
    // start a character.
    const int extra = lead < 0x80            ? 0
                      : (lead >> 5) == 0x06  ? 1
                      : (lead >> 4) == 0x0E  ? 2
                      : (lead >> 3) == 0x1E  ? 3
                                             : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size())
      FileError(utf8, "the file name is not valid UTF-8");
    // The shifted mask keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask
    // 0x1F, leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) FileError(utf8, "the file name is not valid UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace tpltool
