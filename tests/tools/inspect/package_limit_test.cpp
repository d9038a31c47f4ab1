// The tool reads a package's raw thumbnail into memory only within the library's pixel
// limit, so an entry whose head claims a huge picture costs nothing to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "inspect/package_reader.h"
#include "textform/template_document.h"
#include "tools/test_files.h"
#include "files/tool_error.h"

namespace {

// Appends v lowest byte first, whatever the byte order of the host: 12 becomes 0C 00 00 00.
void Put32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// A package holding one raw BGR "thm" entry of `width` x `height` pixels.
std::string PackageWithThumbnail(std::uint32_t width, std::uint32_t height) {
  // The explicit length keeps the trailing zero byte, which construction from a plain C string
  // would drop.
  std::string bytes = std::string("pak\0", 4);
  Put32(bytes, 1);
  bytes += std::string("thm\0", 4);
  Put32(bytes, 0);
  // The payload size covers three 32-bit head fields and three bytes per pixel: 40 x 30 gives 12 +
  // 3600 = 3612. The product is 32-bit, so large dimensions would wrap.
  Put32(bytes, 12 + width * height * 3);
  Put32(bytes, 0);
  Put32(bytes, width);
  Put32(bytes, height);
  Put32(bytes, KV_FORMAT_BGR24);
  bytes += std::string(width * height * 3, '\x40');
  return bytes;
}

// Sets the library's pixel limit for a scope. The setter returns the previous limit, which the
// destructor puts back, also when a failed ASSERT or an exception leaves the scope early, so later
// tests do not inherit it.
class PixelLimitGuard {
 public:
  explicit PixelLimitGuard(std::uint32_t limit) : before_(KVImageSetPixelLimit(limit)) {}
  ~PixelLimitGuard() { KVImageSetPixelLimit(before_); }

 private:
  std::uint32_t before_;
};

TEST(PackageThumbnail, PixelsBeyondTheLibrarysLimitAreNeverRead) {
  const auto root = test_files::MakeSuiteFolder("package_limit_test");
  const auto file = (root / "big-thumbnail.pak").string();
  test_files::Write(file, PackageWithThumbnail(40, 30));  // 1200 pixels
  const tpltool::PackageFile pkg(file);
  const tpltool::PackageEntry* thm = pkg.Find("thm");
  ASSERT_NE(thm, nullptr);
  const auto head = pkg.ImageHead(*thm);
  ASSERT_TRUE(head.has_value());

  {
    // One below the picture's 40 * 30 = 1200 pixels; the head was read before the limit was
    // lowered.
    const PixelLimitGuard limit(1199);
    EXPECT_FALSE(tpltool::WithinPixelLimit(*head));
    try {
      (void)pkg.ImagePixels(*thm, *head);
      ADD_FAILURE() << "a picture beyond the limit was read";
    } catch (const tpltool::ToolError& e) {
      EXPECT_NE(e.cause().find("pixel limit"), std::string::npos) << e.cause();
    }
  }
  // A limit equal to the pixel count still admits the picture, so the bound is inclusive.
  const PixelLimitGuard limit(1200);
  EXPECT_TRUE(tpltool::WithinPixelLimit(*head));
  EXPECT_EQ(pkg.ImagePixels(*thm, *head).width, 40);
}

TEST(PackageThumbnail, ADumpLeavesOutAThumbnailBeyondTheLimitAndSaysSo) {
  const std::string sample = std::string(SAMPLES_DIR) + "/wave.pak";  // a 65 x 49 thumbnail
  const auto root = test_files::MakeSuiteFolder("package_limit_dump_test");
  {
    // 65 * 49 is 3185, so a limit of 3184 is the largest that excludes this thumbnail.
    const PixelLimitGuard limit(65 * 49 - 1);
    const tpltool::TemplateDocument doc = tpltool::DumpFile(sample);
    EXPECT_FALSE(doc.thumbnail.has_value());
    bool said = false;
    for (const std::string& w : doc.warnings) said = said || w.find("pixel limit") != std::string::npos;
    EXPECT_TRUE(said);
  }
  // With the guard gone the same file yields its thumbnail, which ties its absence above to the
  // limit.
  EXPECT_TRUE(tpltool::DumpFile(sample).thumbnail.has_value());
}

}  // namespace
