// RARUZGetLastFileError: after each failed file call of the stores and the image loader
// the calling thread's record names the cause and the file, in the causes the header
// lists; a call that succeeds leaves it empty; results are what they always were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "comic/comic_store.h"
#include "expression/expression_store.h"
#include "image/record/kv_image.h"
#include "image/load/kv_image_load.h"
#include "platform/file_exception.h"
#include "platform/file_faults.h"

namespace {

using raruz::test::Faults;

// A 2 x 1 24-bit BMP: the smallest thumbnail the loader reads.
std::string TinyBmp() {
  std::string b(62, '\0');
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 62);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 1);
  b[26] = 1;   // planes
  b[28] = 24;  // bits a pixel
  put32(34, 8);
  for (int k = 54; k < 60; ++k) b[k] = '\x7f';
  return b;
}

struct Expected {
  int cause;
  int osError;
  std::string file;  // the name within the scratch folder; "" for none
};

// The table's functions reach the fixture's stores, records and paths.
class LastFileErrorTest : public raruz::test::FileTest {
 public:
  using FileTest::Path;
  using FileTest::ReadAll;
  using FileTest::WPath;
  using FileTest::WriteAll;

  void SetUp() override {
    FileTest::SetUp();
    WriteAll(Path("thumb.bmp"), TinyBmp());
    ASSERT_EQ(KVImageCreate(&stamp_, 4, 4, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
    std::memset(&comic_, 0, sizeof comic_);
    std::strcpy(comic_.Name, "123 wave");
    comic_.Tracks[0].KeyCount = 1;
    ASSERT_EQ(comics_.SaveToFile(WPath("good.pak").c_str(), WPath("thumb.bmp").c_str(), 0,
                                 &comic_, &stamp_, nullptr),
              0);
    std::memset(&expression_, 0, sizeof expression_);
    expression_.GUID = 77;
    ASSERT_EQ(expressions_.SaveTemplateToFile(WPath("face.pak").c_str(),
                                              WPath("thumb.bmp").c_str(), &expression_),
              0);
    ASSERT_EQ(expressions_.SaveTemplateToFile(WPath("face.tpl").c_str(), nullptr, &expression_), 0);
    good_ = ReadAll(Path("good.pak"));
  }
  void TearDown() override {
    KVImageFree(&stamp_);
    FileTest::TearDown();
  }

  void ExpectRecord(const Expected& want) {
    const CFileException e = RARUZGetLastFileError();
    EXPECT_STREQ(CFileException::CauseName(e.m_cause), CFileException::CauseName(want.cause))
        << e.what();
    EXPECT_EQ(e.m_lOsError, want.osError) << e.what();
    EXPECT_EQ(e.m_strFileName, want.file.empty() ? std::wstring() : WPath(want.file)) << e.what();
  }

  CJXDOMemComic comics_;
  CJXDOMemExpression expressions_;
  _JXDOMemComicTemplateExTbU comic_;
  _JXDOMemExpressionTemplateEx expression_;
  _KVImage stamp_{};
  std::string good_;
};

// Each row: files to lay out, the call (with the result it must give) and the record.
struct Case {
  const char* name;
  std::function<void(LastFileErrorTest&)> layout;
  std::function<int(LastFileErrorTest&)> call;  // the call's result
  int result;
  Expected record;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A copy of the saved comic package under `name`, with `edit` applied.
void Variant(LastFileErrorTest& t, const char* name, const std::function<void(std::string&)>& edit) {
  std::string bytes = LastFileErrorTest::ReadAll(t.Path("good.pak"));
  edit(bytes);
  LastFileErrorTest::WriteAll(t.Path(name), bytes);
}

}  // namespace

namespace {

int AddComic(LastFileErrorTest& t0, const char* name) {
  auto& t = t0;
  return t.comics_.AddFromFile(t.WPath(name).c_str(), nullptr, nullptr, 1);
}

int LoadExpression(LastFileErrorTest& t0, const char* name) {
  auto& t = t0;
  _JXDOMemExpressionTemplateEx rec{};
  return t.expressions_.LoadTemplateFromFile(t.WPath(name).c_str(), &rec);
}

void Nothing(LastFileErrorTest&) {}

const Case kCases[] = {
    {"comic_missing", Nothing, [](auto& t) { return AddComic(t, "none.pak"); }, -1,
     {CFileException::fileNotFound, ENOENT, "none.pak"}},
    {"comic_folder",
     [](auto& t) { ASSERT_EQ(mkdir(t.Path("dir.pak").c_str(), 0700), 0); },
     [](auto& t) { return AddComic(t, "dir.pak"); }, -1,
     {CFileException::accessDenied, EISDIR, "dir.pak"}},
    {"comic_other_extension", Nothing, [](auto& t) { return AddComic(t, "notes.txt"); }, -1,
     {CFileException::badPath, 0, "notes.txt"}},
    {"comic_header_cut_short",
     [](auto& t) { Variant(t, "short.pak", [](std::string& b) { b.resize(5); }); },
     [](auto& t) { return AddComic(t, "short.pak"); }, -1,
     {CFileException::endOfFile, 0, "short.pak"}},
    {"comic_payload_cut_short",
     [](auto& t) { Variant(t, "cut.pak", [](std::string& b) { b.resize(b.size() - 10); }); },
     [](auto& t) { return AddComic(t, "cut.pak"); }, -1,
     {CFileException::endOfFile, 0, "cut.pak"}},
    {"comic_other_tag",
     [](auto& t) { Variant(t, "tag.pak", [](std::string& b) { b[0] = 'x'; }); },
     [](auto& t) { return AddComic(t, "tag.pak"); }, -1,
     {CFileException::invalidFile, 0, "tag.pak"}},
    {"comic_expression_package", Nothing, [](auto& t) { return AddComic(t, "face.pak"); }, -1,
     {CFileException::invalidFile, 0, "face.pak"}},
    {"comic_read_error",
     [](auto&) { Faults().read_errno = EIO; },
     [](auto& t) { return AddComic(t, "good.pak"); }, -1,
     {CFileException::hardIO, EIO, "good.pak"}},
    {"comic_store_full", Nothing,
     [](auto& t0) {
       auto& t = t0;
       CJXDOMemComic one(1);
       if (one.AddFromFile(t.WPath("good.pak").c_str(), nullptr, nullptr, 1) != 0) return 99;
       return one.AddFromFile(t.WPath("good.pak").c_str(), nullptr, nullptr, 1);
     },
     -1, {CFileException::genericException, 0, "good.pak"}},
    {"comic_guid_missing", Nothing,
     [](auto& t0) {
       auto& t = t0;
       return static_cast<int>(t.comics_.GetGUID(t.WPath("none.cf4").c_str()));
     },
     0, {CFileException::fileNotFound, ENOENT, "none.cf4"}},
    {"comic_cft_with_other_sib",
     [](auto& t) { Variant(t, "a.cft", [](std::string& b) { b.assign("jxf\0\0\0\0\0", 8); }); },
     [](auto& t0) {
       auto& t = t0;
       return t.comics_.AddFromFile(t.WPath("a.cft").c_str(), t.WPath("a.bin").c_str());
     },
     -1, {CFileException::badPath, 0, "a.bin"}},
    {"comic_cft_with_missing_sib",
     [](auto& t) { Variant(t, "a.cft", [](std::string& b) { b.assign("jxf\0\0\0\0\0", 8); }); },
     [](auto& t0) {
       auto& t = t0;
       return t.comics_.AddFromFile(t.WPath("a.cft").c_str(), t.WPath("a.sib").c_str());
     },
     -1, {CFileException::fileNotFound, ENOENT, "a.sib"}},
    {"comic_save_missing_thumbnail", Nothing,
     [](auto& t0) {
       auto& t = t0;
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("none.png").c_str(), 0,
                                   &t.comic_, &t.stamp_, nullptr);
     },
     -1, {CFileException::fileNotFound, ENOENT, "none.png"}},
    {"comic_save_disk_full",
     [](auto&) {
       Faults().write_budget = 10;
       Faults().write_errno = ENOSPC;
     },
     [](auto& t0) {
       auto& t = t0;
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("thumb.bmp").c_str(), 0,
                                   &t.comic_, &t.stamp_, nullptr);
     },
     -1, {CFileException::diskFull, ENOSPC, "out.pak"}},
    {"comic_save_bad_arguments", Nothing,
     [](auto& t0) {
       auto& t = t0;
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("thumb.bmp").c_str(), 0,
                                   &t.comic_, nullptr, nullptr);
     },
     -2, {CFileException::genericException, 0, "out.pak"}},
    {"expression_missing", Nothing, [](auto& t) { return LoadExpression(t, "none.tpl"); }, -1,
     {CFileException::fileNotFound, ENOENT, "none.tpl"}},
    {"expression_other_extension", Nothing, [](auto& t) { return LoadExpression(t, "face.txt"); },
     -1, {CFileException::badPath, 0, "face.txt"}},
    {"expression_header_cut_short",
     [](auto& t) { Variant(t, "x.pak", [](std::string& b) { b.resize(3); }); },
     [](auto& t) { return LoadExpression(t, "x.pak"); }, -1,
     {CFileException::endOfFile, 0, "x.pak"}},
    {"expression_other_tag",
     [](auto& t) { Variant(t, "x.pak", [](std::string& b) { b[1] = 'x'; }); },
     [](auto& t) { return LoadExpression(t, "x.pak"); }, -1,
     {CFileException::invalidFile, 0, "x.pak"}},
    {"expression_add_missing", Nothing,
     [](auto& t0) {
       auto& t = t0;
       return t.expressions_.AddFromFile(t.WPath("none.pak").c_str());
     },
     -1, {CFileException::fileNotFound, ENOENT, "none.pak"}},
    {"expression_save_thumbnail_not_an_image",
     [](auto& t0) {
       auto& t = t0;
       LastFileErrorTest::WriteAll(t.Path("bad.png"), "not a picture");
     },
     [](auto& t0) {
       auto& t = t0;
       return t.expressions_.SaveTemplateToFile(t.WPath("out.pak").c_str(),
                                                t.WPath("bad.png").c_str(), &t.expression_);
     },
     -1, {CFileException::invalidFile, 0, "bad.png"}},
    {"image_missing", Nothing,
     [](auto& t0) {
       auto& t = t0;
       _KVImage image{};
       return KVImageLoadFromFile(&image, nullptr, t.WPath("none.png").c_str()) == KV_E_NOFILE ? -1 : 0;
     },
     -1, {CFileException::fileNotFound, ENOENT, "none.png"}},
};

