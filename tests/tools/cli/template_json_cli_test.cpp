// tpltool dump, build and diff as a user runs them: the files they write, the lines they
// print, and their exit codes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "scratch_base.h"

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
    std::string pattern = raruz::test::ScratchBase() + "/template_json_cli.XXXXXX";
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
  // A shell line of its own (pipes, redirections); stdout and stderr kept apart.
  ToolRun Shell(const std::string& line) {
    const std::string full = "(" + line + ") >'" + (dir_ / "out.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    const int raw = std::system(full.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "out.txt"), Slurp(dir_ / "err.txt")};
  }
  static std::string Quoted(const std::string& s) { return "'" + s + "'"; }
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
  // One sentence a cause, ending in the value to write.
  EXPECT_NE(built.err.find(where + "template.HeadParam1: 7 -> 0; write 0 to keep what the file holds\n"),
            std::string::npos) << built.err;
  EXPECT_NE(built.err.find(where + "template.Tracks[0].Keys[1].Time: 350 -> 300 (the file keeps key times in whole "
                                   "frames); write 300 to keep what the file holds\n"),
            std::string::npos) << built.err;
  EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 2) << built.err;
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

// --stamp and --thumbnail take the place of the document's images before any is read, so
// the names a dump holds need not exist; "-" reads the document from standard input.
TEST_F(TemplateJsonCli, BuildTakesTheCommandLinesImagesInPlaceOfTheDocumentsAndReadsStandardInput) {
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()}).status, 0);
  fs::remove(dir_ / "wave" / "stamp.png");
  fs::remove(dir_ / "wave" / "thumbnail.png");
  const std::vector<std::string> images{"--stamp", Sample("wave-stamp.png"), "--thumbnail", Sample("wave-thumbnail.png")};
  std::vector<std::string> args{"build", (dir_ / "wave").string(), "-o", (dir_ / "a.pak").string()};
  args.insert(args.end(), images.begin(), images.end());
  const ToolRun built = Tool(args);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, (dir_ / "a.pak").string() + "\n");  // the one line of a command that writes
  // Without the options the missing files are named, with their JSON paths.
  const ToolRun missing = Tool({"build", (dir_ / "wave").string(), "-o", (dir_ / "b.pak").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("images.stamp.file"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("images.thumbnail.file"), std::string::npos) << missing.err;
  // The pipe of the docs: dump to standard output, edit, build from standard input.
  const ToolRun piped = Shell(Quoted(TPLTOOL_PATH) + " dump " + Quoted(Sample("wave.pak")) + " -o - | " +
                              Quoted(TPLTOOL_PATH) + " build - -o " + Quoted((dir_ / "c.pak").string()) + " " +
                              images[0] + " " + Quoted(images[1]) + " " + images[2] + " " + Quoted(images[3]));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(Slurp(dir_ / "a.pak") == Slurp(dir_ / "c.pak"));
  const ToolRun not_json = Shell("echo '{' | " + Quoted(TPLTOOL_PATH) + " build - -o " + Quoted((dir_ / "d.pak").string()));
  EXPECT_EQ(not_json.status, 1);
  EXPECT_EQ(not_json.err.rfind("tpltool: (standard input): not JSON", 0), 0u) << not_json.err;
  EXPECT_FALSE(fs::exists(dir_ / "d.pak"));
}

// Values the file keeps but that cannot play as meant: build warns with the path and the
// reason, --strict refuses, and info and preview of the written file say the same.
TEST_F(TemplateJsonCli, BuildWarnsOfWhatCannotPlayAsMeantAndStrictRefusesIt) {
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()}).status, 0);
  Json doc = Json::parse(Slurp(dir_ / "wave" / "template.json"));
  Json& stamp = doc["template"]["Stamp"];
  const int sub_images = stamp["SubImageCount"];
  stamp["Sequences"][0]["Frames"][1] = 42;
  Json& keys = doc["template"]["Tracks"][0]["Keys"];
  ASSERT_GE(keys.size(), 3u);
  std::swap(keys[1]["Time"], keys[2]["Time"]);
  std::ofstream(dir_ / "wave" / "template.json") << doc.dump(2);
  const std::string frame = "template.Stamp.Sequences[0].Frames[1]: sub-image 42 does not exist: the stamp has " +
                            std::to_string(sub_images) + " sub-images";
  const std::string order = "template.Tracks[0].Keys[2].Time: " + keys[2]["Time"].dump() +
                            " comes before the time of the key ahead of it (" + keys[1]["Time"].dump() + ")";
  const ToolRun built = Tool({"build", (dir_ / "wave").string(), "-o", (dir_ / "w.pak").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  for (const std::string& said : {frame, order}) EXPECT_NE(built.err.find("warning: cannot play as meant: " + said), std::string::npos) << built.err;
  const ToolRun strict = Tool({"build", "--strict", (dir_ / "wave").string(), "-o", (dir_ / "s.pak").string()});
  EXPECT_EQ(strict.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "s.pak"));
  for (const std::string& said : {frame, order}) EXPECT_NE(strict.err.find(said), std::string::npos) << strict.err;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"info", (dir_ / "w.pak").string()},
                                               std::vector<std::string>{"preview", (dir_ / "w.pak").string(), "-o",
                                                                        (dir_ / "w.png").string()}}) {
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& said : {frame, order}) EXPECT_NE(r.err.find("cannot play as meant: " + said), std::string::npos) << r.err;
  }
  // The samples play as meant: no word of it.
  for (const char* sample : {"wave.pak", "wave.cf4", "wave.cft"})
    EXPECT_EQ(Tool({"info", Sample(sample)}).err.find("cannot play"), std::string::npos) << sample;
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

  // Trouble is 2, as in diff(1), with one message in the tool's words and no usage hint
  // for what is no usage error; 1 is only "they differ".
  const struct {
    std::string line;
    const char* in_err;
  } troubles[] = {
      {Quoted(Sample("wave.pak")) + " " + Quoted(Sample("smile.pak")), "holds a comic template"},
      {Quoted(Sample("wave.pak")) + " " + Quoted((dir_ / "missing.cf4").string()), "missing.cf4: no such file"},
      {Quoted(Sample("wave.pak")) + " " + Quoted(Sample("wave.cf4")) + " >/dev/full", "standard output: cannot be written"},
  };
  for (const auto& t : troubles) {
    SCOPED_TRACE(t.line);
    const ToolRun r = Shell(Quoted(TPLTOOL_PATH) + " diff " + t.line);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(t.in_err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tpltool help"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const ToolRun usage = Tool({"diff", Sample("wave.pak")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("tpltool help diff"), std::string::npos) << usage.err;

  // Byte-equal files: no differences, in either form; a damaged file and its copy are
  // still refused as unreadable, and a .cft beside another .sib is read for itself.
  fs::copy_file(Sample("wave.pak"), dir_ / "copy.pak");
  const ToolRun copy = Tool({"diff", Sample("wave.pak"), (dir_ / "copy.pak").string()});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, "");
  const ToolRun copy_json = Tool({"diff", "--json", Sample("wave.pak"), (dir_ / "copy.pak").string()});
  EXPECT_EQ(copy_json.status, 0) << copy_json.err;
  EXPECT_EQ(copy_json.out, "[]\n");
  const std::string wave = Slurp(Sample("wave.pak"));
  std::ofstream(dir_ / "cut-a.pak", std::ios::binary) << wave.substr(0, 200);
  std::ofstream(dir_ / "cut-b.pak", std::ios::binary) << wave.substr(0, 200);
  const ToolRun cut = Tool({"diff", (dir_ / "cut-a.pak").string(), (dir_ / "cut-b.pak").string()});
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("cut-a.pak"), std::string::npos) << cut.err;
  // A stamp whose head the loader refuses: read without pixels beside its copy, it is
  // refused in the same words as beside another file.
  std::string bad_stamp = wave;
  const std::size_t img = bad_stamp.find(std::string("img\0", 4), bad_stamp.find(std::string("dat\0", 4)));
  ASSERT_NE(img, std::string::npos);
  bad_stamp[img + 16 + 8] = '\x07';  // no pixel format
  std::ofstream(dir_ / "bad-a.pak", std::ios::binary) << bad_stamp;
  std::ofstream(dir_ / "bad-b.pak", std::ios::binary) << bad_stamp;
  const ToolRun bad_copy = Tool({"diff", (dir_ / "bad-a.pak").string(), (dir_ / "bad-b.pak").string()});
  const ToolRun bad_other = Tool({"diff", (dir_ / "bad-a.pak").string(), Sample("wave.pak")});
  EXPECT_EQ(bad_copy.status, 2);
  EXPECT_NE(bad_copy.err.find("bad-a.pak"), std::string::npos) << bad_copy.err;
  EXPECT_EQ(bad_copy.err, bad_other.err);
  fs::create_directories(dir_ / "other");
  fs::copy_file(Sample("wave.cft"), dir_ / "other" / "wave.cft");
  const std::string sib = Slurp(Sample("wave.sib"));
  std::ofstream(dir_ / "other" / "wave.sib", std::ios::binary) << sib.substr(0, 2) << '\x07' << sib.substr(3);
  const ToolRun cft = Tool({"diff", Sample("wave.cft"), (dir_ / "other" / "wave.cft").string()});
  EXPECT_EQ(cft.status, 1) << cft.out << cft.err;
}

