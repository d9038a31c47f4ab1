// Row kernels of the zoom. Integer sums are exact in any order, so the 8-bit kernels
// may group taps as they like; the double kernels keep the taps' order for every
// channel, so vector and plain code give the very same bits.
#include "image/resample/scanline.h"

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

constexpr auto kTakeWord = [](std::int16_t v) { return std::int32_t(v); };
constexpr auto kFinishWordSum = [](std::int32_t sum) { return ClampByte((sum + 524288) >> 20); };

void PlainHorizontalWords(const std::int16_t* words, const TapTables<std::int16_t>& taps,
                          std::uint8_t* out) {
  PlainHorizontal<std::int32_t>(words, taps, out, kTakeWord, kFinishWordSum);
}

// Elements i0 .. n - 1: the 32-bit sum >> 8, taken as a 16-bit value.
void PlainVerticalBytes(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                        std::int16_t* words, std::size_t i0, std::size_t n) {
  for (std::size_t i = i0; i < n; ++i) {
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < taps; ++k) sum += w[k] * rows[k][i];
    words[i] = static_cast<std::int16_t>(sum >> 8);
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
                       std::int16_t* words, std::size_t i0, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = i0;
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
    __m128i* out = reinterpret_cast<__m128i*>(words + i);
    _mm_storeu_si128(out, Wrap16(_mm_srai_epi32(a0, 8), _mm_srai_epi32(a1, 8)));
    _mm_storeu_si128(out + 1, Wrap16(_mm_srai_epi32(a2, 8), _mm_srai_epi32(a3, 8)));
  }
  PlainVerticalBytes(rows, w, taps, words, i, n);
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

// Positions p0 .. p1 - 1 of a 16-bit row with kRowPadding readable elements.
__attribute__((target("ssse3"))) void HorizontalWordsSsse3(const std::int16_t* words,
                                                           const TapTables<std::int16_t>& taps,
                                                           std::uint8_t* out, std::int32_t p0,
                                                           std::int32_t p1) {
  const __m128i zero = _mm_setzero_si128();
  for (std::int32_t p = p0; p < p1; ++p) {
    const __m128i sum = TapSumWords(words + std::size_t(taps.first[p]) * kChannels,
                                    taps.weights + std::size_t(p) * taps.stride, taps.count[p]);
    StorePixel(out + std::size_t(p) * kChannels, NarrowEight(sum, zero), p + 1 == taps.positions);
  }
}

// AVX2 forms. Weight tables have a stride that is a multiple of 4 and zeros past each
// table's taps, so a group of 4 (or a pair) read from a table's last taps is whole.
#define RARUZ_AVX2 __attribute__((target("avx2")))
#define RARUZ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Four taps at once for one destination pixel from a byte row: the 16 bytes from the
// first of them in both halves, each half taking one tap pair per channel (lanes B, G,
// R, unused), against the group's laid-out weights. The caller keeps the last load
// inside the row.
RARUZ_AVX2_INLINE __m128i TapSumBytesAvx2(const std::uint8_t* s, const std::int32_t* w,
                                          std::int32_t steps) {
  const __m256i pairs = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                                         6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const auto* wv = reinterpret_cast<const __m256i*>(w);
  __m256i sum = _mm256_setzero_si256();
  for (std::int32_t g = 0; g < steps; ++g) {
    const __m256i v = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + g * 4 * kChannels)));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(v, pairs),
                                                  _mm256_loadu_si256(wv + g)));
  }
  return _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

// Whether the 16-byte loads of TapSumBytesAvx2 for position p stay inside n bytes.
bool GroupLoadsFit(const TapTables<std::int16_t>& taps, std::int32_t p, std::size_t n) {
  const std::size_t lastGroup = std::size_t(taps.first[p]) + ((taps.count[p] - 1) & ~3);
  return lastGroup * kChannels + 16 <= n;
}

RARUZ_AVX2 void HorizontalBytesAvx2(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                                    const WideTaps& wide, std::int16_t* out, std::size_t n) {
  const __m128i round = _mm_set1_epi32(128);
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const std::uint8_t* s = src + std::size_t(taps.first[p]) * kChannels;
    const std::int16_t* w = taps.weights + std::size_t(p) * taps.stride;
    __m128i sum;
    if (wide.fits[p]) {
      sum = TapSumBytesAvx2(s, wide.weights.data() + wide.start[p], wide.steps[p]);
    } else if (PairLoadsFit(taps, p, n)) {
      sum = TapSumBytes(s, w, taps.count[p]);
    } else {  // the row's last bytes: never read past them
      PlainPixel<std::int32_t>(src, taps, p, out, kTakeByte, kFinishByteSum);
      continue;
    }
    const __m128i v = Wrap16(_mm_srai_epi32(_mm_add_epi32(sum, round), 8), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::size_t(p) * kChannels), v);
  }
}

