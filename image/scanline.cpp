// Row kernels of the zoom. Integer sums are exact in any order, so the 8-bit kernels
// may group taps as they like; the double kernels keep the taps' order for every
// channel, so vector and plain code give the very same bits.
#include "image/scanline.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// SSE2 is the base of the vector forms: x86-64 always has it, an i386 build only when
// compiled for it; the later sets are chosen at run time.
#if defined(__SSE2__)
#include <immintrin.h>
#define RARUZ_SCANLINE_X86 1
#endif

namespace raruz::image {
namespace {

constexpr int kChannels = 3;

std::uint8_t ClampByte(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

// Plain forms: the whole kernel on machines without the vector forms, and the tails.
// One horizontal pass: per destination pixel and channel, the sum from zero of
// weight x take(sample) over the taps in order, then finish(sum).
template <class Sum, class Weight, class Sample, class Out, class Take, class Finish>
void PlainPixel(const Sample* src, const TapTables<Weight>& taps, std::int32_t p, Out* out,
                Take take, Finish finish) {
  const Sample* s = src + std::size_t(taps.first[p]) * kChannels;
  const Weight* w = taps.weights + std::size_t(p) * taps.stride;
  Sum sum[kChannels] = {};
  for (std::int32_t k = 0; k < taps.count[p]; ++k) {
    for (int c = 0; c < kChannels; ++c) sum[c] += w[k] * take(s[k * kChannels + c]);
  }
  for (int c = 0; c < kChannels; ++c) out[std::size_t(p) * kChannels + c] = finish(sum[c]);
}

template <class Sum, class Weight, class Sample, class Out, class Take, class Finish>
void PlainHorizontal(const Sample* src, const TapTables<Weight>& taps, Out* out, Take take,
                     Finish finish) {
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    PlainPixel<Sum>(src, taps, p, out, take, finish);
  }
}

constexpr auto kTakeByte = [](std::uint8_t b) { return std::int32_t(b); };
constexpr auto kFinishByteSum = [](std::int32_t sum) {
  return static_cast<std::int16_t>((sum + 128) >> 8);
};

void PlainHorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                          std::int16_t* out) {
  PlainHorizontal<std::int32_t>(src, taps, out, kTakeByte, kFinishByteSum);
}

void PlainHorizontalAccumulators(const std::int32_t* acc, const TapTables<std::int16_t>& taps,
                                 std::uint8_t* out) {
  PlainHorizontal<std::int32_t>(
      acc, taps, out, [](std::int32_t a) { return std::int32_t(static_cast<std::int16_t>(a >> 8)); },
      [](std::int32_t sum) { return ClampByte((sum + 524288) >> 20); });
}

// Elements i0 .. n - 1.
void PlainVerticalBytes(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                        std::int32_t* acc, std::size_t i0, std::size_t n) {
  for (std::size_t i = i0; i < n; ++i) {
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * rows[k][i];
    acc[i] = sum;
  }
}

void PlainVerticalShorts(const std::int16_t* const* rows, const std::int16_t* w,
                         std::int32_t taps, std::uint8_t* out, std::size_t i0, std::size_t n) {
  for (std::size_t i = i0; i < n; ++i) {
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * rows[k][i];
    out[i] = ClampByte((sum + 524288) >> 20);
  }
}

template <class Sample, class Out>
void HorizontalDouble(const Sample* src, const TapTables<double>& taps, Out* out) {
  PlainHorizontal<double>(
      src, taps, out, [](Sample v) { return static_cast<double>(v); },
      [](double sum) { return static_cast<Out>(sum); });
}

template <class Sample, class Out>
void PlainVerticalDouble(const Sample* const* rows, const double* w, std::int32_t taps, Out* out,
                         std::size_t i0, std::size_t n) {
  for (std::size_t i = i0; i < n; ++i) {
    double sum = 0.0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * static_cast<double>(rows[k][i]);
    out[i] = static_cast<Out>(sum);
  }
}

#if RARUZ_SCANLINE_X86

// Two 16-bit weights side by side in every 32-bit lane, for pmaddwd over tap pairs.
__m128i WeightPair(std::int16_t a, std::int16_t b) {
  return _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(a) |
                                                  (std::uint32_t(static_cast<std::uint16_t>(b)) << 16)));
}

// The low 16 bits of each 32-bit lane as a signed value, packed: a value "taken as a
// 16-bit value", wrapping where a saturating pack would not.
__m128i Wrap16(__m128i lo, __m128i hi) {
  lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
  hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
  return _mm_packs_epi32(lo, hi);
}

// (v + 2^19) >> 20 for eight lanes, clamped to bytes by the saturating packs.
__m128i NarrowEight(__m128i lo, __m128i hi) {
  const __m128i half = _mm_set1_epi32(524288);
  lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 20);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 20);
  const __m128i words = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(words, words);
}

