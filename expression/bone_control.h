// The rules every read copy of an expression template follows: which deform entries
// may be read, and when a bone-control entry has to be added.
#pragma once

#include <algorithm>
#include <cstdint>

#include "expression/expression_records.h"

namespace raruz::expression {

// Entries of a deform array that may be read: a count above the array's length comes
// from a corrupt blob or caller and must not lead a read past the array.
inline std::uint16_t DeformInUse(std::uint16_t count) { return std::min(count, kMaxDeform); }

namespace detail {
using DeformVector = std::uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(DeformVector) == 4 * sizeof(DeformEntry));

// Kind is byte 0 of each 4-byte entry.
constexpr DeformVector kKindBytes = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
constexpr DeformVector kBone = {kKindBoneControl, 0, 0, 0, kKindBoneControl, 0, 0, 0,
                                kKindBoneControl, 0, 0, 0, kKindBoneControl, 0, 0, 0};

// Adds to `marks` 0xFF at the Kind byte of each of the 4 entries from `k` on that is a
// bone-control entry (the other bytes of `marks` mean nothing: the caller masks them);
// with kCopy the 16 bytes also go to the same place from `to` (null without kCopy). Vectors pass by reference only: a vector
// passed or returned by value would change the calling convention on a 32-bit target
// without SSE.
template <bool kCopy>
inline void MarkBones(DeformVector& marks, const DeformEntry* deform, std::size_t k,
                      std::uint8_t* to) {
  DeformVector entries;
  __builtin_memcpy(&entries, &deform[k], sizeof entries);
  if constexpr (kCopy) __builtin_memcpy(to + k * sizeof(DeformEntry), &entries, sizeof entries);
  marks |= reinterpret_cast<DeformVector>((entries & kKindBytes) == kBone);
}

constexpr std::size_t kVectorEntries = sizeof(DeformVector) / sizeof(DeformEntry);

// The 16 entries from `k` on, in four independent vectors.
template <bool kCopy>
inline void MarkBones16(DeformVector& marks, const DeformEntry* deform, std::size_t k,
                        std::uint8_t* to) {
  DeformVector a = {}, b = {}, c = {}, d = {};
  MarkBones<kCopy>(a, deform, k, to);
  MarkBones<kCopy>(b, deform, k + kVectorEntries, to);
  MarkBones<kCopy>(c, deform, k + 2 * kVectorEntries, to);
  MarkBones<kCopy>(d, deform, k + 3 * kVectorEntries, to);
  marks |= (a | b) | (c | d);
}

// Every set and template copy asks of every template whether it holds a bone-control
// entry, so the entries are tested 16 bytes (4 entries) at a time without an early exit,
// in vectors (SSE2 on x86; the compiler's scalar code on a target without vectors). The
// last group that is not whole is taken as the whole group that ends with the last entry,
// overlapping the one before: an entry tested (or copied) twice gives the same answer,
// and no entry past `count` is ever read. Fewer than 4 entries go one by one. With kCopy
// the entries are copied to `to` in the same pass.
template <bool kCopy>
inline bool ScanDeformEntries(const DeformEntry (&deform)[kMaxDeform], std::uint16_t count,
                              std::uint8_t* to) {
  const std::size_t n = std::min(count, kMaxDeform);
  constexpr std::size_t kStep = kVectorEntries;
  DeformVector marks = {};
  if (n >= 4 * kStep) {
    std::size_t k = 0;
    for (; k + 4 * kStep <= n; k += 4 * kStep) MarkBones16<kCopy>(marks, deform, k, to);
    if (k < n) MarkBones16<kCopy>(marks, deform, n - 4 * kStep, to);
  } else if (n >= kStep) {
    std::size_t k = 0;
    for (; k + kStep <= n; k += kStep) MarkBones<kCopy>(marks, deform, k, to);
    if (k < n) MarkBones<kCopy>(marks, deform, n - kStep, to);
  } else {
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      if constexpr (kCopy) __builtin_memcpy(to + k * sizeof(DeformEntry), &deform[k], sizeof(DeformEntry));
      any = any || deform[k].Kind == kKindBoneControl;
    }
    return any;
  }
  marks &= kKindBytes;
  std::uint64_t halves[2];
  __builtin_memcpy(halves, &marks, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}
}  // namespace detail

// True when one of the first `count` entries (at most the array's 128) is a bone-control
// entry.
inline bool HasBoneControlEntry(const DeformEntry (&deform)[kMaxDeform], std::uint16_t count) {
  return detail::ScanDeformEntries<false>(deform, count, nullptr);
}

// Copies the first `count` entries (at most 128) to `to` and tells, as
// HasBoneControlEntry does, whether one of them is a bone-control entry.
inline bool CopyDeformEntries(std::uint8_t* to, const DeformEntry (&deform)[kMaxDeform],
                              std::uint16_t count) {
  return detail::ScanDeformEntries<true>(deform, count, to);
}

// True when none of the entries in use is a bone-control entry and the array has room
// for one.
inline bool NeedsBoneControlEntry(const _JXDOMemExpressionTemplateDataEx& data) {
  return data.DeformCount < kMaxDeform && !HasBoneControlEntry(data.Deform, data.DeformCount);
}

}  // namespace raruz::expression
