// The expression set: its size, its layout in the caller's buffer, the constant entry
// of an empty store, and appending templates from a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "expression/bone_control.h"
#include "expression/expression_set.h"
#include "expression/expression_store.h"
#include "expression_fixtures.h"
#include "platform/layout.h"

namespace {
using raruz::test::MakeTemplate;
using raruz::test::MakeTemplateEx;
using raruz::test::SameBytes;

// The sizes by the layout rules: a count and a pointer; 98 bytes of values and a pointer;
// per template an entry and room for 128 four-byte deform entries.
constexpr unsigned long kHeader = raruz::PointerAfter(2) + sizeof(void*);
// The 98 bytes are a 2-byte count, 36 morph targets (72 bytes) and 12 bone controls (24 bytes).
// With 8-byte pointers the Deform pointer then sits at offset 104 and the entry ends at 112; with
// 4-byte pointers it sits at 100 and ends at 104.
constexpr unsigned long kEntry = raruz::PointerAfter(98) + sizeof(void*);
constexpr unsigned long kPerTemplate = kEntry + 128 * 4;
// Two templates whose sets have 4 and 6 deform entries.
constexpr unsigned long kTwoTemplates = kHeader + 2 * kPerTemplate;
// The deform arrays start behind the last entry, not behind their own entry: with 8-byte pointers
// that is 16 + 2 * 112 = 240.
constexpr unsigned long kFirstArray = kHeader + 2 * kEntry;
// Worked totals in plain numbers check the formulas above. Each assertion passes trivially on the
// other pointer width, so both pairs can stand side by side.
static_assert(sizeof(void*) != 4 || (kHeader + kPerTemplate == 624 && kEntry == 104 && kPerTemplate == 616));
static_assert(sizeof(void*) != 4 || (kTwoTemplates == 1240 && kFirstArray == 216));
static_assert(sizeof(void*) != 8 || (kHeader + kPerTemplate == 640 && kEntry == 112 && kPerTemplate == 624));
static_assert(sizeof(void*) != 8 || (kTwoTemplates == 1264 && kFirstArray == 240));

// A pointer-aligned buffer for a set.
std::vector<std::uint64_t> SetBuffer(unsigned long bytes) {
  // Rounds up to whole 8-byte words and adds a spare one, so 640 bytes give 81 words. Even a
  // request for 0 bytes yields a buffer that can be pointed to.
  return std::vector<std::uint64_t>((bytes + 7) / 8 + 1, 0);
}

TEST(GetExpression, EmptyStoreNamesTheConstantDefaultEntry) {
  CJXDOMemExpression store;
  unsigned long need = 0;
  // A null buffer is a size query: the result is null, but the size is still written. An empty
  // store asks for the room of one template, although its entry lies elsewhere.
  EXPECT_EQ(nullptr, store.GetExpression(nullptr, 0, &need));
  EXPECT_EQ(kHeader + kPerTemplate, need);

  auto buffer = SetBuffer(need);
  void* buf = buffer.data();
  // One byte too few must be refused, and the size pointer may be null.
  EXPECT_EQ(nullptr, store.GetExpression(buf, need - 1, nullptr));
  ASSERT_EQ(buf, store.GetExpression(buf, need, &need));
  const auto* set = static_cast<const ExpressionSet*>(buf);
  ASSERT_EQ(1, set->EntryCount);
  const ExpressionEntry& entry = *set->Entries;
  const auto* bytes = static_cast<const std::uint8_t*>(buf);
  // The default entry must lie outside the caller's buffer; only the header is built inside it.
  // Code that copies such a set by its bytes alone would still point at the library's entry.
  EXPECT_TRUE(reinterpret_cast<const std::uint8_t*>(&entry) < bytes ||
              reinterpret_cast<const std::uint8_t*>(&entry) >= bytes + need);
  EXPECT_EQ(1, entry.DeformCount);
  for (auto value : entry.MorphTarget) EXPECT_EQ(0, value);
  for (auto value : entry.BoneControl) EXPECT_EQ(127, value);
  EXPECT_EQ(5, entry.Deform[0].Kind);
  EXPECT_EQ(0, entry.Deform[0].Code);
  EXPECT_EQ(0, entry.Deform[0].Amount);
  // The gap between the values and the pointer is 6 bytes with 8-byte pointers and 2 with 4-byte
  // ones. It has to be zero, so the entry has no undefined bytes.
  const auto* padding = reinterpret_cast<const std::uint8_t*>(&entry) + 98;
  for (std::size_t k = 0; k < offsetof(ExpressionEntry, Deform) - 98; ++k) EXPECT_EQ(0, padding[k]);

  // A second empty store must hand out the very same address, which shows that the entry is shared
  // and not made per store.
  CJXDOMemExpression other;
  auto otherBuffer = SetBuffer(need);
  ASSERT_NE(nullptr, other.GetExpression(otherBuffer.data(), need, nullptr));
  EXPECT_EQ(set->Entries, reinterpret_cast<const ExpressionSet*>(otherBuffer.data())->Entries);
}

TEST(GetExpression, TwoTemplatesGetBoneEntriesAndPackedDeformArrays) {
  CJXDOMemExpression store;
  // The helper gives deform kinds 0 to 4 only, so both templates lack a kind 6 entry and each set
  // array grows by one: 3 becomes 4 and 5 becomes 6.
  auto a = MakeTemplateEx(1, "a", 3, 1);
  auto b = MakeTemplateEx(2, "b", 5, 2);
  ASSERT_EQ(0, store.AddTemplateEx(&a));
  ASSERT_EQ(0, store.AddTemplateEx(&b));
  unsigned long need = 0;
  EXPECT_EQ(nullptr, store.GetExpression(nullptr, 0, &need));
  ASSERT_EQ(kTwoTemplates, need);

  auto buffer = SetBuffer(need);
  auto* base = reinterpret_cast<std::uint8_t*>(buffer.data());
  ASSERT_EQ(base, store.GetExpression(base, need, nullptr));
  const auto* set = reinterpret_cast<const ExpressionSet*>(base);
  ASSERT_EQ(2, set->EntryCount);
  ASSERT_EQ(reinterpret_cast<const ExpressionEntry*>(base + kHeader), set->Entries);
  EXPECT_EQ(reinterpret_cast<const DeformEntry*>(base + kFirstArray), set->Entries[0].Deform);
  // The second array follows the 4 used entries of the first, 16 bytes on. Room is reserved for
  // 128 entries per template, but the arrays are packed, so the unused room gathers at the end.
  EXPECT_EQ(reinterpret_cast<const DeformEntry*>(base + kFirstArray + 4 * 4), set->Entries[1].Deform);

  const _JXDOMemExpressionTemplateEx* sources[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const auto& entry = set->Entries[i];
    const auto& data = sources[i]->Data;
    ASSERT_EQ(data.DeformCount + 1, entry.DeformCount) << "entry " << i;
    EXPECT_EQ(0, std::memcmp(&entry.MorphTarget, &data.MorphTarget, 72));
    // Adding the bone-control entry also replaces all twelve bone controls with 127, so the
    // template's own values (1 to 12 for the first one) must not show up here.
    for (auto value : entry.BoneControl) EXPECT_EQ(127, value);
    EXPECT_EQ(0, std::memcmp(entry.Deform, data.Deform, 4 * data.DeformCount));
    const auto& bone = entry.Deform[data.DeformCount];
    EXPECT_EQ(6, bone.Kind);
    EXPECT_EQ(0, bone.Code);
    EXPECT_EQ(0, bone.Amount);
  }
}

class GetExpressionSizes : public ::testing::TestWithParam<int> {};

// The parameter is the number of templates. The counts i * 37 % 129 run through 0, 37, 74 and so
// on; in the run of 128, template 122 reaches exactly 128 and so has no room for an added entry.
TEST_P(GetExpressionSizes, EntriesAndArraysFollowEachOtherInsideTheBuffer) {
  const int count = GetParam();
  CJXDOMemExpression store;
  for (int i = 0; i < count; ++i) {
    // Counts from 0 to 128, with bone-control entries in some of them.
    auto rec = MakeTemplateEx(std::uint32_t(i), "t", std::uint16_t(i * 37 % 129), std::uint16_t(i));
    // Every third template already holds a kind 6 entry and must not get a second one. With a
    // count of 0 the change is skipped, since entry 0 would not be in use.
    if (i % 3 == 0 && rec.Data.DeformCount > 0) rec.Data.Deform[0].Kind = 6;
    ASSERT_EQ(0, store.AddTemplateEx(&rec));
  }
  unsigned long need = 0;
  store.GetExpression(nullptr, 0, &need);
  ASSERT_EQ(kHeader + kPerTemplate * unsigned(count), need);

  auto buffer = SetBuffer(need);
  auto* base = reinterpret_cast<std::uint8_t*>(buffer.data());
  ASSERT_EQ(base, store.GetExpression(base, need, nullptr));
  const auto* set = reinterpret_cast<const ExpressionSet*>(base);
  ASSERT_EQ(count, set->EntryCount);
  auto* next = reinterpret_cast<const std::uint8_t*>(set->Entries + count);
  for (int i = 0; i < count; ++i) {
    // GetTemplateEx returns its copy with the bone-control entry already added where one is
    // needed, so its count and values can be compared with the set directly. The two paths must
    // keep the same rule.
    _JXDOMemExpressionTemplateEx expected{};
    ASSERT_EQ(0, store.GetTemplateEx(i, &expected));
    const auto& entry = set->Entries[i];
    ASSERT_EQ(next, reinterpret_cast<const std::uint8_t*>(entry.Deform)) << "entry " << i;
    ASSERT_EQ(expected.Data.DeformCount, entry.DeformCount);
    // One comparison covers count, morph targets and bone controls, because the entry and the
    // template data share the layout of their first 98 bytes.
    EXPECT_EQ(0, std::memcmp(&entry, &expected.Data, 98));
    EXPECT_EQ(0, std::memcmp(entry.Deform, expected.Data.Deform, 4 * entry.DeformCount));
    next += 4 * entry.DeformCount;
  }
  // The packed arrays may end before the reserved size, but never past it.
  EXPECT_LE(next, base + need);
}

INSTANTIATE_TEST_SUITE_P(Counts, GetExpressionSizes, ::testing::Values(1, 2, 7, 128));

TEST(GetExpression, BuildsIntoAnUnalignedBuffer) {
  CJXDOMemExpression store;
  auto rec = MakeTemplateEx(1, "a", 2);
  ASSERT_EQ(0, store.AddTemplateEx(&rec));
  auto buffer = SetBuffer(kHeader + kPerTemplate + 8);
  // Starting one byte into an aligned buffer makes every pointer and 16-bit field in the set
  // misaligned. The 8 extra bytes requested above leave room for the shift.
  auto* base = reinterpret_cast<std::uint8_t*>(buffer.data()) + 1;
  ASSERT_EQ(base, store.GetExpression(base, kHeader + kPerTemplate, nullptr));
  // The structs are copied out before use, because reading them through a misaligned pointer is
  // undefined behaviour.
  ExpressionSet header;
  std::memcpy(&header, base, sizeof header);
  EXPECT_EQ(1, header.EntryCount);
  EXPECT_EQ(reinterpret_cast<ExpressionEntry*>(base + kHeader), header.Entries);
  ExpressionEntry entry;
  std::memcpy(&entry, base + kHeader, sizeof entry);
  EXPECT_EQ(3, entry.DeformCount);
  EXPECT_EQ(reinterpret_cast<DeformEntry*>(base + kHeader + sizeof entry), entry.Deform);
}

// The set follows the count, not the list: a count below the list gives that many
// entries, a count of 0 the default set, and a count past the list no set.
TEST(GetExpression, FollowsTheCountNotTheList) {
  struct Case {
    const char* label;
    void (*build)(CJXDOMemExpression&);
    unsigned long need;
    std::uint16_t entries;  // 0: no set
    std::uint16_t firstDeformCount;
  };
  // Both templates are static because the lambdas below must capture nothing: only then do they
  // convert to the plain function pointer in Case.
  static auto a = MakeTemplateEx(1, "a", 2);  // its entry gets a bone-control entry: 3
  static auto plain = MakeTemplate(2, 1);
  const Case cases[] = {
      {"count below the list",
       [](CJXDOMemExpression& s) {
         s.AddTemplateEx(&a);
         // Storing at index 1 lengthens the list to 2 but leaves the count at 1, so the set has
         // one entry.
         s.SetTemplateEx(1, &a);
       },
       kHeader + kPerTemplate, 1, 3},
      {"count 0 with a listed template", [](CJXDOMemExpression& s) { s.SetTemplateEx(0, &a); },
       kHeader + kPerTemplate, 1, 1},
      {"count past the list",
       [](CJXDOMemExpression& s) {
         s.AddTemplateEx(&a);
         // A plain template raises the count to 2 without joining the extended list, which still
         // holds 1. The size is worked out for 2 templates, yet no set can be built.
         s.AddTemplate(&plain);
       },
       kHeader + 2 * kPerTemplate, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CJXDOMemExpression store;
    c.build(store);
    unsigned long need = 0;
    // The buffer has the full size asked for, so a null result can only come from the count and
    // not from a lack of room.
    auto buffer = SetBuffer(c.need);
    void* result = store.GetExpression(buffer.data(), c.need, &need);
    EXPECT_EQ(c.need, need);
    if (c.entries == 0) {
      EXPECT_EQ(nullptr, result);
      continue;
    }
    ASSERT_EQ(buffer.data(), result);
    const auto* set = reinterpret_cast<const ExpressionSet*>(buffer.data());
    ASSERT_EQ(c.entries, set->EntryCount);
    EXPECT_EQ(c.firstDeformCount, set->Entries[0].DeformCount);
  }
}

TEST(GetExpression, RefusesMoreTemplatesThanEntryCountHolds) {
  CJXDOMemExpression store;
  // The list and the count are set directly and have to be kept in step by hand. A 16-bit entry
  // count would turn 65536 into 0, so the call must refuse instead of building a set that looks
  // empty.
  store.m_TemplateExList.assign(65536, MakeTemplateEx(1, "a", 0));
  store.m_nCount = 65536;
  unsigned long need = 0;
  EXPECT_EQ(nullptr, store.GetExpression(nullptr, 0, &need));
  // The size query still answers for a store too large to build, so a size alone does not promise
  // a set.
  ASSERT_EQ(kHeader + kPerTemplate * 65536, need);
  auto buffer = SetBuffer(need);
  EXPECT_EQ(nullptr, store.GetExpression(buffer.data(), need, nullptr));

  store.m_TemplateExList.pop_back();
  store.m_nCount = 65535;
  EXPECT_NE(nullptr, store.GetExpression(buffer.data(), need, nullptr));
  EXPECT_EQ(65535, reinterpret_cast<const ExpressionSet*>(buffer.data())->EntryCount);
}

TEST(GetExpression, CorruptDeformCountStaysInsideTheReservedRoom) {
  auto rec = MakeTemplateEx(1, "a", 128);
  rec.Data.DeformCount = 300;  // as a corrupt blob may bring it
  // The blob is a 4-byte record count followed by the records themselves.
  std::vector<char> blob(4 + sizeof rec);
  const std::int32_t one = 1;
  std::memcpy(blob.data(), &one, 4);
  std::memcpy(blob.data() + 4, &rec, sizeof rec);
  CJXDOMemExpression store;
  ASSERT_EQ(1, store.Import(blob.data(), blob.size()));

  const unsigned long need = kHeader + kPerTemplate;
  auto bytes = std::make_unique<std::uint8_t[]>(need);  // exact size: overruns are caught
  ASSERT_EQ(bytes.get(), store.GetExpression(bytes.get(), need, nullptr));
  ExpressionEntry entry;
  std::memcpy(&entry, bytes.get() + kHeader, sizeof entry);
  // The count of 300 is cut to the 128 entries the record holds. The array is then full, so no
  // bone-control entry is added.
  EXPECT_EQ(128, entry.DeformCount);
  EXPECT_EQ(0, std::memcmp(bytes.get() + kHeader + sizeof entry, rec.Data.Deform, 512));
}

// The set built the plain way, entry by entry through the structs, with the search for a
// bone-control entry written out; pointers are given as they would be at `at`.
std::vector<std::uint8_t> PlainSet(const CJXDOMemExpression& store, const std::uint8_t* at,
                                   std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes, 0);
  const std::size_t n = store.m_TemplateExList.size();
  // The first deform array starts behind all the entries, and this offset moves on by the entries
  // really used.
  std::size_t deform_at = sizeof(ExpressionSet) + n * sizeof(ExpressionEntry);
  ExpressionSet header;
  // Zeroing the whole struct gives its padding a known value. Setting the members alone would not,
  // and the caller compares every byte.
  std::memset(&header, 0, sizeof header);
  header.EntryCount = std::uint16_t(n);
  header.Entries = reinterpret_cast<ExpressionEntry*>(const_cast<std::uint8_t*>(at) + sizeof header);
  std::memcpy(out.data(), &header, sizeof header);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& data = store.m_TemplateExList[i].Data;
    ExpressionEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.DeformCount = data.DeformCount;
    std::memcpy(entry.MorphTarget, data.MorphTarget, sizeof entry.MorphTarget);
    std::memcpy(entry.BoneControl, data.BoneControl, sizeof entry.BoneControl);
    const std::uint16_t used = std::min<std::uint16_t>(data.DeformCount, 128);
    bool bone = false;
    for (std::uint16_t k = 0; k < used; ++k) bone = bone || data.Deform[k].Kind == 6;
    std::vector<DeformEntry> deform(data.Deform, data.Deform + used);
    // An entry is added only if the stored count is below 128 and no used entry has kind 6. Counts
    // of 128, 129 and 300 therefore stay at 128, while 20 without a bone-control entry becomes 21.
    if (data.DeformCount < 128 && !bone) {
      deform.push_back(DeformEntry{6, 0, 0});
      for (auto& value : entry.BoneControl) value = 127;
    }
    entry.DeformCount = std::uint16_t(deform.size());
    entry.Deform = reinterpret_cast<DeformEntry*>(const_cast<std::uint8_t*>(at) + deform_at);
    std::memcpy(out.data() + sizeof header + i * sizeof entry, &entry, sizeof entry);
    std::memcpy(out.data() + deform_at, deform.data(), deform.size() * sizeof(DeformEntry));
    deform_at += deform.size() * sizeof(DeformEntry);
  }
  return out;
}

