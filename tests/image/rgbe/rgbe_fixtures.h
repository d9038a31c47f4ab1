// Small RGBE pictures built byte by byte, and a sink that collects the decoder's report
// lines for the tests that check them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/rgbe/rgbe.h"

namespace rgbe_test {

using Bytes = std::vector<std::uint8_t>;

// The usual header of a top-down picture of width x height.
inline std::string Header(std::int32_t width, std::int32_t height) {
  return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
         std::to_string(width) + "\n";
}

inline Bytes Picture(const std::string& header, std::initializer_list<Bytes> parts) {
  Bytes out(header.begin(), header.end());
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The four-byte head of a run-length scanline of `width`.
inline Bytes ScanlineHead(std::int32_t width) {
  return {2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF)};
}

// One component row of `width` copies of `value`, as runs of at most 127.
inline Bytes RunRow(std::int32_t width, std::uint8_t value) {
  Bytes out;
  for (std::int32_t left = width; left > 0; left -= 127) {
    const std::int32_t n = left < 127 ? left : 127;
    out.push_back(static_cast<std::uint8_t>(128 + n));
    out.push_back(value);
  }
  return out;
}

// A run-length scanline in which every pixel is (r, g, b, e).
inline Bytes UniformScanline(std::int32_t width, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::uint8_t e) {
  Bytes out = ScanlineHead(width);
  for (std::uint8_t v : {r, g, b, e}) {
    const Bytes row = RunRow(width, v);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

inline Bytes Repeat(const Bytes& part, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Collects report lines while it lives; the standard-error sink comes back after it.
class ReportCollector {
 public:
  ReportCollector() { KVRgbeSetReportSink(&Collect, this); }
  ~ReportCollector() { KVRgbeReportToStderr(); }
  ReportCollector(const ReportCollector&) = delete;
  ReportCollector& operator=(const ReportCollector&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void Collect(const char* line, void* user) {
    static_cast<ReportCollector*>(user)->lines_.emplace_back(line);
  }
  std::vector<std::string> lines_;
};

}  // namespace rgbe_test
