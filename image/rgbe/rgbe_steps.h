// The steps of the RGBE decoder, internal to the library: the header parser, the
// scanline and flat pixel readers, the exponent rule and the report lines they send.
// Each step returns 0 on success and -1 on failure, after sending its report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/rgbe/rgbe_memstream.h"

// What the header says; only the size is used, the rest is read and dropped.
struct KVRgbeHeader {
  std::int32_t flags;       // KV_RGBE_HAS_*
  char programType[16];     // text after "#?", at most 15 characters
  float gamma;              // 1.0 when absent
  float exposure;           // 1.0 when absent
};
static_assert(offsetof(KVRgbeHeader, programType) == 4);
static_assert(offsetof(KVRgbeHeader, gamma) == 20);
static_assert(offsetof(KVRgbeHeader, exposure) == 24);
static_assert(sizeof(KVRgbeHeader) == 28);

inline constexpr std::int32_t KV_RGBE_HAS_PROGRAMTYPE = 1;
inline constexpr std::int32_t KV_RGBE_HAS_GAMMA = 2;
inline constexpr std::int32_t KV_RGBE_HAS_EXPOSURE = 4;

// Widths that may be run-length encoded; others are always flat.
inline constexpr std::int32_t kRgbeMinRleWidth = 8;
inline constexpr std::int32_t kRgbeMaxRleWidth = 32767;

// Reads the header up to and including the size line "-Y <height> +X <width>".
int KVRgbeParseHeader(KV::imemorystream& stream, KVRgbeHeader* header, std::int32_t* width,
                      std::int32_t* height);
// Reads width x height pixels, run-length or flat, into width x height float triples.
int KVRgbeReadScanlines(KV::imemorystream& stream, float* pixels, std::int32_t width,
                        std::int32_t height);
// Reads `count` flat pixels of four bytes into `count` float triples.
int KVRgbeReadFlat(KV::imemorystream& stream, float* pixels, std::int64_t count);

// Red, green and blue of one pixel: mantissa x 2^(exponent - 136), all 0 for exponent 0.
void KVRgbeToFloat(const std::uint8_t rgbe[4], float* rgb);

// The fewest bytes in which width x height pixels can be stored (each scanline as
// tightly run-length encoded as its width allows), so that a header cannot make the
// decoder allocate a picture its data could never fill.
std::int64_t KVRgbeMinimumDataSize(std::int32_t width, std::int32_t height);

// Report lines. The read error is the system's report for `error` (an errno value)
// after the prefix "RGBE read error".
void KVRgbeReportReadError(int error);
void KVRgbeReportFormatError(const char* what);  // "RGBE bad file format: %s\n"
void KVRgbeReportError(const char* what);        // "RGBE error: %s\n"