// Deform counts around every group of 4 and 16 entries the builder copies and searches
// at once, with the bone-control entry nowhere, first, last, in the middle, or just past
// the count (where it must not be seen); the other bytes of every entry hold a 6 too.
TEST(GetExpression, MatchesThePlainEntryByEntryBuild) {
  CJXDOMemExpression store;
  const std::uint16_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 19, 20, 31, 32, 33,
                                  47, 63, 64, 65, 100, 126, 127, 128, 129, 300};
  std::uint32_t guid = 1;
  for (const std::uint16_t count : counts) {
    const std::uint16_t used = std::min<std::uint16_t>(count, 128);
    // These are nowhere, first, last, middle and just past the used entries. For a count of 0,
    // "last" is -1 and the others are 0, which is already past the end.
    const int positions[] = {-1, 0, used - 1, used / 2, used};
    for (const int bone : positions) {
      auto rec = MakeTemplateEx(guid++, "t", 0);
      rec.Data.DeformCount = count;
      for (int k = 0; k < 128; ++k) {
        rec.Data.Deform[k] = DeformEntry{std::uint8_t(k % 5), 6, std::int16_t(0x0606)};
      }
      // With 128 used entries the position just past them lies outside the array, so it is skipped
      // and the record stays without a kind 6 entry.
      if (bone >= 0 && bone < 128) rec.Data.Deform[bone].Kind = 6;
      store.m_TemplateExList.push_back(rec);
    }
  }
  // The records went straight into the list, so the count must be set here; left at 0, the store
  // would give the default set.
  store.m_nCount = static_cast<int>(store.m_TemplateExList.size());
  unsigned long need = 0;
  store.GetExpression(nullptr, 0, &need);
  auto buffer = SetBuffer(need);
  auto* at = reinterpret_cast<std::uint8_t*>(buffer.data());
  ASSERT_EQ(at, store.GetExpression(at, need, nullptr));
  // The expected bytes are built in a separate buffer but with pointers for the real address, so
  // pointer fields compare equal too. The unused room at the end is compared as well and must be
  // zero.
  const std::vector<std::uint8_t> plain = PlainSet(store, at, need);
  for (std::size_t b = 0; b < need; ++b) {
    ASSERT_EQ(at[b], plain[b]) << "byte " << b << " of the set";
  }
  // The search alone, as the template copies use it, agrees with the set.
  const auto* entries = reinterpret_cast<const ExpressionSet*>(at)->Entries;
  for (std::size_t i = 0; i < store.m_TemplateExList.size(); ++i) {
    const auto& data = store.m_TemplateExList[i].Data;
    // The set's count exceeds the capped template count only where an entry was added.
    const bool added = entries[i].DeformCount > std::min<std::uint16_t>(data.DeformCount, 128);
    EXPECT_EQ(raruz::expression::NeedsBoneControlEntry(data), added) << "template " << i;
  }
}

