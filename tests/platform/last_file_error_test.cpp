// RARUZGetLastFileError: after each failed file call of the stores and the image loader
// the calling thread's record names the cause and the file, in the causes the header
// lists; a call that succeeds leaves it empty; results are what they always were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "image/load/kv_image_load.h"
#include "platform/last_file_error_fixture.h"
#include "platform/os.h"

namespace {

using raruz::test::Expected;
using raruz::test::FolderAsFileError;
using raruz::test::LastFileErrorTest;
using raruz::test::MissingFileError;
using Case = raruz::test::LastFileErrorCase;

// Drives the stores and the image loader into failures inside the fixture's scratch folder and
// compares the record each one leaves with an expected cause, system error and file. For a table
// row, the fixture's set-up saves the good files, the row's layout adds or damages others, the
// row's call runs, and the record is read straight afterwards. The separate tests cover what a
// single call cannot show: clearing after a success, a save that throws, and one record per
// thread. The record must be read before the next file call on the same thread, which may replace
// it.
void Nothing(LastFileErrorTest&) {}

// Each row gets a fresh folder, so names such as "a.cft" and "x.pak" can recur. File names are
// relative to that folder, and a system error of 0 marks a failure found by the library's own
// checks and not reported by the system.
const Case kCases[] = {
    {"comic_missing", Nothing, [](auto& t) { return t.AddComic("none.pak"); }, -1,
     {CFileException::fileNotFound, MissingFileError(), "none.pak"}},
    {"comic_folder",
     [](auto& t) { ASSERT_TRUE(std::filesystem::create_directory(t.Path("dir.pak"))); },
     [](auto& t) { return t.AddComic("dir.pak"); }, -1,
     {CFileException::accessDenied, FolderAsFileError(), "dir.pak"}},
    {"comic_other_extension", Nothing, [](auto& t) { return t.AddComic("notes.txt"); }, -1,
     {CFileException::badPath, 0, "notes.txt"}},
    {"comic_header_cut_short",
     [](auto& t) { t.Variant("short.pak", [](std::string& b) { b.resize(5); }); },
     [](auto& t) { return t.AddComic("short.pak"); }, -1,
     {CFileException::endOfFile, 0, "short.pak"}},
    {"comic_payload_cut_short",
     [](auto& t) { t.Variant("cut.pak", [](std::string& b) { b.resize(b.size() - 10); }); },
     [](auto& t) { return t.AddComic("cut.pak"); }, -1,
     {CFileException::endOfFile, 0, "cut.pak"}},
    {"comic_other_tag",
     [](auto& t) { t.Variant("tag.pak", [](std::string& b) { b[0] = 'x'; }); },
     [](auto& t) { return t.AddComic("tag.pak"); }, -1,
     {CFileException::invalidFile, 0, "tag.pak"}},
    {"comic_expression_package", Nothing, [](auto& t) { return t.AddComic("face.pak"); }, -1,
     {CFileException::invalidFile, 0, "face.pak"}},
    {"comic_store_full", Nothing,
     [](auto& t) {
       // The argument makes a store with room for one comic, so the second add of the same valid
       // file fails for lack of room and not because of the file.
       CJXDOMemComic one(1);
       // The 99 differs from the row's expected -1, so a first add that fails cannot pass for the
       // full store.
       if (one.AddFromFile(t.WPath("good.pak").c_str(), nullptr, nullptr, 1) != 0) return 99;
       return one.AddFromFile(t.WPath("good.pak").c_str(), nullptr, nullptr, 1);
     },
     -1, {CFileException::genericException, 0, "good.pak"}},
    {"comic_guid_missing", Nothing,
     [](auto& t) { return static_cast<int>(t.comics_.GetGUID(t.WPath("none.cf4").c_str())); }, 0,
     {CFileException::fileNotFound, MissingFileError(), "none.cf4"}},
    {"comic_cft_with_other_sib",
     [](auto& t) { t.Variant("a.cft", [](std::string& b) { b.assign("jxf\0\0\0\0\0", 8); }); },
     [](auto& t) { return t.comics_.AddFromFile(t.WPath("a.cft").c_str(), t.WPath("a.bin").c_str()); },
     -1, {CFileException::badPath, 0, "a.bin"}},
    {"comic_cft_with_missing_sib",
     [](auto& t) { t.Variant("a.cft", [](std::string& b) { b.assign("jxf\0\0\0\0\0", 8); }); },
     [](auto& t) { return t.comics_.AddFromFile(t.WPath("a.cft").c_str(), t.WPath("a.sib").c_str()); },
     -1, {CFileException::fileNotFound, MissingFileError(), "a.sib"}},
    {"comic_save_missing_thumbnail", Nothing,
     [](auto& t) {
       // Two paths are involved, and the record must name the thumbnail that could not be opened,
       // not the package being written.
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("none.png").c_str(), 0,
                                   &t.comic_, &t.stamp_, nullptr);
     },
     -1, {CFileException::fileNotFound, MissingFileError(), "none.png"}},
    {"comic_save_bad_arguments", Nothing,
     [](auto& t) {
       // The null image is refused with -2 instead of -1. No file is at fault here, so the record
       // names the target of the save.
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("thumb.bmp").c_str(), 0,
                                   &t.comic_, nullptr, nullptr);
     },
     -2, {CFileException::genericException, 0, "out.pak"}},
    {"expression_missing", Nothing, [](auto& t) { return t.LoadExpression("none.tpl"); }, -1,
     {CFileException::fileNotFound, MissingFileError(), "none.tpl"}},
    {"expression_other_extension", Nothing, [](auto& t) { return t.LoadExpression("face.txt"); },
     -1, {CFileException::badPath, 0, "face.txt"}},
    {"expression_header_cut_short",
     [](auto& t) { t.Variant("x.pak", [](std::string& b) { b.resize(3); }); },
     [](auto& t) { return t.LoadExpression("x.pak"); }, -1,
     {CFileException::endOfFile, 0, "x.pak"}},
    {"expression_other_tag",
     [](auto& t) { t.Variant("x.pak", [](std::string& b) { b[1] = 'x'; }); },
     [](auto& t) { return t.LoadExpression("x.pak"); }, -1,
     {CFileException::invalidFile, 0, "x.pak"}},
    {"expression_add_missing", Nothing,
     [](auto& t) { return t.expressions_.AddFromFile(t.WPath("none.pak").c_str()); }, -1,
     {CFileException::fileNotFound, MissingFileError(), "none.pak"}},
    {"expression_save_thumbnail_not_an_image",
     [](auto& t) { LastFileErrorTest::WriteAll(t.Path("bad.png"), "not a picture"); },
     [](auto& t) {
       // The thumbnail exists and opens, but its text is not an image. The cause is therefore
       // invalidFile with no system error, against the thumbnail's name.
       return t.expressions_.SaveTemplateToFile(t.WPath("out.pak").c_str(),
                                                t.WPath("bad.png").c_str(), &t.expression_);
     },
     -1, {CFileException::invalidFile, 0, "bad.png"}},
    {"image_missing", Nothing,
     [](auto& t) {
       _KVImage image{};
       // Only KV_E_NOFILE maps to the expected -1. Success or another error code gives 0 and fails
       // the row, so the loader's exact code is checked too.
       return KVImageLoadFromFile(&image, nullptr, t.WPath("none.png").c_str()) == KV_E_NOFILE ? -1 : 0;
     },
     -1, {CFileException::fileNotFound, MissingFileError(), "none.png"}},
    {"image_folder",
     [](auto& t) { ASSERT_TRUE(std::filesystem::create_directory(t.Path("dir.png"))); },
     [](auto& t) {
       _KVImage image{};
       // A folder must give KV_E_IO, a different code from that of a missing file; the same
       // mapping to -1 checks it.
       return KVImageLoadFromFile(&image, nullptr, t.WPath("dir.png").c_str()) == KV_E_IO ? -1 : 0;
     },
     -1, {CFileException::accessDenied, FolderAsFileError(), "dir.png"}},
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LastFileErrorTable : public LastFileErrorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LastFileErrorTable, NamesTheCauseAndTheFile) {
  const Case& c = GetParam();
  // A fatal assertion inside a layout leaves only that lambda, so the call and the record check
  // still run after it.
  c.layout(*this);
  EXPECT_EQ(c.call(*this), c.result);
  ExpectRecord(c.record);
}

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, LastFileErrorTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A success after a failure empties the record; a success reads the template as before.
TEST_F(LastFileErrorTest, ASucceedingCallClearsTheRecord) {
  EXPECT_EQ(AddComic("none.pak"), -1);
  EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::fileNotFound);
  EXPECT_EQ(AddComic("good.pak"), 0);
  ExpectRecord({CFileException::none, 0, ""});
  EXPECT_EQ(LoadExpression("none.tpl"), -1);
  // The 77 is the GUID the fixture saved in the template. Reading it is a file call too, so its
  // success must empty the record left by the failed load.
  EXPECT_EQ(expressions_.GetGUID(WPath("face.tpl").c_str()), 77u);
  ExpectRecord({CFileException::none, 0, ""});
  EXPECT_STREQ(RARUZGetLastFileError().what(), "none");
}

