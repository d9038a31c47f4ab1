// tpltool dump, build and diff as a user runs them: the files they write, the lines they
// print, and their exit codes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ToolRun {
  int status;
  std::string out, err;
};

class TemplateJsonCli : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::current_path() / "template_json_cli.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    fs::create_directories(dir_ / "tmp");
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The tool through the shell, each argument quoted; stdout and stderr kept apart.
  ToolRun Tool(const std::vector<std::string>& args) {
    std::string line = std::string("'") + TPLTOOL_PATH + "'";
    for (const std::string& a : args) line += " '" + a + "'";
    line += " >'" + (dir_ / "out.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "out.txt"), Slurp(dir_ / "err.txt")};
  }
  static std::string Sample(const char* name) { return std::string(SAMPLES_DIR) + "/" + name; }

  fs::path dir_;
};

TEST_F(TemplateJsonCli, DumpWritesTheJsonAndThePicturesAndPrintsTheSameJsonAlone) {
  const ToolRun dumped = Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  for (const char* f : {"template.json", "thumbnail.png", "stamp.png"}) EXPECT_TRUE(fs::exists(dir_ / "wave" / f)) << f;
  const ToolRun printed = Tool({"dump", Sample("wave.pak")});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, Slurp(dir_ / "wave" / "template.json"));
  const ToolRun dash = Tool({"dump", Sample("wave.pak"), "-o", "-"});
  EXPECT_EQ(dash.out, printed.out);
  // Two-space indentation, keys in the record's order.
  EXPECT_EQ(printed.out.rfind("{\n  \"format\": \"tpltool template\",\n  \"version\": 1,\n  \"family\": \"comic\",", 0), 0u);
  EXPECT_LT(printed.out.find("\"TemplateID\""), printed.out.find("\"Name\""));
  EXPECT_LT(printed.out.find("\"HasExtInfo\""), printed.out.find("\"ExtInfo\""));
}