// A host-built set of entries whose deform entries live in their own arrays.
struct HostSet {
  // Entry k gets 2 + k deform entries and seed 10 + k, so the entries differ. The set points into
  // this object's own vectors: a copy would still point at the original, and resizing a vector
  // would leave dangling pointers.
  explicit HostSet(std::size_t n) : entries(n), deforms(n) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto source = MakeTemplateEx(0, "", std::uint16_t(2 + k), std::uint16_t(10 + k));
      std::memset(&entries[k], 0, sizeof entries[k]);
      std::memcpy(&entries[k], &source.Data, 98);
      deforms[k].assign(source.Data.Deform, source.Data.Deform + source.Data.DeformCount);
      entries[k].Deform = deforms[k].data();
    }
    set.EntryCount = std::uint16_t(n);
    set.Entries = entries.data();
  }
  ExpressionSet set{};
  std::vector<ExpressionEntry> entries;
  std::vector<std::vector<DeformEntry>> deforms;
};

TEST(SetExpression, AppendsOneTemplatePerEntryAsGiven) {
  CJXDOMemExpression store;
  auto existing = MakeTemplateEx(5, "kept", 1);
  ASSERT_EQ(0, store.AddTemplateEx(&existing));
  HostSet host(2);
  ASSERT_EQ(1, store.SetExpression(&host.set));
  EXPECT_EQ(3, store.GetTotalSize());
  ASSERT_EQ(3u, store.m_TemplateExList.size());
  EXPECT_TRUE(SameBytes(existing, store.m_TemplateExList[0]));
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& rec = store.m_TemplateExList[k + 1];
    _JXDOMemExpressionTemplateEx expected;
    // Whole records are compared, so the name, the padding and the unused deform entries of an
    // appended template must all be zero.
    std::memset(&expected, 0, sizeof expected);
    expected.GUID = 32768;
    std::memcpy(&expected.Data, &host.entries[k], 98);
    std::memcpy(expected.Data.Deform, host.deforms[k].data(), 4 * host.deforms[k].size());
    EXPECT_TRUE(SameBytes(expected, rec)) << "entry " << k;  // no bone entry added
  }
}