// Whether the 8-word loads of a tap-pair sum over `count` taps from tap `first` stay
// inside a 16-bit row of n elements and its padding.
bool WordLoadsFit(std::size_t first, std::int32_t count, std::size_t n) {
  return (first + ((count - 1) & ~1)) * kChannels + 8 <= n + kRowPadding;
}

// Four destination pixels at once from a 16-bit row (n elements and kRowPadding
// readable after them): pixels 4q and 4q + 1 in the halves of one vector, 4q + 2 and
// 4q + 3 in another, one tap pair per step; a shorter table has zero weights past its
// taps. The four pixels' 12 bytes are written at once.
RARUZ_AVX2 void HorizontalWordsAvx2(const std::int16_t* words, const TapTables<std::int16_t>& taps,
                                    const WideTaps& wide, std::uint8_t* out) {
  const __m256i pairs = _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1,
                                         0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  const __m256i half = _mm256_set1_epi32(524288);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const std::int32_t* first = taps.first;
  const std::size_t quads = wide.steps.size();
  for (std::size_t q = 0; q < quads; ++q) {
    const std::int32_t p = std::int32_t(q) * 4;
    if (!wide.fits[q]) {
      _mm256_zeroupper();
      HorizontalWordsSsse3(words, taps, out, p, p + 4);
      continue;
    }
    const std::int16_t* s0 = words + std::size_t(first[p]) * kChannels;
    const std::int16_t* s1 = words + std::size_t(first[p + 1]) * kChannels;
    const std::int16_t* s2 = words + std::size_t(first[p + 2]) * kChannels;
    const std::int16_t* s3 = words + std::size_t(first[p + 3]) * kChannels;
    const auto* w = reinterpret_cast<const __m256i*>(wide.weights.data() + wide.start[q]);
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    for (std::int32_t j = 0; j < wide.steps[q]; ++j) {
      const std::size_t at = std::size_t(j) * 2 * kChannels;
      auto load = [at](const std::int16_t* x) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at));
      };
      const __m256i va = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s0)), load(s1), 1);
      const __m256i vb = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s2)), load(s3), 1);
      a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_shuffle_epi8(va, pairs),
                                                _mm256_loadu_si256(w + 2 * j)));
      b = _mm256_add_epi32(b, _mm256_madd_epi16(_mm256_shuffle_epi8(vb, pairs),
                                                _mm256_loadu_si256(w + 2 * j + 1)));
    }
    a = _mm256_srai_epi32(_mm256_add_epi32(a, half), 20);
    b = _mm256_srai_epi32(_mm256_add_epi32(b, half), 20);
    const __m256i packed = _mm256_packs_epi32(a, b);  // 4q, 4q+2 | 4q+1, 4q+3
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(packed, packed), order);
    const __m128i pixels = _mm_shuffle_epi8(_mm256_castsi256_si128(bytes), compact);
    std::uint8_t* o = out + std::size_t(p) * kChannels;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), pixels);
    const std::uint32_t tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(pixels, 8)));
    std::memcpy(o + 8, &tail, 4);
  }
  _mm256_zeroupper();  // the rest runs SSE code, which a dirty upper half slows down
  HorizontalWordsSsse3(words, taps, out, std::int32_t(quads) * 4, taps.positions);
}

// (v >> 8) taken as 16-bit values, packed within each half, as Wrap16 does.
RARUZ_AVX2_INLINE __m256i ShiftWrap16(__m256i lo, __m256i hi) {
  lo = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srai_epi32(lo, 8), 16), 16);
  hi = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srai_epi32(hi, 8), 16), 16);
  return _mm256_packs_epi32(lo, hi);
}

// The sums of 32 elements of byte rows times their weights, in four vectors: elements
// 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
struct Sums32 {
  __m256i v[4];
};

RARUZ_AVX2_INLINE void AddRowsAvx2(__m256i r0, __m256i r1, __m256i wp, Sums32& a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_unpacklo_epi8(r0, r1);  // bytes 0-7 and 16-23, row by row
  const __m256i hi = _mm256_unpackhi_epi8(r0, r1);  // bytes 8-15 and 24-31
  a.v[0] = _mm256_add_epi32(a.v[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wp));
  a.v[1] = _mm256_add_epi32(a.v[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wp));
  a.v[2] = _mm256_add_epi32(a.v[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wp));
  a.v[3] = _mm256_add_epi32(a.v[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wp));
}

RARUZ_AVX2_INLINE __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A pair of rows, or one row (r1p null) with a zero partner.
RARUZ_AVX2_INLINE void AddPairAvx2(const std::uint8_t* r0p, const std::uint8_t* r1p, __m256i wp,
                                   Sums32& a) {
  AddRowsAvx2(Load32(r0p), r1p != nullptr ? Load32(r1p) : _mm256_setzero_si256(), wp, a);
}

