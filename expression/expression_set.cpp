// The expression set of a store: built in one caller buffer (header, entries, deform
// arrays), and read back as new templates. The empty store's set names a constant entry.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "expression/bone_control.h"
#include "expression/expression_set.h"
#include "expression/expression_store.h"
#include "stores/record_block.h"

namespace {
using namespace raruz::expression;

// GUID of the templates a set adds.
constexpr std::uint32_t kSetTemplateGuid = 0x8000;
// EntryCount is 16 bits wide: a larger store has no set.
constexpr std::int32_t kMaxSetEntries = 0xFFFF;

constexpr DeformEntry kDefaultDeform{kKindMorphTarget, 0, 0};

constexpr ExpressionEntry MakeDefaultEntry() {
  ExpressionEntry entry{};
  entry.DeformCount = 1;
  for (auto& value : entry.BoneControl) value = kNeutralBoneControl;
  entry.Deform = const_cast<DeformEntry*>(&kDefaultDeform);
  return entry;
}

// Read-only: a host that writes through the empty store's set faults instead of
// changing the set of every store.
constexpr ExpressionEntry kDefaultEntry = MakeDefaultEntry();

std::uint64_t SetBytes(std::int32_t count) {
  return sizeof(ExpressionSet) + std::uint64_t(std::max(count, 1)) * kSetBytesPerTemplate;
}

// The buffer and a host's set need not be aligned for pointers: both are read and
// written as bytes.
void WriteHeader(std::uint8_t* at, std::uint16_t count, const ExpressionEntry* entries) {
  ExpressionSet header;
  std::memset(&header, 0, sizeof header);
  header.EntryCount = count;
  header.Entries = const_cast<ExpressionEntry*>(entries);
  std::memcpy(at, &header, sizeof header);
}

// Writes the entry and the deform array of one template as a read copy of it (with a
// bone-control entry added where it lacks one); returns the deform array's length. The
// entry's values have the record's layout, so they are copied in one piece, and every
// other field is written in place at its offset: nothing is built aside and copied again.
std::uint16_t WriteEntry(std::uint8_t* entryAt, std::uint8_t* deformAt,
                         const _JXDOMemExpressionTemplateDataEx& data) {
  constexpr std::size_t kPointerAt = offsetof(ExpressionEntry, Deform);
  std::memcpy(entryAt, &data, kEntryValueBytes);
  std::memset(entryAt + kEntryValueBytes, 0, kPointerAt - kEntryValueBytes);
  std::uint16_t count = DeformInUse(data.DeformCount);
  const bool hasBone = CopyDeformEntries(deformAt, data.Deform, count);
  if (data.DeformCount < kMaxDeform && !hasBone) {
    const DeformEntry bone{kKindBoneControl, 0, 0};
    std::memcpy(deformAt + count * sizeof(DeformEntry), &bone, sizeof bone);
    ++count;
    // The default entry's bone-control values are the neutral ones.
    std::memcpy(entryAt + offsetof(ExpressionEntry, BoneControl), kDefaultEntry.BoneControl,
                sizeof kDefaultEntry.BoneControl);
  }
  std::memcpy(entryAt + offsetof(ExpressionEntry, DeformCount), &count, sizeof count);
  const auto* deform = reinterpret_cast<DeformEntry*>(deformAt);
  std::memcpy(entryAt + kPointerAt, &deform, sizeof deform);
  return count;
}

ExpressionEntry ReadEntry(const ExpressionEntry* entries, std::size_t k) {
  ExpressionEntry entry;
  std::memcpy(&entry, reinterpret_cast<const std::uint8_t*>(entries) + k * sizeof entry,
              sizeof entry);
  return entry;
}
}  // namespace

void* CJXDOMemExpression::GetExpression(void* buf, unsigned long size, unsigned long* needed) {
  const std::int32_t count = std::max(m_nCount, 0);
  const std::uint64_t need = SetBytes(count);
  if (needed != nullptr) *needed = static_cast<unsigned long>(need);
  if (buf == nullptr || static_cast<std::uint32_t>(size) < need) return nullptr;
  // Only whole sets: a count past the list (moved by the plain family) or past
  // EntryCount's width would hand the host a set that lacks templates.
  if (count > kMaxSetEntries || std::size_t(count) > m_TemplateExList.size()) return nullptr;

  auto* base = static_cast<std::uint8_t*>(buf);
  if (count == 0) {
    WriteHeader(base, 1, &kDefaultEntry);
    return buf;
  }
  std::uint8_t* entryAt = base + sizeof(ExpressionSet);
  WriteHeader(base, static_cast<std::uint16_t>(count), reinterpret_cast<ExpressionEntry*>(entryAt));
  std::uint8_t* deformAt = entryAt + std::size_t(count) * sizeof(ExpressionEntry);
  // Each entry is what GetTemplateEx would copy out, written straight into the set.
  for (std::int32_t i = 0; i < count; ++i) {
    const auto& data = m_TemplateExList[std::size_t(i)].Data;
    deformAt += WriteEntry(entryAt, deformAt, data) * sizeof(DeformEntry);
    entryAt += sizeof(ExpressionEntry);
  }
  return buf;
}

int CJXDOMemExpression::SetExpression(void* set) {
  if (set == nullptr) return 0;
  ExpressionSet header;
  std::memcpy(&header, set, sizeof header);
  if (header.EntryCount == 0) return 1;
  // A set is taken whole or not at all: entries that name deform entries they do not
  // point to are refused before anything is appended.
  if (header.Entries == nullptr) return 0;
  for (std::size_t k = 0; k < header.EntryCount; ++k) {
    const ExpressionEntry entry = ReadEntry(header.Entries, k);
    if (entry.DeformCount != 0 && entry.Deform == nullptr) return 0;
  }
  // Every entry fits the blob, or none is appended.
  raruz::stores::CheckBlobRoom(m_TemplateExList.size() + header.EntryCount,
                               sizeof(_JXDOMemExpressionTemplateEx), 4);
  m_TemplateExList.reserve(m_TemplateExList.size() + header.EntryCount);
  _JXDOMemExpressionTemplateEx rec;
  for (std::size_t k = 0; k < header.EntryCount; ++k) {
    const ExpressionEntry entry = ReadEntry(header.Entries, k);
    std::memset(&rec, 0, sizeof rec);
    rec.GUID = kSetTemplateGuid;
    std::memcpy(&rec.Data, &entry, kEntryValueBytes);
    rec.Data.DeformCount = DeformInUse(entry.DeformCount);
    if (rec.Data.DeformCount != 0)
      std::memcpy(rec.Data.Deform, entry.Deform, rec.Data.DeformCount * sizeof(DeformEntry));
    AddTemplateEx(&rec);
  }
  return 1;
}
