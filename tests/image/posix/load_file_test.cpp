// File types from paths, and whole-file reads with their failure codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "image/load/kv_image_load_steps.h"
#include "image/load/load_fixtures.h"

using load_test::ScratchDir;
using load_test::Wide;

namespace {

struct TypeCase {
  const wchar_t* path;
  KVFileType type;
};

TEST(LoadFileType, ExtensionOfTheWholePathInAnyCase) {
  const TypeCase cases[] = {
      {L"pic.PNG", KV_FILETYPE_PNG},        {L"pic.jpeg", KV_FILETYPE_JPEG},
      {L"/a/b/pic.JpG", KV_FILETYPE_JPEG},  {L"x.bmp", KV_FILETYPE_BMP},
      {L"x.DIB", KV_FILETYPE_BMP},          {L"x.tga", KV_FILETYPE_TGA},
      {L"x.Gif", KV_FILETYPE_GIF},          {L"x.tif", KV_FILETYPE_TIFF},
      {L"x.TiFf", KV_FILETYPE_TIFF},        {L"x.hdr", KV_FILETYPE_HDR},
      {L"two.png.tga", KV_FILETYPE_TGA},    {L".png", KV_FILETYPE_PNG},
      // Only the text after the last dot counts, folders included.
      {L"C:\\a.dir\\pic", KV_FILETYPE_UNKNOWN}, {L"/a.png/pic", KV_FILETYPE_UNKNOWN},
      {L"name.", KV_FILETYPE_UNKNOWN},      {L"noextension", KV_FILETYPE_UNKNOWN},
      {L"x.abcdefg", KV_FILETYPE_UNKNOWN},  {L"x.tiffffff", KV_FILETYPE_UNKNOWN},
      {L"x.pngpngpng", KV_FILETYPE_UNKNOWN}, {L"x.jp", KV_FILETYPE_UNKNOWN},
      {L"x.png ", KV_FILETYPE_UNKNOWN},     {L"x.T\u0130F", KV_FILETYPE_UNKNOWN},
  };
  // Failures are reported by index, so case 0 is pic.PNG.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(KVGetFileType(cases[i].path), cases[i].type) << "case " << i;
  }
  EXPECT_EQ(KVGetFileType(nullptr), KV_FILETYPE_UNKNOWN);
}

TEST(LoadFileRead, ReadsTheWholeFile) {
  ScratchDir dir;
  // 70000 bytes is more than a 16-bit size can hold. The values i x 7, cut to a byte, repeat only
  // every 256 bytes, so data shifted by anything but a multiple of 256 would differ.
  std::vector<std::uint8_t> content(70000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  load_test::WriteBytes(dir.File("data.bin"), content);
  load_test::WriteBytes(dir.File("empty.bin"), {});

  std::uint32_t size = 0;
  std::uint8_t* data = nullptr;
  ASSERT_EQ(KVReadFileToMemory(Wide(dir.File("data.bin")).c_str(), &size, &data), KV_OK);
  ASSERT_EQ(size, content.size());
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), content);
  // The caller owns the buffer and releases it with delete[].
  delete[] data;

  data = nullptr;
  // Starts at a value other than 0, so the check below proves that the size was written.
  size = 5;
  ASSERT_EQ(KVReadFileToMemory(Wide(dir.File("empty.bin")).c_str(), &size, &data), KV_OK);
  EXPECT_EQ(size, 0u);
  // An empty file is a success with a buffer of its own, which has to be released like any other.
  EXPECT_NE(data, nullptr);
  delete[] data;
}

TEST(LoadFileRead, FailuresGiveTheirCodesAndLeaveTheOutputsAlone) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.File("folder.png").c_str(), 0700), 0);
  // A pipe with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
  load_test::WriteBytes(dir.File("unreadable.png"), {1, 2, 3});
  // With no permission bits the open fails for an ordinary user. Root gets past them, so the case
  // is added below only for other users.
  ASSERT_EQ(chmod(dir.File("unreadable.png").c_str(), 0), 0);
  const bool root = geteuid() == 0;  // root reads any file

  struct ReadCase {
    std::wstring path;
    KVResult status;
  };
  std::vector<ReadCase> cases = {
      {Wide(dir.File("missing.png")), KV_E_NOFILE},
      {Wide(dir.File("folder.png")), KV_E_IO},
      {Wide(dir.File("pipe.png")), KV_E_IO},
      // A lone surrogate names no file that UTF-8 can spell.
      {Wide(dir.File("bad")) + L"\xD800.png", KV_E_NOFILE},
  };
  if (!root) cases.push_back({Wide(dir.File("unreadable.png")), KV_E_IO});
  for (const ReadCase& c : cases) {
    std::uint32_t size = 77;
    // The address of size serves as a recognisable non-null marker. It is only compared, never
    // read through or deleted, and together with 77 it shows whether a failed read touched either
    // output.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&size);
    // The second call, in the message, runs only if the first one returned the wrong status.
    EXPECT_EQ(KVReadFileToMemory(c.path.c_str(), &size, &data), c.status)
        << KVResultName(KVReadFileToMemory(c.path.c_str(), &size, &data));
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(&size));
  }
  std::uint32_t size = 0;
  std::uint8_t* data = nullptr;
  // A null path is an invalid argument, distinct from a path that names no file.
  EXPECT_EQ(KVReadFileToMemory(nullptr, &size, &data), KV_E_INVALIDARG);
}

TEST(LoadFileRead, NonAsciiPathsReachTheFileSystemAsUtf8) {
  ScratchDir dir;
  // The name is created from raw UTF-8 bytes, with characters of two, three and four bytes. The
  // path below spells the same characters as wide ones, so the read finds the file only if the
  // conversion gives exactly these bytes.
  load_test::WriteBytes(dir.File("bild-\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.bin"), {9, 8, 7});
  const std::wstring path = Wide(dir.path()) + L"/bild-\u00E4\u20AC\U0001F600.bin";
  std::uint32_t size = 0;
  std::uint8_t* data = nullptr;
  ASSERT_EQ(KVReadFileToMemory(path.c_str(), &size, &data), KV_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), (std::vector<std::uint8_t>{9, 8, 7}));
  delete[] data;
}

}  // namespace
