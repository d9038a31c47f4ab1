// Builders shared by the expression store's tests: templates with recognisable values,
// and byte comparison of packed records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "expression/expression_store.h"

namespace raruz::test {

// A template whose values derive from `seed`; its deform entries have kinds 0..4, so
// none of them is a bone-control entry.
inline _JXDOMemExpressionTemplateEx MakeTemplateEx(std::uint32_t guid, const char* name,
                                                   std::uint16_t deformCount,
                                                   std::uint16_t seed = 1) {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  rec.GUID = guid;
  // A name of 64 characters fills the field without a NUL, as a corrupt record may.
  std::memcpy(rec.Name, name, std::min(std::strlen(name), sizeof rec.Name));
  rec.Data.DeformCount = deformCount;
  for (int k = 0; k < 36; ++k) rec.Data.MorphTarget[k] = static_cast<std::uint16_t>(seed * 100 + k);
  for (int k = 0; k < 12; ++k) rec.Data.BoneControl[k] = static_cast<std::uint16_t>(seed + k);
  for (int k = 0; k < deformCount && k < 128; ++k) {
    rec.Data.Deform[k] = DeformEntry{static_cast<std::uint8_t>(k % 5),
                                     static_cast<std::uint8_t>(seed + k),
                                     static_cast<std::int16_t>(k * 3 - 7)};
  }
  return rec;
}

inline _JXDOMemExpressionTemplate MakeTemplate(std::uint32_t guid, std::uint16_t deformCount,
                                               std::uint16_t seed = 1) {
  const auto ex = MakeTemplateEx(guid, "plain", deformCount, seed);
  _JXDOMemExpressionTemplate rec;
  std::memset(&rec, 0, sizeof rec);
  rec.GUID = ex.GUID;
  std::memcpy(rec.Name, ex.Name, sizeof rec.Name);
  rec.DeformCount = ex.Data.DeformCount;
  std::memcpy(&rec.MorphTarget, &ex.Data.MorphTarget, sizeof rec.MorphTarget);
  std::memcpy(&rec.Deform, &ex.Data.Deform, sizeof rec.Deform);
  rec.Padding[0] = 0xA5;  // records are copied whole, padding included
  rec.Padding[1] = static_cast<std::uint8_t>(seed);
  return rec;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace raruz::test