// The 32 sums >> 8 as 16-bit values, in element order.
RARUZ_AVX2_INLINE void StoreWords32(const Sums32& a, std::int16_t* words) {
  const __m256i x = ShiftWrap16(a.v[0], a.v[1]);  // elements 0-7 | 16-23
  const __m256i y = ShiftWrap16(a.v[2], a.v[3]);  // elements 8-15 | 24-31
  auto* out = reinterpret_cast<__m256i*>(words);
  _mm256_storeu_si256(out, _mm256_permute2x128_si256(x, y, 0x20));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(x, y, 0x31));
}

RARUZ_AVX2_INLINE __m256i PairWeights(const std::int16_t* w, std::int32_t k, std::int32_t taps) {
  return _mm256_broadcastsi128_si256(WeightPair(w[k], k + 1 < taps ? w[k + 1] : 0));
}

// Up to this many taps, every tap of 32 elements is summed in registers, with the tap
// pairs' weights laid out once per row; beyond it the sums of a block of columns stay
// in a small buffer while the rows are read two at a time along it.
constexpr std::int32_t kRegisterTaps = 128;
constexpr std::size_t kColumnBlock = 1024;  // elements; 4 KB of sums
constexpr std::int32_t kPrefetchTaps = 8;
constexpr std::size_t kPrefetchAhead = 512;  // bytes

