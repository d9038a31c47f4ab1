// Finishing a package: Close and the destructor write the final count and end the file
// where the writer stood.
#include <gtest/gtest.h>

#include <string>

#include "package/ie_file_module.h"
#include "platform/file_faults.h"

namespace raruz::test {
namespace {

class PackageFinishTest : public FileTest {};

std::string U32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// The writer moves back over bytes it wrote: the package ends there, and its count
// is the entries written.
TEST_F(PackageFinishTest, FileEndsAtTheWritersPosition) {
  const std::string pak = Path("t.pak");
  const std::string cut = std::string("pak\0", 4) + U32(1) + std::string("dat\0", 4) + U32(1) +
                          U32(6) + U32(0) + "ab";
  for (const bool explicit_close : {true, false}) {
    {
      CJXIEFileModule pkg;
      ASSERT_EQ(pkg.CreatePackage(WPath("t.pak").c_str(), "pak"), 1);
      ASSERT_EQ(pkg.WriteEntry("dat", 6, "abcdef", 1), 1);
      pkg.Seek(-4, CFile::current);
      if (explicit_close) pkg.Close();
    }
    EXPECT_EQ(ReadAll(pak), cut) << "explicit close " << explicit_close;
  }
}

}  // namespace
}  // namespace raruz::test
