// The store's template files: round trips through ".tpl" and packages, the extension
// rule, package walks over hand-made files, missing files, and failed saves that must
// leave the earlier file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expression/expression_files.h"
#include "expression/expression_store.h"
#include "expression/expression_files_fixtures.h"
#include "expression/expression_fixtures.h"
#include "platform/file_faults.h"

namespace {
using namespace raruz::expression;
using raruz::test::Bytes;
using raruz::test::MakeTemplateEx;
using raruz::test::PackageBuilder;
using raruz::test::Put32;
using ::testing::ElementsAre;

MATCHER_P3(Entry, kind, code, amount, "") {
  return arg.Kind == kind && arg.Code == code && arg.Amount == amount;
}

std::vector<DeformEntry> Entries(const _JXDOMemExpressionTemplateEx& rec) {
  return {rec.Data.Deform, rec.Data.Deform + rec.Data.DeformCount};
}

_JXDOMemExpressionTemplateEx Zeroed() {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  return rec;
}

// A template with deform entries of every kind, the codes 3 and 12 among them.
_JXDOMemExpressionTemplateEx Sample() {
  auto rec = MakeTemplateEx(0xC0FFEE01u, "sample", 6, 3);
  rec.Data.Deform[0] = {0, 3, -20};
  rec.Data.Deform[1] = {kKindBoneControl, 0, 0};
  rec.Data.Deform[2] = {4, 12, 300};
  rec.Data.Deform[3] = {kKindMorphTarget, 0, 0};
  rec.Data.Deform[4] = {2, 7, 32767};
  rec.Data.Deform[5] = {1, 0, -32768};
  return rec;
}

// What a load of Sample's text gives: the block entries where the blocks stand, then the
// deform entries of kinds 0 to 4 in file order.
void ExpectLoadedSample(const _JXDOMemExpressionTemplateEx& got) {
  const auto want = Sample();
  EXPECT_EQ(want.GUID, got.GUID);
  EXPECT_EQ(0, std::memcmp(want.Data.MorphTarget, got.Data.MorphTarget, 72));
  EXPECT_EQ(0, std::memcmp(want.Data.BoneControl, got.Data.BoneControl, 24));
  EXPECT_THAT(Entries(got), ElementsAre(Entry(5, 0, 0), Entry(6, 0, 0), Entry(0, 3, -20),
                                        Entry(4, 12, 300), Entry(2, 7, 32767),
                                        Entry(1, 0, -32768)));
}

Bytes SampleText() {
  const std::string text = BuildTemplateText(Sample());
  return Bytes(text.c_str(), text.size() + 1);
}

class ExpressionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { raruz::test::Faults() = raruz::test::FileFaults{}; }
  void TearDown() override { raruz::test::Faults() = raruz::test::FileFaults{}; }

  int Load(const std::string& name, _JXDOMemExpressionTemplateEx& rec) {
    return store.LoadTemplateFromFile(dir.Wide(name).c_str(), &rec);
  }

  raruz::test::ScratchFolder dir;
  raruz::platform::ScopedFileSyscalls seam{raruz::test::FaultyFileSyscalls()};
  CJXDOMemExpression store;
};

TEST_F(ExpressionFilesTest, TextRoundTripReplacesTheExtension) {
  dir.Write("a/b/keep", "");
  auto rec = Sample();
  ASSERT_EQ(0, store.SaveTemplateToFile(dir.Wide("a/b/smile.xyz").c_str(), nullptr, &rec));
  EXPECT_THAT(dir.Listing("a/b"), ElementsAre("keep", "smile.tpl"));
  EXPECT_EQ(SampleText(), dir.Read("a/b/smile.tpl"));  // the text and its NUL

  auto back = Zeroed();
  std::strcpy(back.Name, "kept");
  ASSERT_EQ(0, Load("a/b/smile.tpl", back));
  ExpectLoadedSample(back);
  EXPECT_STREQ("kept", back.Name);  // no file sets a name

  // A name without an extension gets one; only the last '.' of the file name counts.
  std::filesystem::create_directories(dir.File("c.d"));
  ASSERT_EQ(0, store.SaveTemplateToFile(dir.Wide("c.d/plain").c_str(), nullptr, &rec));
  ASSERT_EQ(0, store.SaveTemplateToFile(dir.Wide("c.d/two.dots.x").c_str(), nullptr, &rec));
  EXPECT_THAT(dir.Listing("c.d"), ElementsAre("plain.tpl", "two.dots.tpl"));
}

