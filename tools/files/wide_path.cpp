// UTF-8 command-line names to the library's wide paths, through the tool's one strict
// decoder: a name is the very same bytes on the file system, or it is refused.
#include "files/wide_path.h"

#include "files/tool_error.h"
#include "text/unicode.h"

namespace tpltool {

std::wstring WidePath(const std::string& utf8) {
  const auto points = DecodeUtf8(utf8);
  if (!points)
    FileError(utf8, "the name is not valid UTF-8 (the library takes names as Unicode text); rename the file");
  // The platform's wide strings: UTF-16 where wchar_t has 16 bits (Windows), else UTF-32.
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    const std::u16string units = ToUtf16(*points);
    return std::wstring(units.begin(), units.end());
  } else {
    return std::wstring(points->begin(), points->end());
  }
}

}  // namespace tpltool
