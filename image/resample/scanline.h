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
#include <vector>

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

// The horizontal tables laid out once per zoom for the AVX2 kernels, which read them on
// every row: each tap pair's weights repeated across a pixel's lanes. Empty (no groups)
// when those kernels are not in use, and the narrower forms run.
struct WideTaps {
  std::vector<std::int32_t> weights;  // pairs of 16-bit weights, 8 to a vector
  std::vector<std::size_t> start;     // per group: its first vector's first element
  std::vector<std::int32_t> steps;    // per group: the kernel's steps
  std::vector<std::uint8_t> fits;     // per group: its loads stay inside the row
};

// For HorizontalBytes over rows of n bytes: one group per position, a step of 4 taps.
WideTaps WideBytesTaps(const TapTables<std::int16_t>& taps, std::size_t n);
// For HorizontalWords over rows of n elements: a group of 4 positions, a step of 2 taps.
WideTaps WideWordsTaps(const TapTables<std::int16_t>& taps, std::size_t n);

// One byte row of n bytes (3 channels a pixel; nothing past it is read) -> 16-bit row
// of `positions` pixels (with kRowPadding writable elements after it).
void HorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                     const WideTaps& wide, std::int16_t* out, std::size_t n);
// Vertical first: a 16-bit row of n elements (3 a pixel, kRowPadding readable elements
// after it) -> byte row, (sum w * value + 2^19) >> 20 clamped to 0..255.
void HorizontalWords(const std::int16_t* words, const TapTables<std::int16_t>& taps,
                     const WideTaps& wide, std::uint8_t* out, std::size_t n);
// Vertical first: words[i] = (sum over k < taps of w[k] * rows[k][i]) >> 8, taken as a
// 16-bit value, for i < n.
void VerticalSum(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::int16_t* words, std::size_t n);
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
