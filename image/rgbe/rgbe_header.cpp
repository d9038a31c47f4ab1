// The text header of an RGBE picture: the program type, the format line that must come
// before the first empty line, and the size line, which only the top-down, left-to-right
// orientation "-Y <height> +X <width>" matches.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "image/rgbe/rgbe_steps.h"

namespace {

constexpr std::size_t kLineBuffer = 128;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// One header line without its line feed. Running out of data, or a line of 128
// characters or more, is a read error.
bool ReadLine(KV::imemorystream& stream, char (&line)[kLineBuffer]) {
  stream.getline(line, kLineBuffer);
  if (!stream.fail()) return true;
  KVRgbeReportReadError(stream.eof() ? ENODATA : EMSGSIZE);
  return false;
}

// A decimal integer as "%d" reads it: leading white space, an optional sign, digits.
// Values beyond 32 bits saturate, so that an absurd size fails as too large instead of
// wrapping into a plausible one.
const char* ScanInt(const char* p, std::int32_t* value) {
  p = SkipSpace(p);
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return nullptr;
  std::int64_t v = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v < kLimit) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
  *value = static_cast<std::int32_t>(v);
  return p;
}

// Matches `line` against "-Y %d +X %d", where a blank in the pattern stands for any
// white space, none included.
bool ParseSizeLine(const char* line, std::int32_t* height, std::int32_t* width) {
  if (line[0] != '-' || line[1] != 'Y') return false;
  const char* p = ScanInt(SkipSpace(line + 2), height);
  if (!p) return false;
  p = SkipSpace(p);
  if (p[0] != '+' || p[1] != 'X') return false;
  return ScanInt(SkipSpace(p + 2), width) != nullptr;
}

// Matches `line` against "<key>%g".
bool ParseFloatSetting(const char* line, const char* key, float* value) {
  const std::size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0) return false;
  const char* p = SkipSpace(line + n);
  if (*p == '+') ++p;
  const auto [end, ec] = std::from_chars(p, p + std::strlen(p), *value);
  return ec == std::errc() && end != p;
}

}  // namespace

int KVRgbeParseHeader(KV::imemorystream& stream, KVRgbeHeader* header, std::int32_t* width,
                      std::int32_t* height) {
  header->flags = 0;
  header->programType[0] = '\0';
  header->gamma = 1.0f;
  header->exposure = 1.0f;

  char line[kLineBuffer];
  if (!ReadLine(stream, line)) return -1;
  if (line[0] == '#' && line[1] == '?') {
    header->flags |= KV_RGBE_HAS_PROGRAMTYPE;
    std::size_t n = 0;
    for (const char* p = line + 2; n < sizeof header->programType - 1 && *p && !IsSpace(*p); ++p) {
      header->programType[n++] = *p;
    }
    header->programType[n] = '\0';
    if (!ReadLine(stream, line)) return -1;
  }

  while (std::strcmp(line, "FORMAT=32-bit_rle_rgbe") != 0) {
    if (line[0] == '\0') {
      KVRgbeReportFormatError("no FORMAT specifier found");
      return -1;
    }
    float value = 0.0f;
    if (ParseFloatSetting(line, "GAMMA=", &value)) {
      header->gamma = value;
      header->flags |= KV_RGBE_HAS_GAMMA;
    } else if (ParseFloatSetting(line, "EXPOSURE=", &value)) {
      header->exposure = value;
      header->flags |= KV_RGBE_HAS_EXPOSURE;
    }
    if (!ReadLine(stream, line)) return -1;
  }

  do {
    if (!ReadLine(stream, line)) return -1;
  } while (!ParseSizeLine(line, height, width));
  return 0;
}