// A PNG of little more than its header: IHDR claiming `width` x `height` RGBA, an IDAT
// of an empty stream, IEND.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  const std::string empty_stream("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", empty_stream) +
         chunk("IEND", "");
}

// Every image a document names is held to the 2^26 pixels build reads by its header,
// before any pixel memory is taken, in every command that reads documents: a thumbnail
// that claims 16384 x 16384 (which the library's own limit allows) is refused as too
// large, as the same claim on the stamp is.
TEST_F(TemplateJsonCli, ImagesOfADocumentAreBoundedByTheirHeaders) {
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / "wave").string()}).status, 0);
  const std::string huge = PngHeaderOnly(16384, 16384);
  struct Case {
    const char* role;
    const char* file;
  };
  for (const Case c : {Case{"thumbnail", "thumbnail.png"}, Case{"stamp", "stamp.png"}}) {
    ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir_ / c.role).string()}).status, 0);
    std::ofstream(dir_ / c.role / c.file, std::ios::binary | std::ios::trunc) << huge;
    const std::string where = std::string("images.") + c.role + ".file: " + c.file + " ";
    const ToolRun built = Tool({"build", (dir_ / c.role).string(), "-o", (dir_ / "out.pak").string()});
    EXPECT_EQ(built.status, 1) << c.role;
    const ToolRun diffed = Tool({"diff", (dir_ / c.role).string(), Sample("wave.pak")});
    EXPECT_EQ(diffed.status, 2) << c.role << diffed.out;
    for (const ToolRun* r : {&built, &diffed}) {
      EXPECT_NE(r->err.find(where), std::string::npos) << r->err;
      EXPECT_NE(r->err.find("more than the 2^26") == std::string::npos ? r->err.find("larger than the 2^26")
                                                                         : 0,
                std::string::npos)
          << c.role << ": " << r->err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.pak"));
  }
  // The --thumbnail of the command line is held to the same bound.
  std::ofstream(dir_ / "huge.png", std::ios::binary | std::ios::trunc) << huge;
  const ToolRun given = Tool({"build", (dir_ / "wave").string(), "--thumbnail", (dir_ / "huge.png").string(), "-o",
                              (dir_ / "out.pak").string()});
  EXPECT_EQ(given.status, 1);
  EXPECT_NE(given.err.find("larger than the 2^26 pixels build reads"), std::string::npos) << given.err;
}

