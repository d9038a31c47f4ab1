// Tags are bytes from the file: every message that quotes a package entry's or a
// chunk's tag must be text that info --json can carry, however the tag is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "inspect/describe.h"
#include "tools/test_files.h"
#include "files/tool_error.h"

namespace {

void Put32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// A file of `magic`, a count of one, and one entry or chunk tagged `tag` that claims
// 1000 bytes and holds none.
std::string CutInside(const char* magic, const std::string& tag) {
  std::string bytes = std::string(magic, 4);
  Put32(bytes, 1);
  bytes += tag;
  Put32(bytes, 0);
  Put32(bytes, 1000);
  Put32(bytes, 0);
  return bytes;
}

struct TagCase {
  const char* what;
  const char* file;
  const char* magic;
  std::string tag;
  const char* shown;
};

class CutTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(CutTag, InfoJsonCarriesTheCause) {
  const TagCase& c = GetParam();
  const auto root = test_files::MakeSuiteFolder("tag_messages_test");
  const struct Removed {
    std::filesystem::path path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{root};
  const auto file = (root / c.file).string();
  test_files::Write(file, CutInside(c.magic, c.tag));

  std::stringstream out, err;
  std::streambuf* const cout = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const cerr = std::cerr.rdbuf(err.rdbuf());
  std::string escaped;
  try {
    tpltool::RunInfo({file}, "", tpltool::OutputForm::kJson);
    ADD_FAILURE() << "a cut file was described";
  } catch (const tpltool::ToolError&) {
  } catch (const std::exception& e) {
    escaped = e.what();
  }
  std::cout.rdbuf(cout);
  std::cerr.rdbuf(cerr);
  EXPECT_EQ(escaped, "");
  const tpltool::Json doc = tpltool::Json::parse(out.str(), nullptr, false);
  ASSERT_TRUE(doc.is_array() && doc.size() == 1) << out.str();
  const std::string message = doc[0]["error"]["message"].get<std::string>();
  EXPECT_NE(message.find(c.shown), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Tags, CutTag,
    ::testing::Values(TagCase{"entry_text", "cut.pak", "pak\0", std::string("abc\0", 4), "(\"abc\")"},
                      TagCase{"entry_bytes", "cut.pak", "pak\0", "\xFF\xC8\x82""F", "\"\\xFF\\xC8\\x82F\""},
                      TagCase{"entry_cut_utf8", "cut.pak", "pak\0", std::string("ab\xC3\0", 4), "\"ab\\xC3\""},
                      TagCase{"chunk_text", "cut.cft", "jxf\0", std::string("trk\0", 4), "(\"trk\")"},
                      TagCase{"chunk_bytes", "cut.cft", "jxf\0", "\xD7\xFA\xFF\xA0", "\"\\xD7\\xFA\\xFF\\xA0\""}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