// A ".tpl" that cannot be written throws, and the record holds the same cause.
TEST_F(LastFileErrorTest, AThrownSaveLeavesItsCause) {
  // The parent folder does not exist, so the file cannot be created there.
  const std::wstring target = WPath("no-folder/face.tpl");
  try {
    expressions_.SaveTemplateToFile(target.c_str(), nullptr, &expression_);
    // Reached only if nothing was thrown; without it a save that returned normally would pass the
    // test unnoticed.
    FAIL() << "the save did not throw";
  } catch (const CFileException& e) {
    const CFileException last = RARUZGetLastFileError();
    EXPECT_EQ(last.m_cause, e.m_cause);
    // Here a folder in the middle of the path is missing, a different case from the absent name in
    // an existing folder that MissingFileError() stands for.
    EXPECT_EQ(last.m_lOsError, raruz::platform::OsErrors().not_found);
    EXPECT_EQ(last.m_strFileName, target);
  }
}

// Each thread has its own record: another thread's failure does not reach this one's,
// and calls that are no file calls leave it alone.
TEST_F(LastFileErrorTest, TheRecordIsTheCallingThreads) {
  EXPECT_EQ(AddComic("notes.txt"), -1);
  std::thread other([this] {
    // This thread starts with an empty record although the thread that started it already holds
    // badPath.
    EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::none);
    EXPECT_EQ(AddComic("none.pak"), -1);
    EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::fileNotFound);
  });
  // Joining first makes sure the other thread's failure has happened before this thread's record
  // is checked, and that the two never use the shared store at once.
  other.join();
  _JXDOMemComicTemplateExTbU rec;
  // This call fails with -2 but touches no file, so the badPath from the first add must survive
  // both it and the other thread's fileNotFound.
  EXPECT_EQ(comics_.GetExTbTemplate(5000, &rec), -2);
  ExpectRecord({CFileException::badPath, 0, "notes.txt"});
}

}  // namespace