TEST_F(TemplateJsonCli, BuildWritesTheLibrarysBytesAndRefusesABadDocumentWithEveryError) {
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()}).status, 0);
  const ToolRun built = Tool({"build", (dir_ / "wave").string(), "-o", (dir_ / "again.pak").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  EXPECT_TRUE(Slurp(dir_ / "again.pak") == Slurp(Sample("wave.pak")));

  Json doc = Json::parse(Slurp(dir_ / "wave" / "template.json"));
  doc["template"]["Tracks"][1]["Keys"][0]["PosX"] = 99999;
  doc["template"]["Colour"] = 1;
  std::ofstream(dir_ / "wave" / "template.json") << doc.dump(2);
  std::ofstream(dir_ / "old.pak") << "old";
  const ToolRun refused = Tool({"build", (dir_ / "wave" / "template.json").string(), "-o", (dir_ / "old.pak").string()});
  EXPECT_EQ(refused.status, 1);
  const std::string where = "tpltool: " + (dir_ / "wave" / "template.json").string() + ": ";
  EXPECT_NE(refused.err.find(where + "template.Colour: unknown key\n"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(where + "template.Tracks[1].Keys[0].PosX: 99999 is outside int16 (-32768..32767)\n"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("2 errors; nothing written"), std::string::npos) << refused.err;
  EXPECT_EQ(Slurp(dir_ / "old.pak"), "old");

  const ToolRun usage = Tool({"build", (dir_ / "wave").string(), "-o", (dir_ / "x.txt").string()});
  EXPECT_EQ(usage.status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
}

TEST_F(TemplateJsonCli, BuildSaysWhichValuesTheWrittenFileDoesNotKeep) {
  ASSERT_EQ(Tool({"dump", Sample("wave.cf4"), "-o", (dir_ / "wave").string()}).status, 0);
  Json doc = Json::parse(Slurp(dir_ / "wave" / "template.json"));
  doc["template"]["HeadParam1"] = 7;  // a ".cf4" does not store it
  doc["template"]["Tracks"][0]["Keys"][1]["Time"] = 350;  // nor hundredths of a frame
  std::ofstream(dir_ / "wave" / "template.json") << doc.dump(2);
  const ToolRun built = Tool({"build", (dir_ / "wave").string(), "-o", (dir_ / "w.cf4").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string where = "tpltool: " + (dir_ / "w.cf4").string() + ": warning: reads back changed: ";
  EXPECT_NE(built.err.find(where + "template.HeadParam1: 7 -> 0\n"), std::string::npos) << built.err;
  EXPECT_NE(built.err.find(where + "template.Tracks[0].Keys[1].Time: 350 -> 300\n"), std::string::npos) << built.err;
}

// A template read from ".cft" has no stamp and no thumbnail: given on the command line,
// build makes the package pack-comic makes of the same files.
TEST_F(TemplateJsonCli, BuildOfAnAuthoredTemplateTakesItsImagesAsPackComicDoes) {
  ASSERT_EQ(Tool({"dump", Sample("wave.cft"), "-o", (dir_ / "authored").string()}).status, 0);
  const ToolRun missing = Tool({"build", (dir_ / "authored").string(), "-o", (dir_ / "a.cf4").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("images.stamp: a .cf4 or .pak holds a stamp image"), std::string::npos) << missing.err;
  const ToolRun built = Tool({"build", (dir_ / "authored").string(), "-o", (dir_ / "a.pak").string(), "--stamp",
                              Sample("wave-stamp.png"), "--thumbnail", Sample("wave-thumbnail.png")});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const ToolRun packed = Tool({"pack-comic", Sample("wave.cft"), "--sib", Sample("wave.sib"), "--stamp",
                               Sample("wave-stamp.png"), "--thumbnail", Sample("wave-thumbnail.png"), "-o",
                               (dir_ / "b.pak").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(Slurp(dir_ / "a.pak") == Slurp(dir_ / "b.pak"));
}

TEST_F(TemplateJsonCli, DiffNamesEachFieldAndExitsByTheOutcome) {
  // The same template as a package, as a ".cf4" and as a dump.
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()}).status, 0);
  const ToolRun same = Tool({"diff", Sample("wave.pak"), (dir_ / "wave").string()});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");
  const ToolRun kinds = Tool({"diff", Sample("wave.pak"), Sample("wave.cf4")});
  EXPECT_EQ(kinds.status, 1);
  EXPECT_EQ(kinds.out, "images.thumbnail: differ (65 x 49 BGRA32 -> (none))\n");

  Json doc = Json::parse(Slurp(dir_ / "wave" / "template.json"));
  const int before = doc["template"]["Tracks"][1]["Keys"][3]["PosX"];
  doc["template"]["Tracks"][1]["Keys"][3]["PosX"] = 40;
  std::ofstream(dir_ / "wave" / "template.json") << doc.dump(2);
  const ToolRun changed = Tool({"diff", Sample("wave.pak"), (dir_ / "wave").string()});
  EXPECT_EQ(changed.status, 1);
  EXPECT_EQ(changed.out, "template.Tracks[1].Keys[3].PosX: " + std::to_string(before) + " -> 40\n");
  const ToolRun as_json = Tool({"diff", Sample("wave.pak"), (dir_ / "wave").string(), "--json"});
  EXPECT_EQ(as_json.status, 1);
  EXPECT_EQ(Json::parse(as_json.out),
            Json::parse(R"([{"path": "template.Tracks[1].Keys[3].PosX", "a": )" + std::to_string(before) + R"(, "b": 40}])"));

  EXPECT_EQ(Tool({"diff", Sample("wave.pak"), Sample("smile.pak")}).status, 2);
  EXPECT_EQ(Tool({"diff", Sample("wave.pak"), (dir_ / "missing.cf4").string()}).status, 2);
  EXPECT_EQ(Tool({"diff", Sample("wave.pak")}).status, 2);
}

}  // namespace