class LastFileErrorTable : public LastFileErrorTest,
                          public ::testing::WithParamInterface<Case> {};

TEST_P(LastFileErrorTable, NamesTheCauseAndTheFile) {
  const Case& c = GetParam();
  c.layout(*this);
  EXPECT_EQ(c.call(*this), c.result);
  Faults() = raruz::test::FileFaults{};
  ExpectRecord(c.record);
}

INSTANTIATE_TEST_SUITE_P(Calls, LastFileErrorTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A success after a failure empties the record; a success reads the template as before.
TEST_F(LastFileErrorTest, ASucceedingCallClearsTheRecord) {
  EXPECT_EQ(AddComic(*this, "none.pak"), -1);
  EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::fileNotFound);
  EXPECT_EQ(AddComic(*this, "good.pak"), 0);
  ExpectRecord({CFileException::none, 0, ""});
  EXPECT_EQ(LoadExpression(*this, "none.tpl"), -1);
  EXPECT_EQ(expressions_.GetGUID(WPath("face.tpl").c_str()), 77u);
  ExpectRecord({CFileException::none, 0, ""});
  EXPECT_STREQ(RARUZGetLastFileError().what(), "none");
}

// A ".tpl" that cannot be written throws, and the record holds the same cause.
TEST_F(LastFileErrorTest, AThrownSaveLeavesItsCause) {
  const std::wstring target = WPath("no-folder/face.tpl");
  try {
    expressions_.SaveTemplateToFile(target.c_str(), nullptr, &expression_);
    FAIL() << "the save did not throw";
  } catch (const CFileException& e) {
    const CFileException last = RARUZGetLastFileError();
    EXPECT_EQ(last.m_cause, e.m_cause);
    EXPECT_EQ(last.m_lOsError, ENOENT);
    EXPECT_EQ(last.m_strFileName, target);
  }
}

