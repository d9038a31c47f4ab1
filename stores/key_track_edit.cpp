// Reading, writing, inserting and deleting the key track's slots.
#include <algorithm>
#include <cstring>

#include "stores/key_track.h"
#include "stores/record_block.h"

namespace {
constexpr std::uint32_t kSlotSize = sizeof(_JXDOMEMFloatKeyData);

// Byte offset of slot i; a negative index reads slot 0.
bool SlotOffset(int i, std::uint32_t& offset) {
  return raruz::stores::RecordOffset(i < 0 ? 0 : i, kSlotSize, offset);
}

// The ten value fields with their mask test values, for SetKey.
void MergeSelectedValues(_JXDOMEMFloatKeyData& slot, const _JXDOMEMFloatKeyEdit& e) {
  using namespace raruz::keymask;
  const std::uint32_t m = e.Mask;
  if (m & kValue1) slot.Value1 = e.Value1;
  if (m & kValue2) slot.Value2 = e.Value2;
  if (m & kValue3) slot.Value3 = e.Value3;
  if (m & kValue4) slot.Value4 = e.Value4;
  if (m & kValue5) slot.Value5 = e.Value5;
  if (m & kValue6) slot.Value6 = e.Value6;
  if (m & kValue7) slot.Value7 = e.Value7;
  if (m & kValue8) slot.Value8 = e.Value8;
  if (m & kParam1) slot.Param1 = e.Param1;
  if (m & kParam2) slot.Param2 = e.Param2;
}
}  // namespace

int CJXDOMemKey::ReadKey(int i, _JXDOMEMFloatKeyData* rec) {
  std::uint32_t offset = 0;
  if (!SlotOffset(i, offset)) return 0;
  return CopyToMemory(offset, rec, kSlotSize) == 0 ? 1 : 0;
}

int CJXDOMemKey::WriteKey(int i, _JXDOMEMFloatKeyData* rec) {
  std::uint32_t offset = 0;
  if (!SlotOffset(i, offset)) return 0;
  return CopyFromMemory(offset, rec, kSlotSize) == 0 ? 1 : 0;
}

CJXDOMemKey::KeyWalk::KeyWalk(CJXDOMemKey& store, std::int32_t first)
    : m_store(store), m_next(first), m_stepsLeft(std::min(store.m_nKeyTotal, store.SlotsInBlock())) {}

bool CJXDOMemKey::KeyWalk::Step() {
  if (m_failed || m_next < 0) return false;
  if (m_stepsLeft <= 0 || m_next >= m_store.m_nKeyTotal || m_store.ReadKey(m_next, &rec) == 0) {
    m_failed = true;
    return false;
  }
  --m_stepsLeft;
  slot = m_next;
  m_next = rec.Next;
  return true;
}

CJXDOMemKey::Predecessor CJXDOMemKey::FindPredecessor(int i) {
  KeyWalk walk(*this, m_nHead);
  std::int32_t previous = -1;
  while (walk.Step()) {
    if (walk.slot == i) return {previous, true, false};
    previous = walk.slot;
  }
  return {previous, false, walk.failed()};
}

int CJXDOMemKey::SeekAndReadKey(int i, _JXDOMEMFloatKeyData* rec) {
  const Predecessor p = FindPredecessor(i);
  if (ReadKey(p.met ? i : 0, rec) == 0 || p.failed) return -1;
  return p.slot;
}

// The new slot is read before anything changes, and a predecessor search that fails
// changes nothing: a broken walk must not be taken for an empty list and make the new
// key the head, which would cut every other key off the track.
int CJXDOMemKey::InsertKey(int i) {
  if (i >= m_nKeyTotal) return -2;
  if (m_nFree < 0) return -3;
  const std::int32_t n = m_nFree;
  _JXDOMEMFloatKeyData fresh{};
  if (ReadKey(n, &fresh) == 0) return -1;

  const Predecessor p = FindPredecessor(i);
  if (p.failed) return -1;
  if (i >= 0 && !p.met) return -2;

  _JXDOMEMFloatKeyData before{};
  if (p.slot >= 0) {
    if (ReadKey(p.slot, &before) == 0) return -1;
    before.Next = n;
  } else {
    m_nHead = n;
  }
  m_nFree = fresh.Next;
  const std::uint32_t position = fresh.SampleID;  // kept from the slot's last key
  fresh = _JXDOMEMFloatKeyData{};
  fresh.SampleID = position;
  fresh.Used = 1;
  fresh.Next = i;
  if (WriteKey(n, &fresh) == 0) return -1;
  if (p.slot >= 0 && WriteKey(p.slot, &before) == 0) return -1;
  if (m_nFree < 0) ExpandMemory(1024);
  return n;
}

int CJXDOMemKey::DeleteKey(int i) {
  if (i < 0 || i >= m_nKeyTotal) return -2;
  _JXDOMEMFloatKeyData key{};
  if (ReadKey(i, &key) == 0 || key.Used == 0) return -1;
  // A used slot that the key list does not reach comes from a corrupt blob; unlinking
  // it would splice its successor onto the last key.
  const Predecessor p = FindPredecessor(i);
  if (p.failed || !p.met) return -1;
  if (p.slot < 0) {
    m_nHead = key.Next;
  } else {
    _JXDOMEMFloatKeyData before{};
    if (ReadKey(p.slot, &before) == 0) return -1;
    before.Next = key.Next;
    if (WriteKey(p.slot, &before) == 0) return -1;
  }
  key.Used = 0;
  key.Next = m_nFree;
  m_nFree = i;
  return WriteKey(i, &key) != 0 ? 0 : -1;
}

int CJXDOMemKey::GetKey(int i, _JXDOMEMFloatKeyEdit* e) {
  if (i >= m_nKeyTotal || e == nullptr) return -2;
  _JXDOMEMFloatKeyData slot{};
  if (ReadKey(i, &slot) == 0) return -1;
  std::memcpy(&e->SampleID, &slot, sizeof slot);
  e->Mask = raruz::keymask::kAll;
  return 0;
}

int CJXDOMemKey::SetKey(int i, _JXDOMEMFloatKeyEdit* e) {
  if (i < 0 || i >= m_nKeyTotal || e == nullptr) return -2;
  _JXDOMEMFloatKeyData slot{};
  if (ReadKey(i, &slot) == 0) return -1;
  slot.SampleID = e->SampleID;
  MergeSelectedValues(slot, *e);
  return WriteKey(i, &slot) != 0 ? 0 : -1;
}

int CJXDOMemKey::NextKey(int i) {
  if (i >= m_nKeyTotal) return -1;
  _JXDOMEMFloatKeyData slot{};
  if (ReadKey(i, &slot) == 0) return -1;
  return slot.Next;
}

int CJXDOMemKey::Edit(_JXDOMEMFloatKeyEdit*) { return 0; }
int CJXDOMemKey::Delete(int) { return 0; }
int CJXDOMemKey::Copy(CJXDOMemKey*) { return 0; }
int CJXDOMemKey::Paste(CJXDOMemKey*, int) { return 0; }
