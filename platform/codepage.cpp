// Code-page conversion over glibc's iconv: whole strings to UTF-16, one character at a
// time to narrow text so the output can be cut at a character boundary.
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string_view>

namespace raruz::platform {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;

// An open iconv descriptor, closed on every path out.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // iconv's own call: bytes consumed from *in, written to *out; (size_t)-1 with errno.
  std::size_t operator()(char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
    return iconv(cd_, in, in_left, out, out_left);
  }

 private:
  iconv_t cd_;
};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::size_t Bounded(const char* s, std::size_t n) { return s == nullptr ? 0 : strnlen(s, n); }

std::size_t Bounded(const char16_t* s, std::size_t n) {
  if (s == nullptr) return 0;
  std::size_t k = 0;
  while (k < n && s[k] != 0) ++k;
  return k;
}

// Converts all of `src` to UTF-16, undefined bytes as U+FFFD, then ends the code
// page's shift state.
void DecodeAll(Converter& cv, const char* src, std::size_t bytes, std::u16string& out) {
  char* in = const_cast<char*>(src);
  std::size_t in_left = bytes;
  bool flushing = false;
  char16_t chunk[256];
  while (true) {
    char* o = reinterpret_cast<char*>(chunk);
    std::size_t o_left = sizeof chunk;
    const std::size_t r = flushing ? cv(nullptr, nullptr, &o, &o_left) : cv(&in, &in_left, &o, &o_left);
    const int error = errno;
    out.append(chunk, (sizeof chunk - o_left) / sizeof(char16_t));
    if (error == E2BIG && r == static_cast<std::size_t>(-1)) continue;
    if (flushing) return;
    if (r != static_cast<std::size_t>(-1)) {
      flushing = true;  // all input converted
      continue;
    }
    out.push_back(kReplacement);
    if (error == EINVAL) {
      flushing = true;  // an incomplete character ends the input
      continue;
    }
    ++in;  // EILSEQ: skip the byte that starts no character
    --in_left;
  }
}

// One character (a code point as UTF-16 units) in the narrow code page, into `out`:
// its length in bytes, or 0 when the code page cannot hold it.
std::size_t EncodeOne(Converter& cv, const char16_t* units, std::size_t count, char (&out)[32]) {
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
  std::size_t in_left = count * sizeof(char16_t);
  char* o = out;
  std::size_t o_left = sizeof out;
  const std::size_t r = cv(&in, &in_left, &o, &o_left);
  if (r == static_cast<std::size_t>(-1) || in_left != 0) return 0;
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::string HostCodePage() {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return "UTF-8";
  return nl_langinfo(CODESET);
}

int NarrowToWideIn(const char* code_page, const char* src, std::size_t src_bytes, char16_t* dst,
                   std::size_t dst_units) {
  if (dst == nullptr || dst_units == 0) return 0;
  dst[0] = 0;
  Converter cv(kUtf16, code_page);
  if (!cv.ok()) return -1;
  std::u16string wide;
  DecodeAll(cv, src, Bounded(src, src_bytes), wide);
  std::size_t n = std::min(wide.size(), dst_units - 1);
  // A surrogate pair is one character: never keep its first half alone.
  if (n > 0 && n < wide.size() && IsHighSurrogate(wide[n - 1])) --n;
  std::copy_n(wide.data(), n, dst);
  dst[n] = 0;
  return static_cast<int>(n);
}

int WideToNarrowIn(const char* code_page, const char16_t* src, std::size_t src_units, char* dst,
                   std::size_t dst_bytes) {
  if (dst == nullptr || dst_bytes == 0) return 0;
  dst[0] = 0;
  Converter cv(code_page, kUtf16);
  if (!cv.ok()) return -1;
  const std::size_t length = Bounded(src, src_units);
  std::size_t written = 0;
  char piece[32];
  for (std::size_t k = 0; k < length;) {
    std::size_t count = 1;
    char16_t replacement = kReplacement;
    const char16_t* unit = src + k;
    if (IsHighSurrogate(src[k]) && k + 1 < length && IsLowSurrogate(src[k + 1])) {
      count = 2;
    } else if (IsHighSurrogate(src[k]) || IsLowSurrogate(src[k])) {
      unit = &replacement;  // a lone half of a pair is no character
    }
    k += count;
    std::size_t bytes = EncodeOne(cv, unit, unit == &replacement ? 1 : count, piece);
    if (bytes == 0) {
      piece[0] = '?';
      bytes = 1;
    }
    if (written + bytes > dst_bytes - 1) break;
    std::memcpy(dst + written, piece, bytes);
    written += bytes;
  }
  dst[written] = 0;
  return static_cast<int>(written);
}

int NarrowToWide(const char* src, std::size_t src_bytes, char16_t* dst, std::size_t dst_units) {
  return NarrowToWideIn(HostCodePage().c_str(), src, src_bytes, dst, dst_units);
}

int WideToNarrow(const char16_t* src, std::size_t src_units, char* dst, std::size_t dst_bytes) {
  return WideToNarrowIn(HostCodePage().c_str(), src, src_units, dst, dst_bytes);
}

}  // namespace raruz::platform
