// The per-row arithmetic of the zoom, on interleaved rows of three channels: the
// horizontal filter of one row through its weight tables, the vertical sum of several
// rows, and the narrowing of accumulators back to pixels, with the exact shifts and
// rounding of the 8-bit passes and the plain double sums of the float passes.
//
// 8-bit, horizontal first: source bytes -> (sum w*b + 128) >> 8 as 16-bit -> vertical sum
//   of w * value in 32 bits -> (sum + 2^19) >> 20 clamped to 0..255.
// 8-bit, vertical first: vertical sum of w * byte in 32 bits -> per channel (accumulator
//   >> 8, taken as 16-bit) -> (sum w * value + 2^19) >> 20 clamped to 0..255.
// Both give value * 2^14 * 2^14 / 2^28, so a uniform row stays uniform.
// Double sums start from 0.0 and add the taps in source order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raruz::image {

// Weight tables of one axis as the kernels read them: taps first[p] .. + count[p] - 1,
// weights at p x stride.
template <class Weight>
struct TapTables {
  const std::int32_t* first;
  const std::int32_t* count;
  const Weight* weights;
  std::int32_t stride;
  std::int32_t positions;  // destination pixels to produce
};

// Elements past the end of a row of our own (16-bit rows, scratch) that the kernels
// may read (never use) or write. Rows of the caller's pixels get none: the kernels read
// only their bytes.
inline constexpr std::size_t kRowPadding = 8;

// The kernel forms, each set including the ones before it: plain code, SSE2 (the
// vertical sums), SSSE3 (the horizontal filters), AVX2.
enum class KernelSet { kPlain, kSse2, kSsse3, kAvx2 };

// The best set this build and this processor can run (chosen at run time).
KernelSet SupportedKernels();

// Caps the run-time choice at `most` (by default every form the processor has). Tests
// run each set, so the forms that other processors take are checked here too.
void LimitKernels(KernelSet most);

// One byte row of n bytes (3 channels a pixel; nothing past it is read) -> 16-bit row
// of `positions` pixels (with kRowPadding writable elements after it).
void HorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                     std::int16_t* out, std::size_t n);
// 32-bit accumulator row of n elements (3 a pixel) -> byte row, vertical-first
// narrowing; `words` is scratch of n + kRowPadding elements.
void HorizontalAccumulators(const std::int32_t* acc, const TapTables<std::int16_t>& taps,
                            std::uint8_t* out, std::int16_t* words, std::size_t n);
// acc[i] = sum over k < taps of w[k] * rows[k][i], for i < n.
void VerticalSum(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::int32_t* acc, std::size_t n);
// Horizontal first: the same sum of 16-bit rows, narrowed to bytes.
void VerticalSum(const std::int16_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::uint8_t* out, std::size_t n);

// Float pictures: rows of doubles (3 a pixel), written back as floats.
void HorizontalFloats(const float* src, const TapTables<double>& taps, double* out);
void HorizontalDoubles(const double* src, const TapTables<double>& taps, float* out);
void VerticalSum(const float* const* rows, const double* w, std::int32_t taps, double* acc,
                 std::size_t n);
void VerticalSum(const double* const* rows, const double* w, std::int32_t taps, float* out,
                 std::size_t n);

}  // namespace raruz::image
