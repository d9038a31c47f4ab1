// The host's code page on POSIX: the LC_CTYPE locale's, converted with iconv.
#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "text/code_page.h"

namespace tpltool {
namespace {

// Converts narrow text between the locale's code page and UTF-8 by running iconv over the whole
// input at once. The two public conversions differ only in the direction they pass to Convert,
// which gives nothing if the pair of encodings is unknown or any input is left over. ToolCodePage
// supplies the name that callers pass back in as `cp`.
std::optional<std::string> Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four bytes per input byte and some spare; if that were too little, iconv would fail
  // and the result would be nothing.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  // The second call, without input, writes whatever closing sequence a stateful encoding needs.
  const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok || src_left != 0) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

std::string ToolCodePage() {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return "UTF-8";
  return nl_langinfo(CODESET);
}

std::optional<std::string> CodePageToUtf8(const std::string& cp, const std::string& bytes) {
  return Convert("UTF-8", cp.c_str(), bytes);
}

std::optional<std::string> Utf8ToCodePage(const std::string& cp, const std::string& utf8) {
  return Convert(cp.c_str(), "UTF-8", utf8);
}

}  // namespace tpltool
