// Paths: names with spaces, non-ASCII names (wide paths through UTF-8, whatever the
// locale), wide text that is no Unicode, names at and past the file system's limits, a
// folder where a file is expected, a symbolic link as the target of a save, and a folder
// the user may not write. Each gives a saved and reloaded template or a clean failure
// that creates nothing and keeps the earlier file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "file_ops.h"
#include "image/load/kv_image_load.h"
#include "scratch.h"

namespace raruz::test {
namespace {

namespace fs = std::filesystem;

class Paths : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    files_.folder = Folder();
    WriteFileBytes(files_.Path("thumb.bmp"), BmpFile(20, 10));
  }
  // Saves the comic package and the expression text under `stem` + ".pak" / ".tpl",
  // then reads both back: 0 when everything worked, -1 when a save failed.
  int SaveAndReload(const std::wstring& stem) {
    SaveInputs in;
    const std::wstring pak = stem + L".pak";
    const std::wstring tpl = stem + L".tpl";
    if (in.comic_store.SaveToFile(pak.c_str(), files_.WPath("thumb.bmp").c_str(), 0, &in.comic,
                                  &in.stamp.r, nullptr) != 0) {
      return -1;
    }
    if (in.expression_store.SaveTemplateToFile(tpl.c_str(), nullptr, &in.face) != 0) return -1;
    CJXDOMemComic comics(2);
    Image stamp;
    EXPECT_EQ(comics.AddFromFile(pak.c_str(), &stamp.r, nullptr, 1), 0);
    EXPECT_EQ(comics.GetGUID(pak.c_str()), 8765u);
    CJXDOMemExpression faces(2);
    _JXDOMemExpressionTemplateEx face;
    EXPECT_EQ(faces.LoadTemplateFromFile(tpl.c_str(), &face), 0);
    EXPECT_EQ(face.GUID, in.face.GUID);
    return 0;
  }
  FileSet files_;
};

TEST_F(Paths, SpacesAndNonAsciiNamesReachTheDiskAsUtf8) {
  // The locale of a test program is "C": the names still travel as UTF-8.
  fs::create_directory(Folder() + "/with space");
  EXPECT_EQ(SaveAndReload(WFile("with space/a b")), 0);
  EXPECT_TRUE(fs::exists(File("with space/a b.pak")));

  const std::wstring wide = WFile("") + L"\u00e9t\u00e9 \u4e16\u754c \U0001F600";
  EXPECT_EQ(SaveAndReload(wide), 0);
  EXPECT_TRUE(fs::exists(File("\xC3\xA9t\xC3\xA9 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80.pak")));
  EXPECT_TRUE(fs::exists(File("\xC3\xA9t\xC3\xA9 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80.tpl")));
}

TEST_F(Paths, WideTextThatIsNoUnicodeFailsAndCreatesNothing) {
  const std::vector<std::string> before = Listing();
  for (const wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                            static_cast<wchar_t>(0x110000)}) {
    std::wstring stem = WFile("x");
    stem += bad;
    SaveInputs in;
    const std::wstring pak = stem + L".pak";
    EXPECT_EQ(in.comic_store.SaveToFile(pak.c_str(), files_.WPath("thumb.bmp").c_str(), 0, &in.comic,
                                        &in.stamp.r, nullptr), -1);
    const std::wstring tpl = stem + L".tpl";
    EXPECT_THROW(in.expression_store.SaveTemplateToFile(tpl.c_str(), nullptr, &in.face), CFileException);
    Image stamp;
    EXPECT_EQ(in.comic_store.AddFromFile(pak.c_str(), &stamp.r, nullptr, 1), -1);
    _JXDOMemExpressionTemplateEx face;
    EXPECT_EQ(in.expression_store.LoadTemplateFromFile(tpl.c_str(), &face), -1);
  }
  EXPECT_EQ(Listing(), before);
}

TEST_F(Paths, LongNames) {
  // A name of 251 bytes + ".pak" is the longest a folder entry holds; the temporary
  // beside it must still fit.
  EXPECT_EQ(SaveAndReload(WFile(std::string(251, 'n'))), 0);
  // 83 three-byte characters: 253 bytes with the extension, and the temporary's name
  // cuts one of them in half (a name is bytes to the file system).
  std::wstring wide = WFile("");
  wide.append(83, L'\u4e16');
  EXPECT_EQ(SaveAndReload(wide), 0);

  const std::vector<std::string> before = Listing();
  EXPECT_EQ(SaveAndReload(WFile(std::string(252, 'n'))), -1);  // 256 bytes
  std::string deep;
  while (deep.size() < 5000) deep += std::string(200, 'd') + "/";
  EXPECT_EQ(SaveAndReload(WFile(deep + "x")), -1);  // past the longest path
  EXPECT_EQ(Listing(), before);
}

