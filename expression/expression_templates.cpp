// The expression store's two record families: extended templates in the list, plain
// ones in the block, one shared count, and the search and comparisons over them.
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "expression/bone_control.h"
#include "expression/expression_store.h"
#include "stores/record_block.h"

namespace {
using namespace raruz::expression;

// Plain records are packed at this stride, though the block is sized in units of 680 bytes: the
// default 128 units give 87040 bytes, room for 132 whole plain records.
constexpr std::uint32_t kPlainSize = sizeof(_JXDOMemExpressionTemplate);

// The list feeds the blob: a 4-byte count, then its records.
void CheckRoomFor(std::size_t records) {
  // Callers pass the length the list is about to have and call this before push_back, so the check
  // comes before the list grows.
  raruz::stores::CheckBlobRoom(records, sizeof(_JXDOMemExpressionTemplateEx), 4);
}

bool PlainOffset(int i, std::uint32_t& offset) {
  return raruz::stores::RecordOffset(i, kPlainSize, offset);
}

// The stored name is the field up to its NUL, or all 64 bytes when it has none; the
// search name must equal it whole, ignoring case.
bool NameMatches(const char* name, const char (&field)[64]) {
  const std::size_t length = strnlen(field, sizeof field);
  // The order matters: name[length] is read only after the first length characters matched, so a
  // shorter name is never read past its NUL. With "Smile" stored, "smi" already differs at index
  // 3, while "smiles" passes the first test and fails on name[5].
  return strncasecmp(name, field, length) == 0 && name[length] == '\0';
}

// What both comparisons share: GUID, morph targets, deform count and the deform entries
// in use. Fields are reached as bytes because the records are packed.
template <class Record>
bool SameCoreExpression(const Record& a, const Record& b, std::size_t morphAt,
                        std::uint16_t countA, std::uint16_t countB, const DeformEntry* deformA,
                        const DeformEntry* deformB) {
  const auto* bytesA = reinterpret_cast<const std::uint8_t*>(&a);
  const auto* bytesB = reinterpret_cast<const std::uint8_t*>(&b);
  // The counts are compared before the entries, so one length serves both arrays. Entries compare
  // by position: the same entries in another order make a different expression. Name takes no
  // part.
  return a.GUID == b.GUID && std::memcmp(bytesA + morphAt, bytesB + morphAt, 36 * 2) == 0 &&
         countA == countB &&
         std::memcmp(deformA, deformB, DeformInUse(countA) * sizeof(DeformEntry)) == 0;
}
}  // namespace

void CJXDOMemExpression::CheckHaveBone(_JXDOMemExpressionTemplateDataEx* data) {
  if (data == nullptr || !NeedsBoneControlEntry(*data)) return;
  // The old count is the index of the first free slot: with 3 entries in use, the new one goes to
  // Deform[3] and the count becomes 4. A full array must have been turned away above.
  data->Deform[data->DeformCount] = DeformEntry{kKindBoneControl, 0, 0};
  ++data->DeformCount;
  // Replaces whatever bone values the record carried. WriteEntry does the same for a set, so the
  // two must change together.
  for (auto& value : data->BoneControl) value = kNeutralBoneControl;
}

int CJXDOMemExpression::AddTemplateEx(_JXDOMemExpressionTemplateEx* rec) {
  if (rec == nullptr) return -2;
  CheckRoomFor(m_TemplateExList.size() + 1);
  m_TemplateExList.push_back(*rec);
  // Drops any drift from the plain family: after two AddTemplate calls on an empty store, a first
  // AddTemplateEx brings the count from 2 to 1.
  m_nCount = static_cast<std::int32_t>(m_TemplateExList.size());
  return 0;
}

int CJXDOMemExpression::GetTemplateEx(int i, _JXDOMemExpressionTemplateEx* rec) {
  // The list's length is tested as well because plain templates can raise m_nCount beyond it.
  if (i < 0 || i > m_nCount || rec == nullptr || std::size_t(i) >= m_TemplateExList.size())
    return -2;
  *rec = m_TemplateExList[std::size_t(i)];
  // Only the caller's copy is completed; the listed record, and so an exported blob, stays as it
  // was added.
  CheckHaveBone(&rec->Data);
  return 0;
}

