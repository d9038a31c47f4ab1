// The code-page decoder and encoder over MultiByteToWideChar and WideCharToMultiByte, and
// the host's code page: the thread's ANSI code page.
#include "platform/codepage.h"
#include "platform/codepage_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/windows_api.h"

namespace raruz::platform {
namespace {

// Turns a code page name into a Win32 number and converts text to or from UTF-16 with it.
// DecodeString and OpenEncoder both resolve the name through CodePageNumber first, and report one
// it rejects as false or a null encoder. HostCodePage produces a name in the form that
// CodePageNumber parses.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the wide calls as it is");

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The casts matter: toupper is undefined for a negative char, which a byte above 0x7F can be.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The Win32 code page a name stands for ("UTF-8", "CP932", "WINDOWS-1252", "SHIFT_JIS"),
// or 0 when it names none this system has.
UINT CodePageNumber(const char* name) {
  if (name == nullptr) return 0;
  const std::string s(name);
  UINT cp = 0;
  if (EqualsIgnoringCase(s, "UTF-8") || EqualsIgnoringCase(s, "UTF8")) {
    cp = CP_UTF8;
  } else if (EqualsIgnoringCase(s, "SHIFT_JIS") || EqualsIgnoringCase(s, "SJIS")) {
    cp = 932;
  } else {
    std::size_t digits = 0;
    if (s.size() > 2 && EqualsIgnoringCase(s.substr(0, 2), "CP")) digits = 2;
    if (s.size() > 8 && EqualsIgnoringCase(s.substr(0, 8), "WINDOWS-")) digits = 8;
    // At most five digits may follow the prefix, so cp stays below 100000 and cannot overflow.
    // "CP932" skips 2 characters and reads 9, 93, 932.
    if (digits == 0 || s.size() - digits > 5) return 0;
    for (std::size_t i = digits; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
      cp = cp * 10 + static_cast<UINT>(s[i] - '0');
    }
  }
  return ::IsValidCodePage(cp) ? cp : 0;
}

class Win32Encoder final : public backend::CharEncoder {
 public:
  explicit Win32Encoder(UINT cp) : cp_(cp) {}
  std::size_t Encode(const char16_t* units, std::size_t count, char (&out)[32]) override {
    BOOL defaulted = FALSE;
    // UTF-8 takes no default character and holds every character there is.
    BOOL* used = cp_ == CP_UTF8 ? nullptr : &defaulted;
    // Without this flag Windows would substitute a lookalike for a character the code page lacks,
    // and defaulted would stay FALSE.
    const DWORD flags = cp_ == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = ::WideCharToMultiByte(cp_, flags, reinterpret_cast<const wchar_t*>(units),
                                        static_cast<int>(count), out, sizeof out, nullptr, used);
    // 0 means the units have no exact form in the code page, or the call failed, as when the
    // result exceeds the 32 bytes of out.
    if (n <= 0 || defaulted) return 0;
    return static_cast<std::size_t>(n);
  }

 private:
  UINT cp_;
};

}  // namespace

namespace backend {

bool DecodeString(const char* code_page, const char* src, std::size_t bytes, std::u16string* out) {
  const UINT cp = CodePageNumber(code_page);
  if (cp == 0) return false;
  // False is kept for an unusable code page; empty input succeeds and leaves *out untouched.
  if (bytes == 0) return true;
  const int length = static_cast<int>(std::min<std::size_t>(bytes, 0x7FFFFFFF));
  // The first call only measures, in UTF-16 units; the second fills a string of exactly that size.
  const int need = ::MultiByteToWideChar(cp, 0, src, length, nullptr, 0);
  if (need <= 0) return true;
  out->assign(static_cast<std::size_t>(need), u'\0');
  ::MultiByteToWideChar(cp, 0, src, length, reinterpret_cast<wchar_t*>(out->data()), need);
  return true;
}

std::unique_ptr<CharEncoder> OpenEncoder(const char* code_page) {
  const UINT cp = CodePageNumber(code_page);
  if (cp == 0) return nullptr;
  return std::make_unique<Win32Encoder>(cp);
}

}  // namespace backend

// A code page of 65001 gives "CP65001", which parses back to CP_UTF8.
std::string HostCodePage() { return "CP" + std::to_string(::GetACP()); }

}  // namespace raruz::platform