RARUZ_AVX2 void VerticalBytesAvx2(const std::uint8_t* const* rows, const std::int16_t* w,
                                  std::int32_t taps, std::int16_t* words, std::size_t n) {
  const std::size_t vectors = n & ~std::size_t(31);
  if (taps <= kRegisterTaps) {
    alignas(32) __m256i wp[kRegisterTaps / 2];
    const std::int32_t pairs = taps / 2;  // whole pairs; an odd last tap goes alone
    for (std::int32_t k = 0; k < (taps + 1) / 2; ++k) wp[k] = PairWeights(w, 2 * k, taps);
    for (std::size_t i = 0; i < vectors; i += 32) {
      Sums32 a{};
      // Many rows at once are more streams than the prefetchers follow: with every other
      // step, ask for each row's line a few steps ahead (a hint, kept inside the rows).
      if (taps > kPrefetchTaps && (i & 63) == 0 && i + kPrefetchAhead < n) {
        for (std::int32_t k = 0; k < pairs; ++k) {
          const std::uint8_t* r0 = rows[2 * k] + i;
          const std::uint8_t* r1 = rows[2 * k + 1] + i;
          _mm_prefetch(reinterpret_cast<const char*>(r0 + kPrefetchAhead), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(r1 + kPrefetchAhead), _MM_HINT_T0);
          AddRowsAvx2(Load32(r0), Load32(r1), wp[k], a);
        }
        if (taps & 1) {
          _mm_prefetch(reinterpret_cast<const char*>(rows[taps - 1] + i + kPrefetchAhead),
                       _MM_HINT_T0);
        }
      } else {
        for (std::int32_t k = 0; k < pairs; ++k) {
          AddRowsAvx2(Load32(rows[2 * k] + i), Load32(rows[2 * k + 1] + i), wp[k], a);
        }
      }
      if (taps & 1) AddPairAvx2(rows[taps - 1] + i, nullptr, wp[pairs], a);
      StoreWords32(a, words + i);
    }
  } else {
    alignas(32) Sums32 block[kColumnBlock / 32];
    for (std::size_t b0 = 0; b0 < vectors; b0 += kColumnBlock) {
      const std::size_t count = std::min(kColumnBlock, vectors - b0) / 32;
      for (std::size_t c = 0; c < count; ++c) block[c] = Sums32{};
      for (std::int32_t k = 0; k < taps; k += 2) {
        const __m256i wp = PairWeights(w, k, taps);
        const std::uint8_t* r0 = rows[k] + b0;
        const std::uint8_t* r1 = k + 1 < taps ? rows[k + 1] + b0 : nullptr;
        for (std::size_t c = 0; c < count; ++c) {
          AddPairAvx2(r0 + 32 * c, r1 != nullptr ? r1 + 32 * c : nullptr, wp, block[c]);
        }
      }
      for (std::size_t c = 0; c < count; ++c) StoreWords32(block[c], words + b0 + 32 * c);
    }
  }
  _mm256_zeroupper();
  VerticalBytesSse2(rows, w, taps, words, vectors, n);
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

namespace {

#if RARUZ_SCANLINE_X86
// A tap pair's weights as one 32-bit lane: the first in the low half.
std::int32_t PairOf(const std::int16_t* w, std::int32_t k) {
  return std::int32_t(std::uint32_t(std::uint16_t(w[k])) | (std::uint32_t(std::uint16_t(w[k + 1])) << 16));
}

// Room for `groups` groups and `weights` lanes, so that the layout allocates once.
void Reserve(WideTaps& wide, std::size_t groups, std::size_t weights) {
  wide.weights.reserve(weights);
  wide.start.reserve(groups);
  wide.steps.reserve(groups);
  wide.fits.reserve(groups);
}

// Appends 4 lanes of the pair (k, k + 1) of table w.
void PutPair(std::vector<std::int32_t>& out, const std::int16_t* w, std::int32_t k) {
  out.insert(out.end(), 4, PairOf(w, k));
}
#endif

}  // namespace

WideTaps WideBytesTaps([[maybe_unused]] const TapTables<std::int16_t>& taps,
                       [[maybe_unused]] std::size_t n) {
  WideTaps wide;
#if RARUZ_SCANLINE_X86
  if (!Has(KernelSet::kAvx2)) return wide;
  std::size_t total = 0;
  for (std::int32_t p = 0; p < taps.positions; ++p) total += std::size_t(taps.count[p] + 3) / 4 * 8;
  Reserve(wide, std::size_t(taps.positions), total);
  for (std::int32_t p = 0; p < taps.positions; ++p) {
    const std::int16_t* w = taps.weights + std::size_t(p) * taps.stride;
    const std::int32_t steps = (taps.count[p] + 3) / 4;
    wide.start.push_back(wide.weights.size());
    wide.steps.push_back(steps);
    wide.fits.push_back(GroupLoadsFit(taps, p, n));
    for (std::int32_t g = 0; g < steps; ++g) {  // taps past the table's count are zeros
      PutPair(wide.weights, w, 4 * g);
      PutPair(wide.weights, w, 4 * g + 2);
    }
  }
#endif
  return wide;
}

WideTaps WideWordsTaps([[maybe_unused]] const TapTables<std::int16_t>& taps,
                       [[maybe_unused]] std::size_t n) {
  WideTaps wide;
#if RARUZ_SCANLINE_X86
  if (!Has(KernelSet::kAvx2)) return wide;
  auto widest = [&taps](std::int32_t p) {
    std::int32_t count = 0;
    for (int i = 0; i < 4; ++i) count = std::max(count, taps.count[p + i]);
    return count;
  };
  std::size_t total = 0;
  for (std::int32_t p = 0; p + 4 <= taps.positions; p += 4) total += std::size_t(widest(p) + 1) / 2 * 16;
  Reserve(wide, std::size_t(taps.positions / 4), total);
  for (std::int32_t p = 0; p + 4 <= taps.positions; p += 4) {
    const std::int32_t count = widest(p);
    bool fits = true;
    for (int i = 0; i < 4; ++i) fits = fits && WordLoadsFit(std::size_t(taps.first[p + i]), count, n);
    const std::int32_t steps = (count + 1) / 2;
    wide.start.push_back(wide.weights.size());
    wide.steps.push_back(steps);
    wide.fits.push_back(fits);
    for (std::int32_t j = 0; j < steps; ++j) {
      for (int i = 0; i < 4; ++i) {  // the vectors hold 4q, 4q+1 | 4q+2, 4q+3
        PutPair(wide.weights, taps.weights + std::size_t(p + i) * taps.stride, 2 * j);
      }
    }
  }
#endif
  return wide;
}

void HorizontalBytes(const std::uint8_t* src, const TapTables<std::int16_t>& taps,
                     const WideTaps& wide, std::int16_t* out, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (!wide.fits.empty()) return HorizontalBytesAvx2(src, taps, wide, out, n);
  if (Has(KernelSet::kSsse3)) return HorizontalBytesSsse3(src, taps, out, n);
#endif
  (void)wide;
  (void)n;
  PlainHorizontalBytes(src, taps, out);
}

void HorizontalWords(const std::int16_t* words, const TapTables<std::int16_t>& taps,
                     const WideTaps& wide, std::uint8_t* out, std::size_t n) {
  (void)wide;
  (void)n;
#if RARUZ_SCANLINE_X86
  if (!wide.fits.empty()) return HorizontalWordsAvx2(words, taps, wide, out);
  if (Has(KernelSet::kSsse3)) return HorizontalWordsSsse3(words, taps, out, 0, taps.positions);
#endif
  PlainHorizontalWords(words, taps, out);
}

void VerticalSum(const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t taps,
                 std::int16_t* words, std::size_t n) {
#if RARUZ_SCANLINE_X86
  if (Has(KernelSet::kAvx2)) return VerticalBytesAvx2(rows, w, taps, words, n);
  if (Has(KernelSet::kSse2)) return VerticalBytesSse2(rows, w, taps, words, 0, n);
#endif
  PlainVerticalBytes(rows, w, taps, words, 0, n);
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