// What a kind of file cannot keep is said for every kind: a comic built to ".cf4" leaves
// out its thumbnail and its package header (Tag and CustomID), as an expression built to
// ".tpl" leaves out its thumbnail and Tag; a package keeps both.
TEST_F(TemplateJsonCli, BuildWarnsOfEveryPartTheTargetCannotKeep) {
  struct Case {
    const char* sample;
    const char* out;
    std::vector<std::string> warned;
  };
  const Case cases[] = {
      {"wave.pak", "w.cf4",
       {"images.thumbnail: a .cf4 holds no thumbnail; left out",
        "package: a .cf4 is no package and keeps no Tag or CustomID; left out"}},
      {"smile.pak", "s.tpl",
       {"images.thumbnail: a .tpl holds no thumbnail; left out",
        "package: a .tpl is no package and keeps no Tag; left out"}},
      {"wave.pak", "w.pak", {}},
      {"wave.cf4", "c.cf4", {}},
  };
  for (const Case& c : cases) {
    const fs::path doc = dir_ / (std::string(c.sample) + ".doc");
    ASSERT_EQ(Tool({"dump", Sample(c.sample), "-o", doc.string()}).status, 0);
    const ToolRun built = Tool({"build", doc.string(), "-o", (dir_ / c.out).string()});
    ASSERT_EQ(built.status, 0) << c.out << built.err;
    std::string expected;
    for (const std::string& w : c.warned)
      expected += "tpltool: " + (dir_ / c.out).string() + ": warning: " + w + "\n";
    EXPECT_EQ(built.err, expected) << c.sample << " -> " << c.out;
  }
}

}  // namespace
