// Record operations of the comic store: the three forms' round trips, what each write
// clears, the slot behind the last template, result codes and FindTemplate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "comic_fixtures.h"

namespace {

using comic_test::MakeTemplate;

// Builds a text style in which each byte is known. Zeroing the whole struct first also settles
// padding and the tails behind both texts, which matters because the round trip compares it with
// memcmp. sizeof of a u"" literal counts the NUL, so u"Sans" copies 5 units, or 10 bytes.
_JXDOMemComicTextInfoU SomeTextStyle() {
  _JXDOMemComicTextInfoU info;
  std::memset(&info, 0, sizeof info);
  info.TextParams[0] = 3;
  std::memcpy(info.FontName, u"Sans", sizeof u"Sans");
  std::memcpy(info.Text, u"Hello", sizeof u"Hello");
  info.Color[3] = 255;
  return info;
}

// Works on raw bytes, so a struct passes only if its padding is zero too; a length of 0 gives
// true.
bool IsZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t k = 0; k < n; ++k)
    if (b[k] != 0) return false;
  return true;
}

// Takes one slot through add, text style and rewrite. SetTextInfo has to come between the two Ex
// writes, so that the second one has a style to clear.
TEST(ComicRecords, ExTemplateRoundTripClearsTextStyle) {
  CJXDOMemComic store;
  auto t = MakeTemplate("12ab", 7, {3, 0, 2});
  t.StampCheckSum = 0xCAFE;
  t.HasExtInfo = 1;
  t.ExtInfo = comic_test::IdentityExtension();
  auto style = SomeTextStyle();
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  ASSERT_EQ(store.SetTextInfo(0, &style), 0);

  _JXDOMemComicTemplateExTbU whole;
  ASSERT_EQ(store.GetExTbTemplate(0, &whole), 0);
  // The test never sets this flag itself: SetTextInfo raises it when it stores the style.
  EXPECT_EQ(whole.HasTextInfo, 1);
  EXPECT_EQ(std::memcmp(&whole.TextInfo, &style, sizeof style), 0);

  // Writing the Ex form again drops the text style.
  ASSERT_EQ(store.SetExTemplate(0, &t), 0);
  ASSERT_EQ(store.GetExTbTemplate(0, &whole), 0);
  // The Ex form is the leading part of the whole record, so sizeof t bytes cover the template, its
  // checksum and its extension. The text part lies behind them and needs its own checks.
  EXPECT_EQ(std::memcmp(&whole, &t, sizeof t), 0);
  EXPECT_EQ(whole.HasTextInfo, 0);
  EXPECT_TRUE(IsZero(&whole.TextInfo, sizeof whole.TextInfo));

  _JXDOMemComicTemplateEx back;
  ASSERT_EQ(store.GetExTemplate(0, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
  EXPECT_EQ(store.GetTotalSize(), 1);
}

TEST(ComicRecords, PlayedFormWriteClearsExtensionAndChecksum) {
  CJXDOMemComic store;
  auto ex = comic_test::WithExtension(MakeTemplate("1", 1, {2}), comic_test::IdentityExtension());
  ex.StampCheckSum = 99;
  ASSERT_EQ(store.AddExTemplate(&ex), 0);

  _JXDOMemComicTemplate played;
  // The played form is a byte prefix of the Ex form; copying only its size leaves checksum and
  // extension behind.
  std::memcpy(&played, &ex, sizeof played);
  // SetTemplate overwrites slot 0, which still holds an extension and checksum 99, while
  // AddTemplate fills slot 1. The loop expects the same cleared result from both ways of writing.
  ASSERT_EQ(store.SetTemplate(0, &played), 0);
  ASSERT_EQ(store.AddTemplate(&played), 0);
  for (int i = 0; i < 2; ++i) {
    _JXDOMemComicTemplateEx back;
    ASSERT_EQ(store.GetExTemplate(i, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &played, sizeof played), 0);
    EXPECT_EQ(back.StampCheckSum, 0u);
    EXPECT_EQ(back.HasExtInfo, 0);
    EXPECT_TRUE(IsZero(&back.ExtInfo, sizeof back.ExtInfo));
  }
}

TEST(ComicRecords, WholeRecordRoundTrip) {
  CJXDOMemComic store;
  _JXDOMemComicTemplateExTbU record;
  // The whole-record form is stored as raw bytes, without clearing or correcting anything. Even a
  // one-byte count of 0x5A would be 90, more than the 64 keys of a track, and it still has to come
  // back as written.
  std::memset(&record, 0x5A, sizeof record);
  ASSERT_EQ(store.AddExTbTemplate(&record), 0);
  _JXDOMemComicTemplateExTbU back;
  ASSERT_EQ(store.GetExTbTemplate(0, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
}

TEST(ComicRecords, SlotBehindLastTemplateIsWritableWithoutCounting) {
  CJXDOMemComic store;
  auto t = MakeTemplate("1", 1);
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  auto e = comic_test::DrivingExtension(10);
  // Index 1 equals the count: the extension calls accept 0 up to and including the count. The
  // write does not turn the slot into a template, so the total stays 1.
  EXPECT_EQ(store.SetExtInfo(1, &e), 0);
  EXPECT_EQ(store.GetTotalSize(), 1);
  _JXDOMemComicExtInfo back;
  ASSERT_EQ(store.GetExtInfo(1, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
  // The stamp setters take only existing templates.
  EXPECT_EQ(store.SetStampImageId(1, 5), -1);
  EXPECT_EQ(store.SetStampImageCheckSum(1, 5), -1);
}

TEST(ComicRecords, FullBlockRefusesAndKeepsCount) {
  // The constructor argument is the block's capacity in records, and the Ex and played forms use
  // up the same slots.
  CJXDOMemComic store(2);
  auto t = MakeTemplate("1", 1);
  _JXDOMemComicTemplate played;
  std::memcpy(&played, &t, sizeof played);
  _JXDOMemComicTemplateExTbU whole{};
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  ASSERT_EQ(store.AddTemplate(&played), 0);
  EXPECT_EQ(store.AddExTemplate(&t), -1);
  EXPECT_EQ(store.AddTemplate(&played), -1);
  EXPECT_EQ(store.AddExTbTemplate(&whole), -1);
  EXPECT_EQ(store.GetTotalSize(), 2);
  // Slot 2 is in range but outside the block.
  EXPECT_EQ(store.GetExTemplate(2, &t), -1);
  // With two templates, index 2 passes the range check and fails only at the end of the block,
  // hence -1. An index that fails the range check, such as 3, gets -2 from this method.
  EXPECT_EQ(store.IsExtAnimation(2), -1);
  EXPECT_EQ(store.GetExtInfo(2, &t.ExtInfo), -1);
}

// Every operation's answer to a null record and to an index out of range, on a store
// of two templates (indexes 0..2 are in range).
TEST(ComicRecords, ResultCodesForBadArguments) {
  CJXDOMemComic store;
  auto t = MakeTemplate("1", 1);
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  _JXDOMemComicTemplate played{};
  _JXDOMemComicTemplateExTbU whole{};
  _JXDOMemComicExtInfo e{};
  _JXDOMemComicTextInfoU info{};
  struct Case {
    const char* what;
    // Captures the test's locals by reference and runs only in the loop below, so the store and
    // records must outlive the table.
    std::function<int()> call;
    int expected;
  };
  // The codes are not uniform. The ExTb calls answer -2 to null and to a bad index alike, the Ex
  // and played accessors tell them apart as -1 and -2, and SetExtInfo gives -1 for both. The stamp
  // setters already refuse index 2, since they need an existing template.
  const std::vector<Case> cases = {
      {"AddTemplate null", [&] { return store.AddTemplate(nullptr); }, -2},
      {"AddExTemplate null", [&] { return store.AddExTemplate(nullptr); }, -2},
      {"AddExTbTemplate null", [&] { return store.AddExTbTemplate(nullptr); }, -2},
      {"GetExTbTemplate null", [&] { return store.GetExTbTemplate(0, nullptr); }, -2},
      {"GetExTbTemplate past", [&] { return store.GetExTbTemplate(3, &whole); }, -2},
      {"GetExTbTemplate negative", [&] { return store.GetExTbTemplate(-1, &whole); }, -2},
      {"SetExTbTemplate past", [&] { return store.SetExTbTemplate(3, &whole); }, -2},
      {"SetExTbTemplate null", [&] { return store.SetExTbTemplate(0, nullptr); }, -2},
      {"GetExTemplate null", [&] { return store.GetExTemplate(0, nullptr); }, -1},
      {"GetExTemplate past", [&] { return store.GetExTemplate(3, &t); }, -2},
      {"SetExTemplate null", [&] { return store.SetExTemplate(0, nullptr); }, -1},
      {"SetExTemplate negative", [&] { return store.SetExTemplate(-1, &t); }, -2},
      {"GetTemplate null", [&] { return store.GetTemplate(0, nullptr); }, -1},
      {"GetTemplate past", [&] { return store.GetTemplate(3, &played); }, -2},
      {"SetTemplate null", [&] { return store.SetTemplate(0, nullptr); }, -1},
      {"SetTemplate past", [&] { return store.SetTemplate(3, &played); }, -2},
      {"SetExtInfo past", [&] { return store.SetExtInfo(3, &e); }, -1},
      {"SetExtInfo null", [&] { return store.SetExtInfo(0, nullptr); }, -1},
      {"GetExtInfo past", [&] { return store.GetExtInfo(3, &e); }, -2},
      {"GetExtInfo null", [&] { return store.GetExtInfo(0, nullptr); }, -2},
      {"SetExtSubImageKey past", [&] { return store.SetExtSubImageKey(3, 0, 1); }, -1},
      {"SetExtSubImageInfo past", [&] { return store.SetExtSubImageInfo(3, 1, 1, 1); }, -1},
      {"IsExtAnimation past", [&] { return store.IsExtAnimation(3); }, -2},
      {"IsExtAnimation negative", [&] { return store.IsExtAnimation(-1); }, -2},
      {"SetStampImageId negative", [&] { return store.SetStampImageId(-1, 1); }, -1},
      {"SetStampImageCheckSum past", [&] { return store.SetStampImageCheckSum(2, 1); }, -1},
      {"SetTextInfo past", [&] { return store.SetTextInfo(3, &info); }, -1},
      {"SetTextInfo null", [&] { return store.SetTextInfo(0, nullptr); }, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  EXPECT_EQ(store.GetTotalSize(), 2);
}

// An imported count can name slots whose byte offsets pass 4 GiB; such an offset must
// not wrap around onto record 0.
TEST(ComicRecords, SlotsPastFourGiBDoNotWrapOntoTheBlock) {
  CJXDOMemComic store;
  // Finds the first index whose byte offset lies past 2^32. If a record had 3000 bytes, 4294967296
  // / 3000 + 1 would give 1431656, whose offset 4294968000 is 704 in 32 bits, inside record 0. The
  // cast comes before the + 1 because the 32-bit maximum plus one would itself wrap to 0.
  const auto wrapping =
      static_cast<int>((std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1) /
                           CJXDOMemComic::kRecordSize + 1);
  // Precondition of the test: the wrapped offset must fall inside the block. Otherwise even 32-bit
  // arithmetic would end in a refusal, and the checks below would prove nothing.
  ASSERT_LT(std::uint64_t(wrapping) * CJXDOMemComic::kRecordSize % (std::uint64_t{1} << 32),
            std::uint64_t{store.m_dwBufferSize});
  std::vector<char> blob(4 + CJXDOMemComic::kRecordSize, 0x11);
  // One more than the index, so that the index counts as an existing template and gets past the
  // range check. Import accepts this count although the blob carries a single record.
  const std::int32_t count = wrapping + 1;
  std::memcpy(blob.data(), &count, 4);
  ASSERT_EQ(store.Import(blob.data(), static_cast<unsigned long>(blob.size())), 1);

  _JXDOMemComicTemplateExTbU record;
  std::memset(&record, 0x77, sizeof record);
  // -1 means in range but outside the block; -2 would show that the index had already failed the
  // range check.
  EXPECT_EQ(store.SetExTbTemplate(wrapping, &record), -1);
  EXPECT_EQ(store.GetExTbTemplate(wrapping, &record), -1);
  auto e = comic_test::IdentityExtension();
  // SetExtInfo answers -1 to a bad index as well, so the code alone does not tell which check
  // refused. The comparison of record 0 below shows that nothing was written there.
  EXPECT_EQ(store.SetExtInfo(wrapping, &e), -1);
  _JXDOMemComicTemplateExTbU first;
  ASSERT_EQ(store.GetExTbTemplate(0, &first), 0);
  const std::vector<char> unchanged(sizeof first, 0x11);
  EXPECT_EQ(std::memcmp(&first, unchanged.data(), sizeof first), 0);
}

// A negative count from a blob names no slot to append to.
TEST(ComicRecords, NegativeCountRefusesAppending) {
  CJXDOMemComic store;
  std::vector<char> blob(4, 0);
  const std::int32_t count = -1;
  std::memcpy(blob.data(), &count, 4);
  ASSERT_EQ(store.Import(blob.data(), 4), 1);
  _JXDOMemComicTemplateExTbU whole{};
  auto t = MakeTemplate("1", 1);
  EXPECT_EQ(store.AddExTbTemplate(&whole), -2);
  EXPECT_EQ(store.AddExTemplate(&t), -2);
  // The refused adds leave the count as imported; a stray increment would show as 0.
  EXPECT_EQ(store.GetTotalSize(), -1);
}

TEST(ComicRecords, FindTemplateByNameAndIdentifier) {
  CJXDOMemComic store;
  auto a = MakeTemplate("AB", 5);
  auto b = MakeTemplate("cd", 6);
  auto c = MakeTemplate("ABCDEFGHIJKL", 7);  // fills the name field, no NUL
  auto d = MakeTemplate("ab", 8);
  for (auto* t : {&a, &b, &c, &d}) ASSERT_EQ(store.AddExTemplate(t), 0);
  // With neither a name nor an identifier there is nothing to search for, which is a bad argument
  // and not a miss (-1).
  EXPECT_EQ(store.FindTemplate(nullptr, 0), -2);
  // Identifier 0 matches any template, case is ignored and the lowest index wins: "AB" in slot 0
  // comes before "ab" in slot 3.
  EXPECT_EQ(store.FindTemplate("ab", 0), 0);
  EXPECT_EQ(store.FindTemplate("ab", 8), 3);
  // Name and identifier must match in the same template; 6 belongs to "cd".
  EXPECT_EQ(store.FindTemplate("ab", 6), -1);
  EXPECT_EQ(store.FindTemplate(nullptr, 6), 1);
  EXPECT_EQ(store.FindTemplate("a", 0), -1);
  // The stored name has 12 letters and no NUL, so the comparison has to end with the field. One
  // letter more, as in the next check, must not match.
  EXPECT_EQ(store.FindTemplate("abcdefghijkl", 0), 2);
  EXPECT_EQ(store.FindTemplate("abcdefghijklm", 0), -1);
  EXPECT_EQ(store.FindTemplate("zz", 0), -1);
}

}  // namespace
