// Strict UTF-8 decoding and UTF-16 pairing; every other form is refused, never guessed.
#include "text/unicode.h"

namespace tpltool {
namespace {

// Converts between UTF-8, code points and UTF-16. Input is checked where it is decoded: DecodeUtf8
// and Utf16ToUtf8 give nothing at the first malformed sequence, never a partial result. AppendUtf8
// and ToUtf16 do the encoding and check nothing, so they must be given valid code points.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra;
    char32_t min;  // the least code point of this length: anything less is overlong
    if (lead < 0x80) extra = 0, min = 0;
    else if (lead >= 0xC2 && lead <= 0xDF) extra = 1, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) extra = 2, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, min = 0x10000;
    else return std::nullopt;  // a continuation byte, C0/C1 (always overlong) or F5..FF
    // The bytes left include the lead, so there must be more of them than `extra`; this keeps the
    // loop below inside the text.
    if (utf8.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    // The mask leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    char32_t cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // The lead alone does not settle these: E0 80 80 is overlong, ED A0 80 is a surrogate and F4
    // 90 80 80 lies above the limit.
    if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// A surrogate passed in would be written as three bytes that DecodeUtf8 refuses.
void AppendUtf8(std::string& out, char32_t c) {
  const auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F)), put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;  // a low half with no high half
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // increment steps over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string ToUtf16(std::u32string_view code_points) {
  std::u16string out;
  for (char32_t c : code_points) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // What is left fits in 20 bits, ten for each half: 0x1F600 leaves 0xF600, which gives D83D
      // and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

}  // namespace tpltool
