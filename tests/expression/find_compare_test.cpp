// Searching the extended templates by name and GUID, and the two expression
// comparisons: which fields count and which do not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "expression/expression_store.h"
#include "expression_fixtures.h"

namespace {
using raruz::test::MakeTemplate;
using raruz::test::MakeTemplateEx;

const std::string kFullName(64, 'n');  // fills the Name field, leaving no NUL

class FindTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto full = MakeTemplateEx(40, "", 0);
    std::memcpy(full.Name, kFullName.data(), 64);
    // The indexes are 0 and 2 for "smile", 1 for "Frown" and 3 for the full-length name. The
    // repeated name shows which match wins, and the different GUIDs tell the two apart.
    for (auto rec : {MakeTemplateEx(10, "smile", 1), MakeTemplateEx(20, "Frown", 1),
                     MakeTemplateEx(30, "smile", 1), full}) {
      ASSERT_EQ(0, store.AddTemplateEx(&rec));
    }
  }
  CJXDOMemExpression store;
};

struct FindCase {
  const char* label;
  std::string name;  // "<null>" passes a null name
  // 0 means that no GUID is searched for.
  unsigned long guid;
  // The index of the match, -1 when nothing matches, or -2 when neither a name nor a GUID is
  // given.
  int expected;
};

// GoogleTest finds this overload through the argument's type and prints the label for a failing
// case.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.label; }

// Joining the fixture with the parameter interface lets these cases and the plain TEST_F below
// share one prepared store.
class FindTemplateCases : public FindTemplateTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindTemplateCases, FindsFirstMatchOfNameAndGuid) {
  const auto& c = GetParam();
  const char* name = c.name == "<null>" ? nullptr : c.name.c_str();
  EXPECT_EQ(c.expected, store.FindTemplate(name, c.guid));
}

