// RARUZGetLastFileError for failures only the POSIX file seam can make, and a path longer
// than the file system takes (ENAMETOOLONG).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "image/load/kv_image_load.h"
#include "platform/last_file_error_fixture.h"
#include "platform/file_faults.h"

namespace {

using raruz::test::Faults;
using Case = raruz::test::LastFileErrorCase;

// The scratch fixture with the faulty system-call table in place, no fault armed.
class LastFileErrorFaults : public raruz::test::LastFileErrorTest,
                            public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Faults() = raruz::test::FileFaults{};
    LastFileErrorTest::SetUp();
  }
  void TearDown() override {
    Faults() = raruz::test::FileFaults{};
    LastFileErrorTest::TearDown();
  }
  raruz::platform::ScopedFileSyscalls seam_{raruz::test::FaultyFileSyscalls()};
};

const Case kCases[] = {
    {"comic_read_error", [](auto&) { Faults().read_errno = EIO; },
     [](auto& t) { return t.AddComic("good.pak"); }, -1,
     {CFileException::hardIO, EIO, "good.pak"}},
    {"comic_save_disk_full",
     [](auto&) {
       Faults().write_budget = 10;
       Faults().write_errno = ENOSPC;
     },
     [](auto& t) {
       return t.comics_.SaveToFile(t.WPath("out.pak").c_str(), t.WPath("thumb.bmp").c_str(), 0,
                                   &t.comic_, &t.stamp_, nullptr);
     },
     -1, {CFileException::diskFull, ENOSPC, "out.pak"}},
    {"image_read_error", [](auto&) { Faults().read_errno = EIO; },
     [](auto& t) {
       _KVImage image{};
       return KVImageLoadFromFile(&image, nullptr, t.WPath("thumb.bmp").c_str()) == KV_E_IO ? -1 : 0;
     },
     -1, {CFileException::hardIO, EIO, "thumb.bmp"}},
};

TEST_P(LastFileErrorFaults, NamesTheCauseAndTheFile) {
  const Case& c = GetParam();
  c.layout(*this);
  EXPECT_EQ(c.call(*this), c.result);
  Faults() = raruz::test::FileFaults{};
  ExpectRecord(c.record);
}

INSTANTIATE_TEST_SUITE_P(Calls, LastFileErrorFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path longer than the record holds is kept to its first 1023 characters.
TEST_F(LastFileErrorFaults, ALongPathIsCut) {
  const std::wstring path = WPath(std::string(1500, 'a') + ".pak");
  EXPECT_EQ(comics_.AddFromFile(path.c_str(), nullptr, nullptr, 1), -1);
  const CFileException e = RARUZGetLastFileError();
  EXPECT_EQ(e.m_cause, CFileException::badPath);  // ENAMETOOLONG
  EXPECT_EQ(e.m_strFileName, path.substr(0, 1023));
}

}  // namespace