TEST(SetExpression, NullAndEmptySets) {
  CJXDOMemExpression store;
  EXPECT_EQ(0, store.SetExpression(nullptr));
  ExpressionSet empty{};
  empty.Entries = nullptr;
  // An empty set is valid even with null entries: it succeeds and appends nothing, while a null
  // set fails.
  EXPECT_EQ(1, store.SetExpression(&empty));
  EXPECT_EQ(0, store.GetTotalSize());
}

TEST(SetExpression, RefusesWholeSetThatNamesMissingDeformEntries) {
  CJXDOMemExpression store;
  HostSet host(3);
  // Only the last of three entries is bad, so the checks below show that the two good ones before
  // it are not appended either.
  host.entries[2].Deform = nullptr;  // its count says 4
  EXPECT_EQ(0, store.SetExpression(&host.set));
  EXPECT_EQ(0, store.GetTotalSize());
  EXPECT_TRUE(store.m_TemplateExList.empty());

  host.set.Entries = nullptr;
  EXPECT_EQ(0, store.SetExpression(&host.set));

  HostSet bare(1);
  // A null Deform pointer is accepted when the count is 0, because nothing is read through it.
  bare.entries[0].DeformCount = 0;
  bare.entries[0].Deform = nullptr;  // nothing to point to
  ASSERT_EQ(1, store.SetExpression(&bare.set));
  ASSERT_EQ(1, store.GetTotalSize());
  EXPECT_EQ(0, store.m_TemplateExList[0].Data.DeformCount);
}

