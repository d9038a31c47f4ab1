// The key track's list invariants, checked by the tests after every change: every
// slot below the slot total lies in exactly one of the two lists, key slots are used,
// free slots are not, and both lists end with a negative link.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stores/key_track.h"

inline _JXDOMEMFloatKeyData SlotOf(const CJXDOMemKey& track, int slot) {
  _JXDOMEMFloatKeyData rec{};
  std::memcpy(&rec, track.m_pBuffer + std::size_t(slot) * 52, 52);
  return rec;
}

// Empty when the invariants hold, else what broke first.
inline std::string KeyTrackProblem(const CJXDOMemKey& track) {
  const int total = track.m_nKeyTotal;
  if (total < 0 || std::uint64_t(total) * 52 > track.m_dwBufferSize) return "slot total outside the block";
  std::vector<int> seen(std::size_t(total), 0);
  auto walk = [&](int first, int used, const char* name) -> std::string {
    for (int slot = first, steps = 0; slot >= 0; ++steps) {
      if (slot >= total) return std::string(name) + " runs past the slot total";
      if (steps > total || seen[std::size_t(slot)]) return std::string(name) + " visits a slot twice";
      seen[std::size_t(slot)] = 1;
      const auto rec = SlotOf(track, slot);
      if (rec.Used != used) return std::string(name) + " holds a slot with Used " + std::to_string(rec.Used);
      slot = rec.Next;
    }
    return {};
  };
  if (auto p = walk(track.m_nHead, 1, "key list"); !p.empty()) return p;
  if (auto p = walk(track.m_nFree, 0, "free list"); !p.empty()) return p;
  for (int i = 0; i < total; ++i) {
    if (!seen[std::size_t(i)]) return "slot " + std::to_string(i) + " is in neither list";
  }
  return {};
}

#define EXPECT_KEY_TRACK_VALID(track) EXPECT_EQ(KeyTrackProblem(track), "")