// When both keys are given, both must match the same template: "smile" with 30 passes over index
// 0, whose GUID is 10, and finds index 2, while "smile" with 20 finds nothing. The full-field
// cases try 63, 64 and 65 characters, since a comparison limited to the field's 64 would wrongly
// accept the longest.
INSTANTIATE_TEST_SUITE_P(
    Keys, FindTemplateCases,
    ::testing::Values(FindCase{"NoKey", "<null>", 0, -2}, FindCase{"NameIgnoresCase", "SMILE", 0, 0},
                      FindCase{"NameAndGuidBoth", "smile", 30, 2},
                      FindCase{"NameWithOtherGuid", "smile", 20, -1},
                      FindCase{"GuidAlone", "<null>", 20, 1},
                      FindCase{"UnknownGuid", "<null>", 99, -1},
                      FindCase{"MixedCaseStored", "fROWN", 0, 1},
                      FindCase{"PrefixIsNoMatch", "smil", 0, -1},
                      FindCase{"LongerIsNoMatch", "smiles", 0, -1},
                      FindCase{"EmptyName", "", 0, -1},
                      FindCase{"FullField", kFullName, 0, 3},
                      FindCase{"FullFieldUpper", std::string(64, 'N'), 40, 3},
                      FindCase{"PastFullField", kFullName + "n", 0, -1},
                      FindCase{"ShortOfFullField", kFullName.substr(0, 63), 0, -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FindTemplate, EmptyStoreFindsNothing) {
  CJXDOMemExpression store;
  EXPECT_EQ(-1, store.FindTemplate("smile", 0));
  EXPECT_EQ(-1, store.FindTemplate(nullptr, 10));
  // Having no key is reported as -2 even when there is nothing to search.
  EXPECT_EQ(-2, store.FindTemplate(nullptr, 0));
}

TEST_F(FindTemplateTest, SearchesOnlyCountedTemplatesThatTheListHolds) {
  auto appended = MakeTemplateEx(50, "late", 1);
  // Index 4 is just behind the four counted templates, so the list grows to 5 while the count
  // stays at 4.
  ASSERT_EQ(0, store.SetTemplateEx(4, &appended));  // in the list, past the count
  EXPECT_EQ(-1, store.FindTemplate(nullptr, 50));

  // The search must stop at the end of the five-element list, not at the count of 100. "LATE" is
  // now found at index 4, because the count covers it.
  store.m_nCount = 100;  // counted past the list, as after plain additions
  EXPECT_EQ(-1, store.FindTemplate("nobody", 0));
  EXPECT_EQ(4, store.FindTemplate("LATE", 0));
}

// A change to one of two equal templates, and whether they still compare equal.
struct CompareCase {
  const char* label;
  // Applied to the second of two identical records, so a result of 0 can come only from this
  // change.
  std::function<void(_JXDOMemExpressionTemplateEx&)> change;
  int expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.label; }

class CompareExpressionExCases : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareExpressionExCases, ComparesExpressionNotName) {
  auto a = std::make_unique<_JXDOMemExpressionTemplateEx>(MakeTemplateEx(7, "same", 6));
  auto b = std::make_unique<_JXDOMemExpressionTemplateEx>(*a);
  GetParam().change(*b);
  CJXDOMemExpression store;
  EXPECT_EQ(GetParam().expected, store.CompareExpressionEx(a.get(), b.get()));
  // The swapped order must agree; this matters for DeformCount, where either side may hold the
  // smaller count.
  EXPECT_EQ(GetParam().expected, store.CompareExpressionEx(b.get(), a.get()));
}

// The records use 6 deform entries, so index 5 is the last that counts and index 6 the first that
// does not. Each new value must differ from the one the helper wrote, or the case would test
// nothing: the last morph target goes from 135 to 1, and the last used Amount from 5 * 3 - 7 = 8
// to 99.
INSTANTIATE_TEST_SUITE_P(
    Fields, CompareExpressionExCases,
    ::testing::Values(
        CompareCase{"Identical", [](auto&) {}, 1},
        CompareCase{"Name", [](auto& r) { r.Name[0] = 'S'; }, 1},
        CompareCase{"Padding", [](auto& r) { r.Padding[1] = 1; }, 1},
        CompareCase{"DeformPastCount", [](auto& r) { r.Data.Deform[6].Amount = 5; }, 1},
        CompareCase{"Guid", [](auto& r) { r.GUID = 8; }, 0},
        CompareCase{"LastMorphTarget", [](auto& r) { r.Data.MorphTarget[35] = 1; }, 0},
        CompareCase{"FirstBoneControl", [](auto& r) { r.Data.BoneControl[0] = 999; }, 0},
        CompareCase{"LastBoneControl", [](auto& r) { r.Data.BoneControl[11] = 1; }, 0},
        CompareCase{"DeformCount", [](auto& r) { r.Data.DeformCount = 5; }, 0},
        CompareCase{"LastDeformInUse", [](auto& r) { r.Data.Deform[5].Amount = 99; }, 0},
        CompareCase{"FirstDeformCode", [](auto& r) { r.Data.Deform[0].Code = 99; }, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CompareExpressionEx, CountPastTheArrayComparesAtMost128Entries) {
  // Heap records at their exact size: comparing beyond 128 entries would be caught.
  auto a = std::make_unique<_JXDOMemExpressionTemplateEx>(MakeTemplateEx(7, "x", 128));
  // Both records carry the same count of 300, so the counts match and the comparison goes on to
  // the entries.
  a->Data.DeformCount = 300;
  auto b = std::make_unique<_JXDOMemExpressionTemplateEx>(*a);
  CJXDOMemExpression store;
  EXPECT_EQ(1, store.CompareExpressionEx(a.get(), b.get()));
  // The helper gave this entry kind 127 % 5 = 2, so 4 is a real change. It shows that the cap
  // still includes the last entry.
  b->Data.Deform[127].Kind = 4;
  EXPECT_EQ(0, store.CompareExpressionEx(a.get(), b.get()));
}

struct PlainCompareCase {
  const char* label;
  // The plain template is a different record type with its fields directly inside it, so it needs
  // its own case struct.
  std::function<void(_JXDOMemExpressionTemplate&)> change;
  int expected;
};

void PrintTo(const PlainCompareCase& c, std::ostream* os) { *os << c.label; }

class CompareExpressionCases : public ::testing::TestWithParam<PlainCompareCase> {};

TEST_P(CompareExpressionCases, ComparesExpressionNotName) {
  auto a = std::make_unique<_JXDOMemExpressionTemplate>(MakeTemplate(7, 4));
  auto b = std::make_unique<_JXDOMemExpressionTemplate>(*a);
  GetParam().change(*b);
  CJXDOMemExpression store;
  EXPECT_EQ(GetParam().expected, store.CompareExpression(a.get(), b.get()));
}

// With 4 deform entries in use, index 3 is the last that counts and index 4 is ignored. The helper
// fills the first padding byte with 0xA5, so setting it to 1 shows that padding is left out of the
// comparison.
INSTANTIATE_TEST_SUITE_P(
    Fields, CompareExpressionCases,
    ::testing::Values(
        PlainCompareCase{"Identical", [](auto&) {}, 1},
        PlainCompareCase{"Name", [](auto& r) { r.Name[63] = 'z'; }, 1},
        PlainCompareCase{"Padding", [](auto& r) { r.Padding[0] = 1; }, 1},
        PlainCompareCase{"DeformPastCount", [](auto& r) { r.Deform[4].Kind = 6; }, 1},
        PlainCompareCase{"Guid", [](auto& r) { r.GUID = 0; }, 0},
        PlainCompareCase{"FirstMorphTarget", [](auto& r) { r.MorphTarget[0] = 0; }, 0},
        PlainCompareCase{"DeformCount", [](auto& r) { r.DeformCount = 3; }, 0},
        PlainCompareCase{"LastDeformInUse", [](auto& r) { r.Deform[3].Kind = 6; }, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
