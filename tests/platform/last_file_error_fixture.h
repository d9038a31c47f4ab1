// The fixture of the last-failure tests: a scratch folder with a saved comic package, an
// expression package and template, and a thumbnail; the record checked against a row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "comic/comic_store.h"
#include "expression/expression_store.h"
#include "image/record/kv_image.h"
#include "platform/file_exception.h"
#include "scratch_base.h"
#include "support/scratch.h"

namespace raruz::test {

// The system errors of a refused open that differ in kind between the platforms.
int MissingFileError();  // the name does not exist in an existing folder
int FolderAsFileError();  // the name is a folder

struct Expected {
  int cause;
  int osError;
  std::string file;  // the name within the scratch folder; "" for none
};

// The table's functions reach the fixture's stores, records and paths.
class LastFileErrorTest : public ::testing::Test {
 public:
  std::string Path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
  std::wstring WPath(const std::string& name) const { return (std::filesystem::path(dir_) / name).wstring(); }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void SetUp() override {
    dir_ = MakeFreshFolder(raruz::test::ScratchBase(), "last-error-");
    ASSERT_FALSE(dir_.empty());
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
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void ExpectRecord(const Expected& want) {
    const CFileException e = RARUZGetLastFileError();
    EXPECT_STREQ(CFileException::CauseName(e.m_cause), CFileException::CauseName(want.cause))
        << e.what();
    EXPECT_EQ(e.m_lOsError, want.osError) << e.what();
    EXPECT_EQ(e.m_strFileName, want.file.empty() ? std::wstring() : WPath(want.file)) << e.what();
  }

  // A copy of the saved comic package under `name`, with `edit` applied.
  void Variant(const char* name, const std::function<void(std::string&)>& edit) {
    std::string bytes = good_;
    edit(bytes);
    WriteAll(Path(name), bytes);
  }

  int AddComic(const char* name) { return comics_.AddFromFile(WPath(name).c_str(), nullptr, nullptr, 1); }
  int LoadExpression(const char* name) {
    _JXDOMemExpressionTemplateEx rec{};
    return expressions_.LoadTemplateFromFile(WPath(name).c_str(), &rec);
  }

  // A 2 x 1 24-bit BMP: the smallest thumbnail the loader reads.
  static std::string TinyBmp() {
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

  std::string dir_;
  CJXDOMemComic comics_;
  CJXDOMemExpression expressions_;
  _JXDOMemComicTemplateExTbU comic_;
  _JXDOMemExpressionTemplateEx expression_;
  _KVImage stamp_{};
  std::string good_;
};

// Each row: files to lay out, the call (with the result it must give) and the record.
struct LastFileErrorCase {
  const char* name;
  std::function<void(LastFileErrorTest&)> layout;
  std::function<int(LastFileErrorTest&)> call;  // the call's result
  int result;
  Expected record;
};

inline void PrintTo(const LastFileErrorCase& c, std::ostream* os) { *os << c.name; }

}  // namespace raruz::test