// Each thread has its own record: another thread's failure does not reach this one's,
// and calls that are no file calls leave it alone.
TEST_F(LastFileErrorTest, TheRecordIsTheCallingThreads) {
  EXPECT_EQ(AddComic(*this, "notes.txt"), -1);
  std::thread other([this] {
    EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::none);
    EXPECT_EQ(AddComic(*this, "none.pak"), -1);
    EXPECT_EQ(RARUZGetLastFileError().m_cause, CFileException::fileNotFound);
  });
  other.join();
  _JXDOMemComicTemplateExTbU rec;
  EXPECT_EQ(comics_.GetExTbTemplate(5000, &rec), -2);
  ExpectRecord({CFileException::badPath, 0, "notes.txt"});
}

// A path longer than the record holds is kept to its first 1023 characters.
TEST_F(LastFileErrorTest, ALongPathIsCut) {
  const std::wstring path = WPath(std::string(1500, 'a') + ".pak");
  EXPECT_EQ(comics_.AddFromFile(path.c_str(), nullptr, nullptr, 1), -1);
  const CFileException e = RARUZGetLastFileError();
  EXPECT_EQ(e.m_cause, CFileException::badPath);  // ENAMETOOLONG
  EXPECT_EQ(e.m_strFileName, path.substr(0, 1023));
}