void VerticalBytesSse2(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                       std::int32_t* acc, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::int32_t k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m128i wp = WeightPair(w[k], pair ? w[k + 1] : 0);
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i r1 =
          pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : zero;
      const __m128i lo = _mm_unpacklo_epi8(r0, r1);  // row k and k + 1 byte by byte
      const __m128i hi = _mm_unpackhi_epi8(r0, r1);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
    }
    __m128i* out = reinterpret_cast<__m128i*>(acc + i);
    _mm_storeu_si128(out, a0);
    _mm_storeu_si128(out + 1, a1);
    _mm_storeu_si128(out + 2, a2);
    _mm_storeu_si128(out + 3, a3);
  }
  PlainVerticalBytes(rows, w, taps, acc, i, n);
}

void VerticalShortsSse2(const std::int16_t* const* rows, const std::int16_t* w,
                        std::int32_t taps, std::uint8_t* out, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::int32_t k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m128i wp = WeightPair(w[k], pair ? w[k + 1] : 0);
      const auto* p0 = reinterpret_cast<const __m128i*>(rows[k] + i);
      const auto* p1 = reinterpret_cast<const __m128i*>(rows[pair ? k + 1 : k] + i);
      const __m128i r0 = _mm_loadu_si128(p0), s0 = _mm_loadu_si128(p0 + 1);
      const __m128i r1 = _mm_loadu_si128(p1), s1 = _mm_loadu_si128(p1 + 1);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(s0, s1), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(s0, s1), wp));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), NarrowEight(a0, a1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i + 8), NarrowEight(a2, a3));
  }
  PlainVerticalShorts(rows, w, taps, out, i, n);
}

// Sums of tap pairs for one destination pixel from a 3-channel row of 16-bit values
// (`words`) or bytes: lanes B, G, R and one unused. The shuffle puts the two taps of
// each channel side by side. Each load takes 8 bytes or 8 words from the first tap of
// a pair: the callers keep that inside the row (or its padded scratch copy).
__attribute__((target("ssse3"))) __m128i TapSumWords(const std::int16_t* s, const std::int16_t* w,
                                                     std::int32_t count) {
  const __m128i pairs = _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  __m128i sum = _mm_setzero_si128();
  for (std::int32_t k = 0; k < count; k += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * kChannels));
    const __m128i wp = WeightPair(w[k], k + 1 < count ? w[k + 1] : 0);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(v, pairs), wp));
  }
  return sum;
}

__attribute__((target("ssse3"))) __m128i TapSumBytes(const std::uint8_t* s, const std::int16_t* w,
                                                     std::int32_t count) {
  const __m128i pairs = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  __m128i sum = _mm_setzero_si128();
  for (std::int32_t k = 0; k < count; k += 2) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k * kChannels));
    const __m128i wp = WeightPair(w[k], k + 1 < count ? w[k + 1] : 0);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(v, pairs), wp));
  }
  return sum;
}

// Writes the first three bytes of `v`; four when a later pixel overwrites the fourth.
void StorePixel(std::uint8_t* out, __m128i v, bool last) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  if (last) {
    out[0] = std::uint8_t(bytes);
    out[1] = std::uint8_t(bytes >> 8);
    out[2] = std::uint8_t(bytes >> 16);
  } else {
    std::memcpy(out, &bytes, 4);
  }
}

// Whether the 8-byte loads of TapSumBytes for position p stay inside a byte row of n
// bytes: the last one starts at the last tap pair.
bool PairLoadsFit(const TapTables<std::int16_t>& taps, std::int32_t p, std::size_t n) {
  const std::size_t lastPair = std::size_t(taps.first[p]) + ((taps.count[p] - 1) & ~1);
  return lastPair * kChannels + 8 <= n;
}

__attribute__((target("ssse3"))) void HorizontalBytesSsse3(const std::uint8_t* src,
                                                           const TapTables<std::int16_t>& taps,
                                                           std::int16_t* out, std::size_t n) {
  const __m128i round = _mm_set1_epi32(128);
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    if (!PairLoadsFit(taps, p, n)) {  // the row's last bytes: never read past them
      PlainPixel<std::int32_t>(src, taps, p, out, kTakeByte, kFinishByteSum);
      continue;
    }
    const __m128i sum = TapSumBytes(src + std::size_t(taps.first[p]) * kChannels,
                                    taps.weights + std::size_t(p) * taps.stride, taps.count[p]);
    const __m128i v = Wrap16(_mm_srai_epi32(_mm_add_epi32(sum, round), 8), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::size_t(p) * kChannels), v);
  }
}

