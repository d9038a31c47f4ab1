// The expression set of a store: built in one caller buffer (header, entries, deform
// arrays), and read back as new templates. The empty store's set names a constant entry.
#include <algorithm>
#include <cstring>

#include "expression/expression_set.h"
#include "expression/expression_store.h"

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

// Entry of a template's data whose deform entries lie at `deform`.
void WriteEntry(std::uint8_t* at, const _JXDOMemExpressionTemplateDataEx& data,
                std::uint16_t deformCount, std::uint8_t* deform) {
  ExpressionEntry entry;
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(&entry, &data, kEntryValueBytes);
  entry.DeformCount = deformCount;
  entry.Deform = reinterpret_cast<DeformEntry*>(deform);
  std::memcpy(at, &entry, sizeof entry);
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
  _JXDOMemExpressionTemplateEx temp;
  for (std::int32_t i = 0; i < count; ++i) {
    if (GetTemplateEx(i, &temp) != 0) return nullptr;
    const std::uint16_t deformCount = std::min(temp.Data.DeformCount, kMaxDeform);
    const std::size_t deformBytes = deformCount * sizeof(DeformEntry);
    std::memcpy(deformAt, temp.Data.Deform, deformBytes);
    WriteEntry(entryAt, temp.Data, deformCount, deformAt);
    entryAt += sizeof(ExpressionEntry);
    deformAt += deformBytes;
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
  m_TemplateExList.reserve(m_TemplateExList.size() + header.EntryCount);
  _JXDOMemExpressionTemplateEx rec;
  for (std::size_t k = 0; k < header.EntryCount; ++k) {
    const ExpressionEntry entry = ReadEntry(header.Entries, k);
    std::memset(&rec, 0, sizeof rec);
    rec.GUID = kSetTemplateGuid;
    std::memcpy(&rec.Data, &entry, kEntryValueBytes);
    rec.Data.DeformCount = std::min(entry.DeformCount, kMaxDeform);
    if (rec.Data.DeformCount != 0)
      std::memcpy(rec.Data.Deform, entry.Deform, rec.Data.DeformCount * sizeof(DeformEntry));
    AddTemplateEx(&rec);
  }
  return 1;
}