TEST_F(Paths, AFolderWhereAFileIsExpected) {
  fs::create_directory(File("box.pak"));
  fs::create_directory(File("box.tpl"));
  WriteFileBytes(File("box.pak/inside"), {1, 2, 3});
  EXPECT_EQ(SaveAndReload(WFile("box")), -1);
  EXPECT_TRUE(fs::is_directory(File("box.pak")));
  EXPECT_EQ(ReadFileBytes(File("box.pak/inside")), (FileBytes{1, 2, 3}));
  EXPECT_EQ(ListFolder(File("box.pak")), std::vector<std::string>{"inside"});

  CJXDOMemComic comics(2);
  Image stamp;
  EXPECT_EQ(comics.AddFromFile(WFile("box.pak").c_str(), &stamp.r, nullptr, 1), -1);
  EXPECT_EQ(comics.GetGUID(WFile("box.pak").c_str()), 0u);
  CJXDOMemExpression faces(2);
  _JXDOMemExpressionTemplateEx face;
  EXPECT_EQ(faces.LoadTemplateFromFile(WFile("box.tpl").c_str(), &face), -1);
  EXPECT_EQ(faces.AddFromFile(WFile("box.tpl").c_str()), -1);
  std::int32_t type = 0;
  Image picture;
  EXPECT_EQ(KVImageLoadFromFile(&picture.r, &type, WFile("box.pak").c_str()), KV_E_INVALIDARG);
  fs::create_directory(File("folder.bmp"));
  EXPECT_EQ(KVImageLoadFromFile(&picture.r, &type, WFile("folder.bmp").c_str()), KV_E_IO);
}

TEST_F(Paths, ASymbolicLinkKeepsItsPlaceAndTheFileItNamesIsReplaced) {
  fs::create_directory(File("real"));
  WriteFileBytes(File("real/a.pak"), {9, 9, 9});
  WriteFileBytes(File("real/a.tpl"), {8, 8});
  fs::create_symlink("real/a.pak", File("link.pak"));
  fs::create_symlink(File("real/a.tpl"), File("link.tpl"));  // an absolute link too
  EXPECT_EQ(SaveAndReload(WFile("link")), 0);
  for (const char* link : {"link.pak", "link.tpl"}) {
    EXPECT_TRUE(fs::is_symlink(File(link))) << link;
  }
  EXPECT_GT(ReadFileBytes(File("real/a.pak")).size(), 100u);
  EXPECT_GT(ReadFileBytes(File("real/a.tpl")).size(), 10u);
  EXPECT_EQ(ListFolder(File("real")), (std::vector<std::string>{"a.pak", "a.tpl"}));

  // A link that names no file yet: the file is made where it points.
  fs::create_symlink("real/b.pak", File("dangling.pak"));
  fs::create_symlink("real/b.tpl", File("dangling.tpl"));
  EXPECT_EQ(SaveAndReload(WFile("dangling")), 0);
  EXPECT_TRUE(fs::is_symlink(File("dangling.pak")));
  EXPECT_TRUE(fs::is_regular_file(File("real/b.pak")));
}

// Runs `body` in a child that, when this process is root, has first given up root
// (the permission bits bind everyone else); the child's exit status comes back.
template <class Body>
int AsUnprivilegedChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(Paths, AReadOnlyFolderKeepsItsFiles) {
  const std::string locked = File("locked");
  fs::create_directory(locked);
  WriteFileBytes(locked + "/a.pak", {7, 7, 7});
  WriteFileBytes(locked + "/a.tpl", {6, 6});
  // The folders on the way must be open to the child when it runs as another user.
  for (const std::string& dir : {root_, Folder()}) ::chmod(dir.c_str(), 0755);
  ::chmod(files_.Path("thumb.bmp").c_str(), 0644);
  ::chmod((locked + "/a.pak").c_str(), 0644);
  ::chmod((locked + "/a.tpl").c_str(), 0644);
  ::chmod(locked.c_str(), 0555);

  const int status = AsUnprivilegedChild([&] {
    SaveInputs in;
    const std::wstring pak = Widen(locked + "/a.pak");
    const std::wstring tpl = Widen(locked + "/a.tpl");
    if (in.comic_store.SaveToFile(pak.c_str(), files_.WPath("thumb.bmp").c_str(), 0, &in.comic,
                                  &in.stamp.r, nullptr) != -1) {
      return 1;
    }
    try {
      in.expression_store.SaveTemplateToFile(tpl.c_str(), nullptr, &in.face);
      return 2;
    } catch (const CFileException& e) {
      if (e.m_cause != CFileException::accessDenied) return 3;
    }
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: the package save did not fail, 2: the text save did not fail, "
                          "3: the text save failed for another cause, 99: no unprivileged user";
  EXPECT_EQ(ReadFileBytes(locked + "/a.pak"), (FileBytes{7, 7, 7}));
  EXPECT_EQ(ReadFileBytes(locked + "/a.tpl"), (FileBytes{6, 6}));
  EXPECT_EQ(ListFolder(locked), (std::vector<std::string>{"a.pak", "a.tpl"}));
}

}  // namespace
}  // namespace raruz::test
