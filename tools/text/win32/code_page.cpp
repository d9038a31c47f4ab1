// The host's code page on Windows: the ANSI code page, converted through UTF-16 with
// MultiByteToWideChar and WideCharToMultiByte, refusing what does not convert exactly.
#include <windows.h>

#include <cstdlib>

#include "text/code_page.h"

namespace tpltool {
namespace {

// Converts narrow text between a named code page and UTF-8, always by way of UTF-16.
// CodePageNumber turns the name that ToolCodePage produces back into a number, ToWide decodes and
// FromWide encodes. Each of the two calls its Windows function twice, first for the length and
// then for the text, and gives nothing if either call fails or a character has no exact
// counterpart.
UINT CodePageNumber(const std::string& cp) {
  if (cp == "UTF-8") return CP_UTF8;
  if (cp.size() > 2 && cp.compare(0, 2, "CP") == 0) return static_cast<UINT>(std::strtoul(cp.c_str() + 2, nullptr, 10));
  return 0;
}

std::optional<std::wstring> ToWide(UINT cp, const std::string& bytes) {
  // Handled apart because the Windows call fails on a length of 0, and a result of 0 is treated as
  // an error below.
  if (bytes.empty()) return std::wstring();
  // The length is passed as an int, so a longer text would turn negative in the cast.
  if (bytes.size() > 0x7fffffffu) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n) != n) return std::nullopt;
  return wide;
}

std::optional<std::string> FromWide(UINT cp, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  // UTF-8 takes no default character; the others must not need one, nor a best fit.
  const DWORD flags = cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  // For UTF-8 the API requires a null pointer here, so `defaulted` stays FALSE and invalid input
  // shows as a result of 0 instead.
  BOOL* used = cp == CP_UTF8 ? nullptr : &defaulted;
  const int n = ::WideCharToMultiByte(cp, flags, wide.data(), size, nullptr, 0, nullptr, used);
  // The measuring call already tells whether a default character was needed, so nothing is
  // allocated for text that does not fit the code page.
  if (n <= 0 || defaulted) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(cp, flags, wide.data(), size, out.data(), n, nullptr, used) != n || defaulted)
    return std::nullopt;
  return out;
}

}  // namespace

std::string ToolCodePage() {
  const UINT cp = ::GetACP();
  // CodePageNumber must be able to read this form: 1252 becomes \"CP1252\" and then 1252 again.
  return cp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(cp);
}

std::optional<std::string> CodePageToUtf8(const std::string& cp, const std::string& bytes) {
  const UINT number = CodePageNumber(cp);
  // 0 marks a name that was not understood; passed on, it would select the system's ANSI code
  // page.
  if (number == 0) return std::nullopt;
  const auto wide = ToWide(number, bytes);
  return wide ? FromWide(CP_UTF8, *wide) : std::nullopt;
}

std::optional<std::string> Utf8ToCodePage(const std::string& cp, const std::string& utf8) {
  const UINT number = CodePageNumber(cp);
  if (number == 0) return std::nullopt;
  const auto wide = ToWide(CP_UTF8, utf8);
  return wide ? FromWide(number, *wide) : std::nullopt;
}

}  // namespace tpltool
