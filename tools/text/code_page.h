// The host's code page for narrow text, and conversions between it and UTF-8: iconv and
// the LC_CTYPE locale on POSIX, the ANSI code page and MultiByteToWideChar on Windows.
#pragma once

#include <optional>
#include <string>

namespace tpltool {

// The code page narrow text is read in: the LC_CTYPE locale's ("UTF-8" for "C"/"POSIX")
// on POSIX, "CP" and the ANSI code page's number on Windows ("UTF-8" for 65001).
std::string ToolCodePage();

// The whole of `bytes` from the code page `cp` to UTF-8 and back, or nothing at the first
// byte or character that does not convert (never a replacement or a best fit).
std::optional<std::string> CodePageToUtf8(const std::string& cp, const std::string& bytes);
std::optional<std::string> Utf8ToCodePage(const std::string& cp, const std::string& utf8);

}  // namespace tpltool
