// The code-page decoder and encoder over glibc's iconv, and the host's code page from the
// LC_CTYPE locale.
#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/codepage.h"
#include "platform/codepage_backend.h"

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

class IconvEncoder final : public backend::CharEncoder {
 public:
  explicit IconvEncoder(const char* code_page) : cv_(code_page, kUtf16) {}
  bool ok() const { return cv_.ok(); }
  std::size_t Encode(const char16_t* units, std::size_t count, char (&out)[32]) override {
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
    std::size_t in_left = count * sizeof(char16_t);
    char* o = out;
    std::size_t o_left = sizeof out;
    const std::size_t r = cv_(&in, &in_left, &o, &o_left);
    if (r == static_cast<std::size_t>(-1) || in_left != 0) return 0;
    return static_cast<std::size_t>(o - out);
  }

 private:
  Converter cv_;
};

}  // namespace

namespace backend {

bool DecodeString(const char* code_page, const char* src, std::size_t bytes, std::u16string* out) {
  Converter cv(kUtf16, code_page);
  if (!cv.ok()) return false;
  DecodeAll(cv, src, bytes, *out);
  return true;
}

std::unique_ptr<CharEncoder> OpenEncoder(const char* code_page) {
  auto encoder = std::make_unique<IconvEncoder>(code_page);
  if (!encoder->ok()) return nullptr;
  return encoder;
}

}  // namespace backend

std::string HostCodePage() {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return "UTF-8";
  return nl_langinfo(CODESET);
}

}  // namespace raruz::platform