TEST_F(ExpressionFilesTest, PackageRoundTripKeepsThePathAsGiven) {
  dir.Write("face.bmp", raruz::test::TinyBmp());
  auto rec = Sample();
  ASSERT_EQ(0, store.SaveTemplateToFile(dir.Wide("face.dat").c_str(), dir.Wide("face.bmp").c_str(),
                                        &rec));
  EXPECT_FALSE(dir.Exists("face.tpl"));

  Bytes thm;
  Put32(thm, 2);
  Put32(thm, 2);
  Put32(thm, 1);  // BGR, as a 24-bit BMP decodes
  thm += raruz::test::TinyBmpPixels();
  const Bytes want = PackageBuilder("pak", 2).Entry("thm", thm).Entry("dat", SampleText()).bytes();
  const Bytes file = dir.Read("face.dat");
  EXPECT_EQ(want, file);

  dir.Write("face.pak", file);
  auto back = Zeroed();
  ASSERT_EQ(0, Load("face.pak", back));
  ExpectLoadedSample(back);
}

TEST_F(ExpressionFilesTest, ExtensionsInAnyCase) {
  const std::string text = "GUID:\n\t77\n";
  const Bytes package = PackageBuilder("pak", 1).Entry("dat", text).bytes();
  const struct {
    const char* name;
    Bytes bytes;
    int result;
  } cases[] = {{"SMILE.TPL", text, 0}, {"smile.Tpl", text, 0}, {"smile.Pak", package, 0},
               {"SMILE.PAK", package, 0}, {"smile.txt", text, -1}, {"smile", text, -1},
               {"smile.tpl.bak", text, -1}, {"x.tpl/smile", text, -1},
               {"smile.pak", text, -1}};  // text under a package name: no "pak" tag
  for (const auto& c : cases) {
    dir.Write(c.name, c.bytes);
    auto rec = Zeroed();
    rec.GUID = 5;
    EXPECT_EQ(c.result, Load(c.name, rec)) << c.name;
    EXPECT_EQ(c.result == 0 ? 77u : 5u, rec.GUID) << c.name;
  }
}

struct PackageCase {
  const char* label;
  Bytes file;
  int result;
  std::uint32_t guid;  // after loading into a record with GUID 1
};
void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.label; }

class PackageWalkCases : public ExpressionFilesTest,
                         public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageWalkCases, FindsTheTextOrFails) {
  const auto& c = GetParam();
  dir.Write("walk.pak", c.file);
  auto rec = Zeroed();
  rec.GUID = 1;
  ASSERT_EQ(c.result, Load("walk.pak", rec));
  EXPECT_EQ(c.guid, rec.GUID);
  if (c.result == 0) {
    EXPECT_EQ(kKindBoneControl, rec.Data.Deform[rec.Data.DeformCount - 1].Kind);
  } else {
    EXPECT_EQ(0, rec.Data.DeformCount);  // unchanged
  }
}

const Bytes kText = "GUID:\n\t9\n";
const Bytes kThumb(20, '\x7F');

INSTANTIATE_TEST_SUITE_P(
    Headers, PackageWalkCases,
    ::testing::Values(
        PackageCase{"DatFirstWithCountZero", PackageBuilder("pak", 0).Entry("dat", kText).bytes(), 0, 9},
        PackageCase{"ThumbnailSkipped", PackageBuilder("pak", 2).Entry("thm", kThumb).Entry("dat", kText).bytes(), 0, 9},
        PackageCase{"TagsInAnyCase", PackageBuilder("PaK", 2).Entry("THM", kThumb).Entry("Dat", kText).bytes(), 0, 9},
        // With a count of 0 or less the search stops after the first entry: empty text.
        PackageCase{"CountZeroStopsAtFirstEntry", PackageBuilder("pak", 0).Entry("thm", kThumb).Entry("dat", kText).bytes(), 0, 1},
        PackageCase{"NegativeCountStops", PackageBuilder("pak", -3).Entry("thm", kThumb).bytes(), 0, 1},
        // The count is not lowered per entry: a count of 1 still looks past two entries.
        PackageCase{"CountNotLowered", PackageBuilder("pak", 1).Entry("thm", kThumb).Entry("xyz", kThumb).Entry("dat", kText).bytes(), 0, 9},
        PackageCase{"DatSizeZeroIsEmpty", PackageBuilder("pak", 1).Entry("dat", 0, kText).bytes(), 0, 1},
        // The text runs on to the end of the file, whatever the entry's size says.
        PackageCase{"DatSizePastTheFile", PackageBuilder("pak", 1).Entry("dat", 0xFFFFFFFFu, kText).bytes(), 0, 9},
        PackageCase{"DatSizeSmallerThanText", PackageBuilder("pak", 1).Entry("dat", 2, "GUID:\n\t9\n\t8\n").bytes(), 0, 0},
        PackageCase{"ShortFileHeader", Bytes("pak\0\1", 5), -1, 1},
        PackageCase{"EmptyFile", Bytes(), -1, 1},
        PackageCase{"OtherFileTag", PackageBuilder("cft", 1).Entry("dat", kText).bytes(), -1, 1},
        PackageCase{"TagWithoutNul", PackageBuilder("pakx", 1).Entry("dat", kText).bytes(), -1, 1},
        PackageCase{"ShortEntryHeader", PackageBuilder("pak", 1).Raw(Bytes("dat\0\5\0\0\0", 8)).bytes(), -1, 1},
        PackageCase{"NoDatEntry", PackageBuilder("pak", 2).Entry("thm", kThumb).bytes(), -1, 1},
        // A skipped size never wraps back to an earlier entry: it runs past the end.
        PackageCase{"SkipPastTheFile", PackageBuilder("pak", 2).Entry("thm", 0xFFFFFFF0u, kThumb).Entry("dat", kText).bytes(), -1, 1},
        PackageCase{"SkipFarPastTheFile", PackageBuilder("pak", 2).Entry("thm", 0xFFFFFFFFu, "").bytes(), -1, 1}));

