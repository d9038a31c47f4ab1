// A package's entry tags are bytes from the file: every message that quotes one must be
// text that info --json can carry, however the tag is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "commands.h"
#include "describe.h"
#include "package_reader.h"
#include "test_files.h"
#include "tool_error.h"

namespace {

// Builds a truncated package around a chosen tag and follows the resulting error text from
// PackageFile::problem() to the JSON that RunInfo prints. Put32 appends the integers lowest byte
// first, so 1000 becomes E8 03 00 00. Each tag case runs the same test, which expects the escaped
// tag in both places.
void Put32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// A package of one entry tagged `tag` that claims 1000 bytes and holds none.
std::string PackageCutInside(const std::string& tag) {
  // The explicit length keeps the trailing NUL, which a plain literal would lose.
  std::string bytes = std::string("pak\0", 4);
  Put32(bytes, 1);
  bytes += tag;
  Put32(bytes, 0);
  Put32(bytes, 1000);
  Put32(bytes, 0);
  return bytes;
}

struct TagCase {
  const char* what;
  // Must be exactly four bytes, or the integers after it shift; a std::string can also hold a NUL.
  std::string tag;
  const char* shown;
};

class CutEntryTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(CutEntryTag, InfoJsonCarriesTheCause) {
  const auto root = test_files::MakeSuiteFolder("package_messages_test");
  // Removes the folder even when an ASSERT returns early; declared before pkg, it is destroyed
  // after it.
  const struct Removed {
    std::filesystem::path path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{root};
  const auto file = (root / "cut.pak").string();
  test_files::Write(file, PackageCutInside(GetParam().tag));

  const tpltool::PackageFile pkg(file);
  ASSERT_FALSE(pkg.problem().empty());
  EXPECT_NE(pkg.problem().find(GetParam().shown), std::string::npos) << pkg.problem();
  // dump() throws on invalid UTF-8, so a raw tag byte in the message would fail here.
  EXPECT_NO_THROW((void)tpltool::Json(pkg.problem()).dump());

  std::stringstream out, err;
  std::streambuf* const cout = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const cerr = std::cerr.rdbuf(err.rdbuf());
  std::string escaped;
  try {
    tpltool::RunInfo({file}, "", tpltool::OutputForm::kJson);
    ADD_FAILURE() << "a cut package was described";
  } catch (const tpltool::ToolError&) {
  } catch (const std::exception& e) {
    // Kept rather than rethrown, so that cout and cerr get their buffers back before out and err
    // are destroyed.
    escaped = e.what();
  }
  std::cout.rdbuf(cout);
  std::cerr.rdbuf(cerr);
  EXPECT_EQ(escaped, "");
  // With exceptions off, bad JSON gives a discarded value, which the next check reports with the
  // captured text.
  const tpltool::Json doc = tpltool::Json::parse(out.str(), nullptr, false);
  ASSERT_TRUE(doc.is_array() && doc.size() == 1) << out.str();
  EXPECT_NE(doc[0]["error"]["message"].get<std::string>().find(GetParam().shown), std::string::npos);
}

// The literal is split before F because a hex escape would otherwise take F as another digit. In
// cut_utf8, C3 opens a two-byte sequence that the NUL breaks off.
INSTANTIATE_TEST_SUITE_P(Tags, CutEntryTag,
                         ::testing::Values(TagCase{"text", std::string("abc\0", 4), "\"abc\""},
                                           TagCase{"bytes", "\xFF\xC8\x82""F", "\\xFF\\xC8\\x82F"},
                                           TagCase{"cut_utf8", std::string("ab\xC3\0", 4), "ab\\xC3"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