int CJXDOMemExpression::SetTemplateEx(int i, _JXDOMemExpressionTemplateEx* rec) {
  if (i < 0 || i > m_nCount || rec == nullptr) return -2;
  if (std::size_t(i) < m_TemplateExList.size()) {
    m_TemplateExList[std::size_t(i)] = *rec;
  } else {
    CheckRoomFor(m_TemplateExList.size() + 1);
    m_TemplateExList.push_back(*rec);  // the count follows at the next list change
  }
  return 0;
}

int CJXDOMemExpression::RemoveTemplate(int i) {
  if (i < 0 || i >= m_nCount || std::size_t(i) >= m_TemplateExList.size()) return 0;
  // Later templates move down one index, so indices from an earlier FindTemplate may no longer
  // fit.
  m_TemplateExList.erase(m_TemplateExList.begin() + i);
  m_nCount = static_cast<std::int32_t>(m_TemplateExList.size());
  return 0;
}

int CJXDOMemExpression::FindTemplate(const char* name, unsigned long guid) {
  const auto id = static_cast<std::uint32_t>(guid);
  // A null name or a zero GUID matches everything, so at least one must be given. An empty name is
  // still a key and finds a template whose name is empty.
  if (name == nullptr && id == 0) return -2;
  if (m_nCount <= 0) return -1;
  const std::size_t end = std::min(std::size_t(m_nCount), m_TemplateExList.size());
  for (std::size_t i = 0; i < end; ++i) {
    const auto& rec = m_TemplateExList[i];
    // The lowest index wins among duplicates. Templates added by SetExpression share GUID 0x8000,
    // so a search by that GUID alone stops at the first.
    if ((name == nullptr || NameMatches(name, rec.Name)) && (id == 0 || id == rec.GUID))
      return static_cast<int>(i);
  }
  return -1;
}

int CJXDOMemExpression::CompareExpressionEx(_JXDOMemExpressionTemplateEx* a,
                                            _JXDOMemExpressionTemplateEx* b) {
  if (a == nullptr || b == nullptr) return 0;
  constexpr std::size_t data = offsetof(_JXDOMemExpressionTemplateEx, Data);
  // Comes to 68 + 74 = 142 from the record's start; the morph targets passed below start at 70.
  constexpr std::size_t bone = data + offsetof(_JXDOMemExpressionTemplateDataEx, BoneControl);
  const bool same = SameCoreExpression(
      *a, *b, data + offsetof(_JXDOMemExpressionTemplateDataEx, MorphTarget), a->Data.DeformCount,
      b->Data.DeformCount, a->Data.Deform, b->Data.Deform);
  return same && std::memcmp(reinterpret_cast<const std::uint8_t*>(a) + bone,
                             reinterpret_cast<const std::uint8_t*>(b) + bone, 12 * 2) == 0;
}

int CJXDOMemExpression::AddTemplate(_JXDOMemExpressionTemplate* rec) {
  if (rec == nullptr || m_nCount < 0) return -2;
  std::uint32_t offset = 0;
  if (!PlainOffset(m_nCount, offset)) return -1;
  const int result = CopyFromMemory(offset, rec, kPlainSize);
  // The count moves only after a successful copy, so a failed add leaves the next free index
  // unchanged.
  if (result == 0) ++m_nCount;
  return result;
}

int CJXDOMemExpression::GetTemplate(int i, _JXDOMemExpressionTemplate* rec) {
  if (i < 0 || i > m_nCount || rec == nullptr) return -2;
  std::uint32_t offset = 0;
  if (!PlainOffset(i, offset)) return -1;
  return CopyToMemory(offset, rec, kPlainSize);
}

int CJXDOMemExpression::SetTemplate(int i, _JXDOMemExpressionTemplate* rec) {
  if (i < 0 || i > m_nCount || rec == nullptr) return -2;
  std::uint32_t offset = 0;
  if (!PlainOffset(i, offset)) return -1;
  return CopyFromMemory(offset, rec, kPlainSize);
}

int CJXDOMemExpression::CompareExpression(_JXDOMemExpressionTemplate* a,
                                          _JXDOMemExpressionTemplate* b) {
  if (a == nullptr || b == nullptr) return 0;
  return SameCoreExpression(*a, *b, offsetof(_JXDOMemExpressionTemplate, MorphTarget),
                            a->DeformCount, b->DeformCount, a->Deform, b->Deform)
             ? 1
             : 0;
}