TEST_F(ExpressionFilesTest, TextRulesThroughFiles) {
  // CR-LF lines read as LF lines.
  std::string crlf = SampleText();
  crlf.pop_back();
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  dir.Write("crlf.tpl", crlf);
  auto rec = Zeroed();
  ASSERT_EQ(0, Load("crlf.tpl", rec));
  ExpectLoadedSample(rec);

  // One line without an LF is longer than a buffer of the file's size: the last
  // character comes as a piece of its own and is ignored, so the amount keeps 0.
  dir.Write("one.tpl", "Deform:  6  2  3");
  ASSERT_EQ(0, Load("one.tpl", rec));
  EXPECT_THAT(Entries(rec), ElementsAre(Entry(2, 3, 0), Entry(6, 0, 0)));

  // Only a GUID: a morph-target entry for the empty record, then the bone-control entry
  // with neutral bones.
  dir.Write("guid.tpl", "GUID:\n\t123\n");
  rec = Sample();
  ASSERT_EQ(0, Load("guid.tpl", rec));
  EXPECT_EQ(123u, rec.GUID);
  EXPECT_THAT(Entries(rec), ElementsAre(Entry(5, 0, 0), Entry(6, 0, 0)));
  for (const auto bone : rec.Data.BoneControl) EXPECT_EQ(127, bone);
  EXPECT_EQ(Sample().Data.MorphTarget[5], rec.Data.MorphTarget[5]);  // kept

  // A file of one byte still ends (every read moves on).
  dir.Write("d.tpl", "D");
  ASSERT_EQ(0, Load("d.tpl", rec));
  EXPECT_THAT(Entries(rec), ElementsAre(Entry(0, 0, 0), Entry(6, 0, 0)));
}

TEST_F(ExpressionFilesTest, AddAndGuidOfFiles) {
  dir.Write("s.tpl", SampleText());
  auto first = MakeTemplateEx(1, "first", 1);
  ASSERT_EQ(0, store.AddTemplateEx(&first));

  ASSERT_EQ(0, store.AddFromFile(dir.Wide("s.tpl").c_str()));
  EXPECT_EQ(2, store.m_nCount);
  const auto& added = store.m_TemplateExList.back();
  EXPECT_EQ('\0', added.Name[0]);
  ExpectLoadedSample(added);
  EXPECT_EQ(0xC0FFEE01ul, store.GetGUID(dir.Wide("s.tpl").c_str()));

  dir.Write("noguid.tpl", "SynchronizeFace: 1\n");
  EXPECT_EQ(0ul, store.GetGUID(dir.Wide("noguid.tpl").c_str()));

  for (const char* missing : {"missing.tpl", "missing.pak", "s.txt"}) {
    EXPECT_EQ(-1, store.AddFromFile(dir.Wide(missing).c_str())) << missing;
    EXPECT_EQ(0ul, store.GetGUID(dir.Wide(missing).c_str())) << missing;
    const auto sample = Sample();
    auto rec = sample;
    EXPECT_EQ(-1, Load(missing, rec)) << missing;
    EXPECT_EQ(0, std::memcmp(&rec, &sample, sizeof rec)) << missing;
  }
  EXPECT_EQ(2, store.m_nCount);
  EXPECT_EQ(2u, store.m_TemplateExList.size());
}

