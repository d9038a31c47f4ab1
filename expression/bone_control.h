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

// True when none of the entries in use is a bone-control entry and the array has room
// for one.
inline bool NeedsBoneControlEntry(const _JXDOMemExpressionTemplateDataEx& data) {
  if (data.DeformCount >= kMaxDeform) return false;
  for (std::uint16_t k = 0; k < data.DeformCount; ++k) {
    if (data.Deform[k].Kind == kKindBoneControl) return false;
  }
  return true;
}

}  // namespace raruz::expression