__attribute__((target("ssse3"))) void HorizontalAccumulatorsSsse3(
    const std::int32_t* acc, const TapTables<std::int16_t>& taps, std::uint8_t* out,
    std::int16_t* words, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i),
                     Wrap16(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8)));
  }
  for (; i < n; ++i) words[i] = static_cast<std::int16_t>(acc[i] >> 8);
  const __m128i zero = _mm_setzero_si128();
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const __m128i sum = TapSumWords(words + std::size_t(taps.first[p]) * kChannels,
                                    taps.weights + std::size_t(p) * taps.stride, taps.count[p]);
    StorePixel(out + std::size_t(p) * kChannels, NarrowEight(sum, zero), p + 1 == taps.positions);
  }
}

template <class Sample>
__m128d LoadTwo(const Sample* s);
template <>
__m128d LoadTwo(const float* s) {
  return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(s))));
}
template <>
__m128d LoadTwo(const double* s) {
  return _mm_loadu_pd(s);
}

template <class Out>
void StoreTwo(Out* out, __m128d v);
template <>
void StoreTwo(double* out, __m128d v) {
  _mm_storeu_pd(out, v);
}
template <>
void StoreTwo(float* out, __m128d v) {
  _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(_mm_cvtpd_ps(v)));
}

// Every lane adds its taps in order from 0.0, as the plain form does.
template <class Sample, class Out>
void VerticalDoubleSse2(const Sample* const* rows, const double* w, std::int32_t taps, Out* out,
                        std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd();
    for (std::int32_t k = 0; k < taps; ++k) {
      const __m128d wk = _mm_set1_pd(w[k]);
      a0 = _mm_add_pd(a0, _mm_mul_pd(wk, LoadTwo(rows[k] + i)));
      a1 = _mm_add_pd(a1, _mm_mul_pd(wk, LoadTwo(rows[k] + i + 2)));
    }
    StoreTwo(out + i, a0);
    StoreTwo(out + i + 2, a1);
  }
  PlainVerticalDouble(rows, w, taps, out, i, n);
}

#endif  // RARUZ_SCANLINE_X86

std::atomic<int> g_kernelLimit{int(KernelSet::kAvx2)};

KernelSet Detect() {
#if RARUZ_SCANLINE_X86
  if (__builtin_cpu_supports("avx2")) return KernelSet::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return KernelSet::kSsse3;
  return KernelSet::kSse2;
#else
  return KernelSet::kPlain;
#endif
}

// The set the kernels use now.
KernelSet Active() {
  static const KernelSet supported = Detect();
  return KernelSet(std::min(int(supported), g_kernelLimit.load(std::memory_order_relaxed)));
}

[[maybe_unused]] bool Has(KernelSet set) { return int(Active()) >= int(set); }

}  // namespace

KernelSet SupportedKernels() { return Detect(); }

void LimitKernels(KernelSet most) { g_kernelLimit.store(int(most), std::memory_order_relaxed); }

void HorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                     std::int16_t* out, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSsse3)) return HorizontalBytesSsse3(src, taps, out, n);
#endif
  (void)n;
  PlainHorizontalBytes(src, taps, out);
}

void HorizontalAccumulators(const std::int32_t* acc, const TapTables<std::int16_t>& taps,
                            std::uint8_t* out, std::int16_t* words, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSsse3)) return HorizontalAccumulatorsSsse3(acc, taps, out, words, n);
#endif
  (void)words;
  (void)n;
  PlainHorizontalAccumulators(acc, taps, out);
}

void VerticalSum(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::int32_t* acc, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSse2)) return VerticalBytesSse2(rows, w, taps, acc, n);
#endif
  PlainVerticalBytes(rows, w, taps, acc, 0, n);
}

void VerticalSum(const std::int16_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::uint8_t* out, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSse2)) return VerticalShortsSse2(rows, w, taps, out, n);
#endif
  PlainVerticalShorts(rows, w, taps, out, 0, n);
}

void HorizontalFloats(const float* src, const TapTables<double>& taps, double* out) {
  HorizontalDouble(src, taps, out);
}

void HorizontalDoubles(const double* src, const TapTables<double>& taps, float* out) {
  HorizontalDouble(src, taps, out);
}

void VerticalSum(const float* const* rows, const double* w, std::int32_t taps, double* acc,
                 std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSse2)) return VerticalDoubleSse2(rows, w, taps, acc, n);
#endif
  PlainVerticalDouble(rows, w, taps, acc, 0, n);
}

void VerticalSum(const double* const* rows, const double* w, std::int32_t taps, float* out,
                 std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kSse2)) return VerticalDoubleSse2(rows, w, taps, out, n);
#endif
  PlainVerticalDouble(rows, w, taps, out, 0, n);
}

}  // namespace raruz::image