TEST(SetExpression, TakesAtMost128DeformEntries) {
  HostSet host(1);
  auto deforms = std::make_unique<DeformEntry[]>(128);  // exact size: over-reads are caught
  for (int k = 0; k < 128; ++k) deforms[k] = DeformEntry{1, std::uint8_t(k), std::int16_t(-k)};
  // The count claims 500 entries where 128 exist; the stored count must be cut as well as the
  // copy.
  host.entries[0].DeformCount = 500;
  host.entries[0].Deform = deforms.get();
  CJXDOMemExpression store;
  ASSERT_EQ(1, store.SetExpression(&host.set));
  const auto& data = store.m_TemplateExList[0].Data;
  EXPECT_EQ(128, data.DeformCount);
  EXPECT_EQ(0, std::memcmp(data.Deform, deforms.get(), 512));
}

TEST(SetExpression, ReadsBackWhatGetExpressionBuilt) {
  CJXDOMemExpression source;
  for (int i = 0; i < 4; ++i) {
    // The deform counts are 0, 40, 80 and 120, all below 128 and without kind 6, so the built set
    // holds 1, 41, 81 and 121.
    auto rec = MakeTemplateEx(std::uint32_t(100 + i), "src", std::uint16_t(i * 40), std::uint16_t(i));
    ASSERT_EQ(0, source.AddTemplateEx(&rec));
  }
  unsigned long need = 0;
  source.GetExpression(nullptr, 0, &need);
  auto buffer = SetBuffer(need);
  ASSERT_NE(nullptr, source.GetExpression(buffer.data(), need, nullptr));

  CJXDOMemExpression copy;
  ASSERT_EQ(1, copy.SetExpression(buffer.data()));
  ASSERT_EQ(4, copy.GetTotalSize());
  for (int i = 0; i < 4; ++i) {
    _JXDOMemExpressionTemplateEx expected{};
    ASSERT_EQ(0, source.GetTemplateEx(i, &expected));
    // The comparison includes the GUID, and a set carries none: appended templates get 32768, so
    // the expected copy needs it too.
    expected.GUID = 32768;
    EXPECT_EQ(1, copy.CompareExpressionEx(&expected, &copy.m_TemplateExList[std::size_t(i)]));
    // Names do not travel through a set either, so "src" is lost.
    EXPECT_EQ('\0', copy.m_TemplateExList[std::size_t(i)].Name[0]);
  }
}

TEST(SetExpression, DefaultSetGivesOneNeutralTemplate) {
  CJXDOMemExpression empty;
  auto buffer = SetBuffer(kHeader + kPerTemplate);
  ASSERT_NE(nullptr, empty.GetExpression(buffer.data(), kHeader + kPerTemplate, nullptr));
  CJXDOMemExpression store;
  // The entry lies outside the buffer, so this also checks that the set is read through its
  // pointer and not by a fixed layout.
  ASSERT_EQ(1, store.SetExpression(buffer.data()));
  ASSERT_EQ(1, store.GetTotalSize());
  const auto& data = store.m_TemplateExList[0].Data;
  EXPECT_EQ(1, data.DeformCount);
  EXPECT_EQ(5, data.Deform[0].Kind);
  for (auto value : data.BoneControl) EXPECT_EQ(127, value);
}

}  // namespace