TEST_F(ExpressionFilesTest, ReadErrorIsAFailureNotAShortText) {
  dir.Write("s.tpl", SampleText());
  dir.Write("s.pak", PackageBuilder("pak", 1).Entry("dat", SampleText()).bytes());
  raruz::test::Faults().read_errno = EIO;
  for (const char* name : {"s.tpl", "s.pak"}) {
    auto rec = Zeroed();
    EXPECT_EQ(-1, Load(name, rec)) << name;
    EXPECT_EQ(0, rec.Data.DeformCount) << name;
  }
}

// Failed saves: the earlier file at the target stays byte for byte, and no temporary
// is left in the folder.
class FailedSaveTest : public ExpressionFilesTest {
 protected:
  void SetUp() override {
    ExpressionFilesTest::SetUp();
    dir.Write("out/face.bmp", raruz::test::TinyBmp());
    dir.Write("out/smile.tpl", kEarlier);
    dir.Write("out/smile.pak", kEarlier);
  }
  void ExpectEarlierKept() {
    raruz::test::Faults() = raruz::test::FileFaults{};
    EXPECT_EQ(kEarlier, dir.Read("out/smile.tpl"));
    EXPECT_EQ(kEarlier, dir.Read("out/smile.pak"));
    EXPECT_THAT(dir.Listing("out"), ElementsAre("face.bmp", "smile.pak", "smile.tpl"));
  }
  int SavePackage() {
    return store.SaveTemplateToFile(dir.Wide("out/smile.pak").c_str(),
                                    dir.Wide("out/face.bmp").c_str(), &rec);
  }
  // The cause of the exception a ".tpl" save throws; -1 when none.
  int SaveTextCause() {
    try {
      store.SaveTemplateToFile(dir.Wide("out/smile.pak").c_str(), nullptr, &rec);
    } catch (const CFileException& e) {
      return e.m_cause;
    }
    return -1;
  }

  const Bytes kEarlier = Bytes("earlier\0bytes", 13);
  _JXDOMemExpressionTemplateEx rec = Sample();
};

TEST_F(FailedSaveTest, DiskFullPartWay) {
  for (const std::int64_t budget : {0, 8, 30, 200}) {
    raruz::test::Faults().write_budget = budget;
    EXPECT_EQ(CFileException::diskFull, SaveTextCause()) << budget;
    raruz::test::Faults().write_budget = budget;
    EXPECT_EQ(-1, SavePackage()) << budget;
    ExpectEarlierKept();
  }
}

TEST_F(FailedSaveTest, FlushOrRenameFails) {
  raruz::test::Faults().fsync_errno = EIO;
  EXPECT_EQ(CFileException::hardIO, SaveTextCause());
  EXPECT_EQ(-1, SavePackage());
  ExpectEarlierKept();

  raruz::test::Faults().rename_errno = EACCES;
  EXPECT_EQ(CFileException::accessDenied, SaveTextCause());
  EXPECT_EQ(-1, SavePackage());
  ExpectEarlierKept();
}

TEST_F(FailedSaveTest, TemporaryCannotBeCreated) {
  raruz::test::Faults().open_errno = EACCES;
  EXPECT_EQ(CFileException::accessDenied, SaveTextCause());
  raruz::test::Faults().open_errno = EACCES;
  EXPECT_EQ(-1, SavePackage());
  ExpectEarlierKept();
}

TEST_F(FailedSaveTest, ThumbnailThatDoesNotDecodeWritesNothing) {
  dir.Write("out/bad.bmp", "BM not an image");
  for (const char* thumbnail : {"out/bad.bmp", "out/missing.png"}) {
    EXPECT_EQ(-1, store.SaveTemplateToFile(dir.Wide("out/new.pak").c_str(),
                                           dir.Wide(thumbnail).c_str(), &rec));
    EXPECT_FALSE(dir.Exists("out/new.pak"));
  }
  std::filesystem::remove(dir.File("out/bad.bmp"));
  ExpectEarlierKept();
}

TEST_F(FailedSaveTest, SuccessReplacesTheEarlierFile) {
  ASSERT_EQ(-1, SaveTextCause());
  EXPECT_EQ(SampleText(), dir.Read("out/smile.tpl"));
  ASSERT_EQ(0, SavePackage());
  EXPECT_EQ(PackageBuilder("pak", 2).bytes().substr(0, 8), dir.Read("out/smile.pak").substr(0, 8));
  EXPECT_THAT(dir.Listing("out"), ElementsAre("face.bmp", "smile.pak", "smile.tpl"));
}

}  // namespace
