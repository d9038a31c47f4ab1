// Row kernels of the zoom. Integer sums are exact in any order, so the 8-bit kernels
// may group taps as they like; the double kernels keep the taps' order for every
// channel, so vector and plain code give the very same bits.
#include "image/scanline.h"

#include <algorithm>

namespace raruz::image {
namespace {

constexpr int kChannels = 3;

std::uint8_t ClampByte(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

}  // namespace

void HorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                     std::int16_t* out) {
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const std::uint8_t* s = src + std::size_t(taps.first[p]) * kChannels;
    const std::int16_t* w = taps.weights + std::size_t(p) * taps.stride;
    std::int32_t sum[kChannels] = {0, 0, 0};
    for (std::int32_t k = 0; k < taps.count[p]; ++k) {
      for (int c = 0; c < kChannels; ++c) sum[c] += w[k] * s[k * kChannels + c];
    }
    for (int c = 0; c < kChannels; ++c) {
      out[p * kChannels + c] = static_cast<std::int16_t>((sum[c] + 128) >> 8);
    }
  }
}

void HorizontalAccumulators(const std::int32_t* acc, const TapTables<std::int16_t>& taps,
                            std::uint8_t* out) {
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const std::int32_t* a = acc + std::size_t(taps.first[p]) * kChannels;
    const std::int16_t* w = taps.weights + std::size_t(p) * taps.stride;
    std::int32_t sum[kChannels] = {0, 0, 0};
    for (std::int32_t k = 0; k < taps.count[p]; ++k) {
      for (int c = 0; c < kChannels; ++c) {
        sum[c] += w[k] * static_cast<std::int16_t>(a[k * kChannels + c] >> 8);
      }
    }
    for (int c = 0; c < kChannels; ++c) out[p * kChannels + c] = ClampByte((sum[c] + 524288) >> 20);
  }
}

template <class Sample>
static void VerticalSumInt(const Sample* const* rows, const std::int16_t* w, std::int32_t taps,
                           std::int32_t* acc, std::size_t n) {
  std::fill(acc, acc + n, 0);
  for (std::int32_t k = 0; k < taps; ++k) {
    const Sample* r = rows[k];
    const std::int32_t wk = w[k];
    for (std::size_t i = 0; i < n; ++i) acc[i] += wk * r[i];
  }
}

void VerticalSum(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::int32_t* acc, std::size_t n) {
  VerticalSumInt(rows, w, taps, acc, n);
}

void VerticalSum(const std::int16_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * rows[k][i];
    out[i] = ClampByte((sum + 524288) >> 20);
  }
}

template <class Sample, class Out>
static void HorizontalDouble(const Sample* src, const TapTables<double>& taps, Out* out) {
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const Sample* s = src + std::size_t(taps.first[p]) * kChannels;
    const double* w = taps.weights + std::size_t(p) * taps.stride;
    double sum[kChannels] = {0.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < taps.count[p]; ++k) {
      for (int c = 0; c < kChannels; ++c) sum[c] += w[k] * static_cast<double>(s[k * kChannels + c]);
    }
    for (int c = 0; c < kChannels; ++c) out[p * kChannels + c] = static_cast<Out>(sum[c]);
  }
}

void HorizontalFloats(const float* src, const TapTables<double>& taps, double* out) {
  HorizontalDouble(src, taps, out);
}

void HorizontalDoubles(const double* src, const TapTables<double>& taps, float* out) {
  HorizontalDouble(src, taps, out);
}

template <class Sample, class Out>
static void VerticalSumDouble(const Sample* const* rows, const double* w, std::int32_t taps,
                              Out* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * static_cast<double>(rows[k][i]);
    out[i] = static_cast<Out>(sum);
  }
}

void VerticalSum(const float* const* rows, const double* w, std::int32_t taps, double* acc,
                 std::size_t n) {
  VerticalSumDouble(rows, w, taps, acc, n);
}

void VerticalSum(const double* const* rows, const double* w, std::int32_t taps, float* out,
                 std::size_t n) {
  VerticalSumDouble(rows, w, taps, out, n);
}

}  // namespace raruz::image
