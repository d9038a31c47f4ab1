// The code-page conversions over the backend's decoder and encoder: the bounds of the
// input, the cut at the last whole character and the NUL ending are the same everywhere.
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage_backend.h"

namespace raruz::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::size_t Bounded(const char* s, std::size_t n) {
  if (s == nullptr) return 0;
  const void* nul = std::memchr(s, 0, n);
  return nul == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(nul) - s);
}

std::size_t Bounded(const char16_t* s, std::size_t n) {
  if (s == nullptr) return 0;
  std::size_t k = 0;
  while (k < n && s[k] != 0) ++k;
  return k;
}

}  // namespace

int NarrowToWideIn(const char* code_page, const char* src, std::size_t src_bytes, char16_t* dst,
                   std::size_t dst_units) {
  if (dst == nullptr || dst_units == 0) return 0;
  dst[0] = 0;
  std::u16string wide;
  if (!backend::DecodeString(code_page, src, Bounded(src, src_bytes), &wide)) return -1;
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
  const std::unique_ptr<backend::CharEncoder> encoder = backend::OpenEncoder(code_page);
  if (!encoder) return -1;
  const std::size_t length = Bounded(src, src_units);
  std::size_t written = 0;
  char piece[32];
  for (std::size_t k = 0; k < length;) {
    std::size_t count = 1;
    const char16_t* unit = src + k;
    if (IsHighSurrogate(src[k]) && k + 1 < length && IsLowSurrogate(src[k + 1])) {
      count = 2;
    } else if (IsHighSurrogate(src[k]) || IsLowSurrogate(src[k])) {
      unit = &kReplacement;  // a lone half of a pair is no character
    }
    k += count;
    std::size_t bytes = encoder->Encode(unit, count, piece);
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
