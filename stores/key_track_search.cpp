// Finding keys by position, by sorted index and by slot; counting; the selection.
#include <cmath>
#include <cstring>

#include "stores/key_track.h"

namespace {
enum FindFlag : unsigned long {
  kExactFirst = 0x01,
  kExactLast = 0x02,
  kNextAfter = 0x04,
  kLastBefore = 0x08,
};
}  // namespace

unsigned long CJXDOMemKey::GetKeyTotal() { return static_cast<std::uint32_t>(m_nKeyTotal); }

unsigned long CJXDOMemKey::GetTotalSize() {
  KeyWalk walk(*this, m_nHead);
  std::uint32_t keys = 0;
  while (walk.Step()) ++keys;
  return walk.failed() ? 0 : keys;
}

unsigned long CJXDOMemKey::GetPosTotal() {
  KeyWalk walk(*this, m_nHead);
  std::uint32_t positions = 0;
  std::uint32_t previous = 0;
  while (walk.Step()) {
    if (positions == 0 || walk.rec.SampleID != previous) ++positions;
    previous = walk.rec.SampleID;
  }
  return walk.failed() ? 0 : positions;
}

int CJXDOMemKey::FindKey(unsigned long pos_arg, unsigned long flags) {
  if (m_nHead < 0) return m_nHead;
  const auto pos = static_cast<std::uint32_t>(pos_arg);

  // R: the first key at or after pos, else the last key; P: the key before R.
  KeyWalk walk(*this, m_nHead);
  std::int32_t previous = -1;
  if (!walk.Step()) return -1;
  while (walk.rec.SampleID < pos && walk.rec.Next >= 0) {
    previous = walk.slot;
    if (!walk.Step()) return -1;
  }
  const std::int32_t found = walk.slot;
  const _JXDOMEMFloatKeyData r = walk.rec;

  if ((flags & kExactFirst) && r.SampleID == pos) return found;
  if ((flags & (kExactLast | kNextAfter)) && r.SampleID == pos) {
    // Walk over the run of keys at pos.
    std::int32_t last = found;
    while (walk.Step()) {
      if (walk.rec.SampleID != pos) break;
      last = walk.slot;
    }
    if (walk.failed()) return -1;
    if (flags & kExactLast) return last;
    return walk.slot == last ? walk.rec.Next : walk.slot;
  }
  if (flags & kNextAfter) return pos < r.SampleID ? found : r.Next;
  if (flags & kLastBefore) return pos <= r.SampleID ? previous : found;
  return -1;
}

int CJXDOMemKey::FindKeyBySortedIndex(int n) {
  if (n < 0) return -1;
  const int first = FindKey(0, kExactFirst | kNextAfter);
  if (n == 0 || first < 0) return first;
  KeyWalk walk(*this, first);
  for (int step = 0; step < n; ++step) {
    if (!walk.Step()) return -1;
    if (walk.rec.Next < 0) return walk.rec.Next;
  }
  return walk.rec.Next < m_nKeyTotal ? walk.rec.Next : -1;
}

int CJXDOMemKey::GetIndexBynID(unsigned long slot_arg) {
  const auto slot = static_cast<std::uint32_t>(slot_arg);
  KeyWalk walk(*this, m_nHead);
  for (int index = 0; walk.Step(); ++index) {
    if (static_cast<std::uint32_t>(walk.slot) == slot) return index;
  }
  return -1;
}

int CJXDOMemKey::GetIndexBySampleID(unsigned long pos_arg) {
  const auto pos = static_cast<std::uint32_t>(pos_arg);
  KeyWalk walk(*this, m_nHead);
  for (int index = 0; walk.Step(); ++index) {
    if (walk.rec.SampleID == pos) return index;
    if (walk.rec.SampleID > pos) return -1;
  }
  return -1;
}

int CJXDOMemKey::GetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e) {
  if (n >= m_nKeyTotal || e == nullptr) return -2;
  const int slot = FindKeyBySortedIndex(n);
  return slot < 0 ? -2 : GetKey(slot, e);
}

int CJXDOMemKey::SetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e) {
  if (n >= m_nKeyTotal || e == nullptr) return -2;
  const int slot = FindKeyBySortedIndex(n);
  return slot < 0 ? -2 : SetKey(slot, e);
}

int CJXDOMemKey::Select(unsigned long start, unsigned long end) {
  m_dwSelStart = static_cast<std::uint32_t>(start);
  m_dwSelEnd = static_cast<std::uint32_t>(end);
  return 0;
}

int CJXDOMemKey::IsKeySelection(int i) {
  if (i >= m_nKeyTotal) return -2;
  _JXDOMEMFloatKeyData slot{};
  if (ReadKey(i, &slot) == 0 || slot.Used == 0) return -1;
  return m_dwSelStart <= slot.SampleID && slot.SampleID < m_dwSelEnd ? 1 : 0;
}

namespace {
// Merges one more key into the common values: a field that differs becomes 0 and its
// test value leaves the mask. NaN equals nothing, as float comparison says.
void MergeCommon(_JXDOMEMFloatKeyEdit& e, const _JXDOMEMFloatKeyData& k) {
  using namespace raruz::keymask;
  auto value = [&e](float& mine, float theirs, std::uint32_t test) {
    if (!(mine == theirs)) {
      mine = 0.0f;
      e.Mask &= ~test;
    }
  };
  auto param = [&e](std::int32_t& mine, std::int32_t theirs, std::uint32_t test) {
    if (mine != theirs) {
      mine = 0;
      e.Mask &= ~test;
    }
  };
  value(e.Value1, k.Value1, kValue1);
  value(e.Value2, k.Value2, kValue2);
  value(e.Value3, k.Value3, kValue3);
  value(e.Value4, k.Value4, kValue4);
  value(e.Value5, k.Value5, kValue5);
  value(e.Value6, k.Value6, kValue6);
  value(e.Value7, k.Value7, kValue7);
  value(e.Value8, k.Value8, kValue8);
  param(e.Param1, k.Param1, kParam1);
  param(e.Param2, k.Param2, kParam2);
}
}  // namespace

// The first key at or after the selection start is copied whole; every following key
// still inside the selection (SampleID below its end) is merged into it. The result
// is the number of keys that went into `e`: 0 when no key lies at or after the start,
// -1 when the walk breaks on a corrupt list.
int CJXDOMemKey::Get(_JXDOMEMFloatKeyEdit* e) {
  if (e == nullptr) return -2;
  const int first = FindKey(m_dwSelStart, kExactFirst | kNextAfter);
  if (first < 0) return 0;
  KeyWalk walk(*this, first);
  if (!walk.Step()) return -1;
  e->Mask = raruz::keymask::kAll;
  std::memcpy(&e->SampleID, &walk.rec, sizeof walk.rec);
  int merged = 1;
  while (walk.Step() && walk.rec.SampleID < m_dwSelEnd) {
    MergeCommon(*e, walk.rec);
    ++merged;
  }
  return walk.failed() ? -1 : merged;
}
