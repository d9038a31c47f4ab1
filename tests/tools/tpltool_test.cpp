// tpltool on the sample files: every command's output checked against what the library
// itself reads from the same files, the pictures decoded back, and the exit codes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RARUZezAvudad.h"

// POSIX leaves this declaration to the program. Exec passes it on, which is how the TMPDIR set by
// the fixture reaches the child processes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The code stays -1 when the program could not be started, which differs from any exit status a
// child can return.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string and no error, so callers that care about
// existence check it separately.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program to its end and collects its output. The output goes to files instead of pipes, so
// a child that prints a lot cannot block while the parent waits. Each call reuses the same two
// files in scratch, so calls sharing a folder must not overlap.
Outcome Exec(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch) {
  std::vector<char*> argv;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in all, so that vector must be complete before this loop and
  // must outlive the spawn; adding to it later could move the strings.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  Outcome r;
  // posix_spawn does not search PATH, so program has to be a path. It returns an error number
  // instead of setting errno, and 0 means the child was created.
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus its number, as shells do: an abort, signal 6,
    // gives 134 and cannot be mistaken for the tool's own codes 0, 1 and 2.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  // Read after waitpid, when the child has finished writing.
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

// The tests share one folder: the generated samples lie in samples, and what the tests write goes
// beside it. A test must therefore choose scratch names that no other test uses.
class Tpltool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run side by side apart. Ids are reused, so a folder
    // left by an earlier run is removed before anything is created.
    root_ = fs::temp_directory_path() / ("tpltool-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "samples");
    fs::create_directories(root_ / "tmp");
    // The library's memory systems and the tool's children keep out of the real /tmp.
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    // Must come after setenv, so that the generator inherits the new TMPDIR, and after the folders
    // are made, since Exec writes its output files into root_.
    const Outcome made = Exec(MAKE_SAMPLES_PATH, {(root_ / "samples").string()}, root_);
    ASSERT_EQ(made.code, 0) << made.err;
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  Outcome Tool(const std::vector<std::string>& args) { return Exec(TPLTOOL_PATH, args, root_); }
  static std::string Sample(const char* name) { return (root_ / "samples" / name).string(); }
  static std::string Scratch(const char* name) { return (root_ / name).string(); }
  // Widens byte by byte, which is right for ASCII paths; a multibyte character would become
  // several wrong ones.
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  // Uses EXPECT because ASSERT needs a function returning void. When the tool prints no JSON,
  // parse throws and the calling test fails there.
  json InfoOf(const std::string& path) {
    const Outcome r = Tool({"info", "--json", path});
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
  }

  static fs::path root_;
};
fs::path Tpltool::root_;

// Loads a picture on construction and frees it at the end of the scope. Tests check result before
// they use the pixels.
struct ImageFile {
  // Zeroed first, so the destructor has a defined value to free even if the load fails.
  _KVImage image{};
  explicit ImageFile(const std::string& path) {
    result = KVImageLoadFromFile(&image, nullptr, std::wstring(path.begin(), path.end()).c_str());
  }
  ~ImageFile() { KVImageFree(&image); }
  // B, G, R(, A) of pixel (x, y).
  const std::uint8_t* At(int x, int y) const {
    // Rows are stride bytes apart, which may be more than width times bytesPerPixel. No bounds are
    // checked, so callers compare sizes first.
    return image.pixels + y * image.stride + x * image.bytesPerPixel;
  }
  KVResult result;
};

TEST_F(Tpltool, TheSamplesInTheRepositoryAreWhatTheGeneratorMakes) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path made = root_ / "samples" / entry.path().filename();
    ASSERT_TRUE(fs::exists(made));
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(made));
    ++files;
  }
  // Without the count an empty folder would pass, since the loop would compare nothing.
  EXPECT_EQ(files, 9u);
}

TEST_F(Tpltool, InfoOfAnExpressionTemplateAgreesWithTheStore) {
  // The same template bare and inside a package: both must agree with what the library loads from
  // that file.
  for (const char* name : {"smile.tpl", "smile.pak"}) {
    SCOPED_TRACE(name);
    const json j = InfoOf(Sample(name));
    _JXDOMemExpressionTemplateEx rec{};
    CJXDOMemExpression store(1);
    ASSERT_EQ(store.LoadTemplateFromFile(Wide(Sample(name)).c_str(), &rec), 0);
    EXPECT_EQ(j["guid"], rec.GUID);
    EXPECT_EQ(j["deform_entries"], rec.Data.DeformCount);
    // Stops the test before the loop indexes past the end, since operator[] on a const json does
    // not check the range.
    ASSERT_EQ(j["deform"].size(), rec.Data.DeformCount);
    for (int i = 0; i < rec.Data.DeformCount; ++i) {
      EXPECT_EQ(j["deform"][i]["kind"], rec.Data.Deform[i].Kind);
      EXPECT_EQ(j["deform"][i]["code"], rec.Data.Deform[i].Code);
      EXPECT_EQ(j["deform"][i]["amount"], rec.Data.Deform[i].Amount);
    }
    // Index 35 is the last of the 36 targets, so a list cut short or shifted would show here.
    EXPECT_EQ(j["morph_targets"][35], rec.Data.MorphTarget[35]);
  }
  const json pak = InfoOf(Sample("smile.pak"));
  EXPECT_EQ(pak["kind"], "expression package");
  // The 120 x 90 picture is fitted into 65 x 65 only by comic saves; expression
  // packages keep the thumbnail as decoded.
  EXPECT_EQ(pak["images"]["thumbnail"]["width"], 120);
}

TEST_F(Tpltool, InfoOfEachComicFormAgreesWithTheStore) {
  const json cft = InfoOf(Sample("wave.cft"));
  EXPECT_EQ(cft["kind"], "comic .cft");
  EXPECT_EQ(cft["guid"], 7001);
  EXPECT_EQ(cft["tracks"][0]["keys"], 5);
  EXPECT_EQ(cft["stamp"]["sub_images"], 8);  // from the .sib beside it
  // An empty track is still listed, with 0 keys, so the track numbers keep their meaning.
  EXPECT_EQ(cft["tracks"][2]["keys"], 0);

  for (const char* name : {"wave.cf4", "wave.pak"}) {
    SCOPED_TRACE(name);
    const json j = InfoOf(Sample(name));
    // A new store for each file, so index 0 below is the template just added.
    CJXDOMemComic store(1);
    _KVImage stamp{}, original{};
    ASSERT_EQ(store.AddFromFile(Wide(Sample(name)).c_str(), &stamp, &original, 1), 0);
    _JXDOMemComicTemplateExTbU rec{};
    ASSERT_EQ(store.GetExTbTemplate(0, &rec), 0);
    EXPECT_EQ(j["guid"], store.GetGUID(Wide(Sample(name)).c_str()));
    EXPECT_EQ(j["template_id"], rec.TemplateID);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(j["tracks"][t]["keys"], rec.Tracks[t].KeyCount);
    EXPECT_EQ(j["stamp"]["sub_images"], rec.Stamp.SubImageCount);
    EXPECT_EQ(j["images"]["stamp"]["width"], stamp.width);
    EXPECT_EQ(j["images"]["stamp"]["height"], stamp.height);
    // get<bool> throws on anything but a JSON boolean, so a number 1 would not pass.
    EXPECT_TRUE(j["extension"]["drives_sub_images"].get<bool>());
    KVImageFree(&stamp);
    KVImageFree(&original);
  }
  const json pak = InfoOf(Sample("wave.pak"));
  EXPECT_EQ(pak["custom_id"], 9001);
  EXPECT_LE(pak["images"]["thumbnail"]["width"].get<int>(), 65);
  EXPECT_LE(pak["images"]["thumbnail"]["height"].get<int>(), 65);
}

TEST_F(Tpltool, InfoOfImagesAndManyFilesAtOnce) {
  // With several files the tool prints one JSON object per line, in the order of the arguments, so
  // each line is parsed by itself.
  const Outcome r = Tool({"info", "--json", Sample("wave-stamp.png"), Sample("smile.tpl")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const json img = json::parse(first);
  EXPECT_EQ(img["width"], 192);
  EXPECT_EQ(img["height"], 96);
  EXPECT_EQ(json::parse(second)["guid"], 4242);

  const Outcome text = Tool({"info", Sample("wave.pak")});
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("custom_id: 9001"), std::string::npos) << text.out;
}

TEST_F(Tpltool, PlayReportsThePlayedForm) {
  const Outcome r = Tool({"play", "--json", Sample("wave.pak")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json j = json::parse(r.out);
  // Here the expected values come from GetTemplate, which gives the form as played, whereas the
  // info test compares with the stored form from GetExTbTemplate.
  CJXDOMemComic store(1);
  _KVImage stamp{}, original{};
  ASSERT_EQ(store.AddFromFile(Wide(Sample("wave.pak")).c_str(), &stamp, &original, 1), 0);
  KVImageFree(&stamp);
  KVImageFree(&original);
  _JXDOMemComicTemplate played{};
  ASSERT_EQ(store.GetTemplate(0, &played), 0);
  // The library counts time in hundredths of a frame, so 1200 is 12 frames. Both sides divide the
  // same way, which allows an exact comparison.
  EXPECT_EQ(j["duration_frames"], played.Duration / 100.0);
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(j["tracks"][t]["keys"].size(), played.Tracks[t].KeyCount);
    for (int k = 0; k < played.Tracks[t].KeyCount; ++k) {
      EXPECT_EQ(j["tracks"][t]["keys"][k]["time"], played.Tracks[t].Keys[k].Time / 100.0);
      EXPECT_EQ(j["tracks"][t]["keys"][k]["position"][0], played.Tracks[t].Keys[k].PosX);
    }
  }
  // The extension repeats the 12-frame animation to cover its 16-frame sequence.
  EXPECT_GT(played.Tracks[0].KeyCount, 5);
  EXPECT_EQ(j["stamp"]["sequences"][0]["length"], played.Stamp.Sequences[0].Length);
}

TEST_F(Tpltool, PackedTemplatesGiveBackTheirInputs) {
  // The package's name without its extension becomes the start of the extracted names, as in
  // packed-smile.thumbnail.png.
  const std::string xpak = Scratch("packed-smile.pak");
  Outcome r = Tool({"pack-expression", Sample("smile.tpl"), "--thumbnail", Sample("smile-thumbnail.png"), "-o", xpak});
  ASSERT_EQ(r.code, 0) << r.err;
  const json x = InfoOf(xpak), tpl = InfoOf(Sample("smile.tpl"));
  EXPECT_EQ(x["guid"], tpl["guid"]);
  EXPECT_EQ(x["deform"], tpl["deform"]);
  Outcome unpacked = Tool({"extract", xpak, "-o", Scratch("extracted-smile")});
  ASSERT_EQ(unpacked.code, 0) << unpacked.err;
  {
    // An expression package keeps its thumbnail as decoded: the same pixels come back.
    const ImageFile back(Scratch("extracted-smile") + "/packed-smile.thumbnail.png");
    const ImageFile given(Sample("smile-thumbnail.png"));
    ASSERT_EQ(back.result, KV_OK);
    // Sizes must match before the loop, because it walks the given picture's size over both.
    ASSERT_EQ(back.image.width, given.image.width);
    ASSERT_EQ(back.image.height, given.image.height);
    for (int y = 0; y < given.image.height; ++y)
      for (int xx = 0; xx < given.image.width; ++xx)
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(back.At(xx, y)[ch], given.At(xx, y)[ch]);
  }

  const std::string cpak = Scratch("packed-wave.pak");
  r = Tool({"pack-comic", Sample("wave.cft"), "--sib", Sample("wave.sib"), "--stamp",
            Sample("wave-stamp.png"), "--thumbnail", Sample("wave-thumbnail.png"), "-o", cpak});
  ASSERT_EQ(r.code, 0) << r.err;
  const json c = InfoOf(cpak);
  EXPECT_EQ(c["guid"], 7001);
  EXPECT_EQ(c["stamp"]["sub_images"], 8);

  const std::string out = Scratch("extracted");
  r = Tool({"extract", cpak, "-o", out});
  ASSERT_EQ(r.code, 0) << r.err;
  const ImageFile stamp(out + "/packed-wave.stamp.png"), input(Sample("wave-stamp.png"));
  ASSERT_EQ(stamp.result, KV_OK);
  ASSERT_EQ(input.result, KV_OK);
  ASSERT_EQ(stamp.image.width, input.image.width);
  ASSERT_EQ(stamp.image.height, input.image.height);
  // Samples every 7th row and 5th column: 14 x 39 = 546 pixels of the 192 x 96 stamp. Steps that
  // do not divide the 48-pixel sub-images reach different places in each.
  for (int y = 0; y < input.image.height; y += 7)
    for (int x = 0; x < input.image.width; x += 5)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(stamp.At(x, y)[ch], input.At(x, y)[ch]) << x << "," << y;
  const ImageFile thumb(out + "/packed-wave.thumbnail.png");
  ASSERT_EQ(thumb.result, KV_OK);
  EXPECT_EQ(thumb.image.width, 65);  // the 120 x 90 picture fitted by its width
  // 90 x 65 / 120 is 48.75, rounded to 49.
  EXPECT_EQ(thumb.image.height, 49);
}

TEST_F(Tpltool, ComicPreviewShowsTheSubImagesInPlayedOrder) {
  const std::string png = Scratch("wave-preview.png");
  const Outcome r = Tool({"preview", Sample("wave.pak"), "-o", png});
  ASSERT_EQ(r.code, 0) << r.err;
  const ImageFile preview(png), stamp(Sample("wave-stamp.png"));
  ASSERT_EQ(preview.result, KV_OK);
  ASSERT_EQ(stamp.result, KV_OK);
  // Two margins of 12 and eight cells of 64 with a gap of 6 make 584.
  EXPECT_EQ(preview.image.width, 2 * 12 + 8 * (64 + 6));
  // Frame f's cell (its top-left corner lies clear of the digit) shows the colour of
  // the sub-image that the played sequence names for it: f % 8 here.
  const json played = json::parse(Tool({"play", "--json", Sample("wave.pak")}).out);
  const json& frames = played["stamp"]["sequences"][0]["frames"];
  ASSERT_EQ(frames.size(), 16u);
  for (int f = 0; f < 16; ++f) {
    const int sub = frames[f];
    // Eight cells to a row, 70 apart across and 82 down. Frame 9 is column 1 of row 1, so its
    // point is 12 + 70 + 2 = 84 across and 12 + 14 + 82 + 12 + 2 = 122 down.
    const int cx = 12 + (f % 8) * 70 + 2, cy = 12 + 14 + (f / 8) * (64 + 12 + 6) + 12 + 2;
    // The stamp has four sub-images of 48 x 48 to a row: number 6 starts at 96, 48, and the point
    // 2 pixels inside it is 98, 50.
    const int sx = (sub % 4) * 48 + 2, sy = (sub / 4) * 48 + 2;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(preview.At(cx, cy)[ch], stamp.At(sx, sy)[ch]) << "frame " << f;
  }
}

TEST_F(Tpltool, ExpressionPreviewAndResize) {
  const std::string png = Scratch("smile-preview.png");
  Outcome r = Tool({"preview", Sample("smile.pak"), "-o", png});
  ASSERT_EQ(r.code, 0) << r.err;
  const ImageFile preview(png);
  ASSERT_EQ(preview.result, KV_OK);
  // Just a lower bound, so the layout of this preview may change without breaking the test, unlike
  // the comic one above.
  EXPECT_GT(preview.image.width, 130);

  const std::string small = Scratch("small.png");
  r = Tool({"resize", Sample("wave-stamp.png"), "--size", "96x48", "-o", small});
  ASSERT_EQ(r.code, 0) << r.err;
  const ImageFile resized(small);
  ASSERT_EQ(resized.result, KV_OK);
  EXPECT_EQ(resized.image.width, 96);
  EXPECT_EQ(resized.image.height, 48);
}

TEST_F(Tpltool, FailuresNameTheFileAndExitWithTheirCode) {
  const std::string truncated = Scratch("truncated.pak");
  {
    // Keeps the name and the first 40 bytes, so the file opens as a package but ends early.
    const std::string whole = ReadAll(Sample("wave.pak"));
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, 40);
  }
  const std::string unknown = Scratch("notes.xyz");
  std::ofstream(unknown) << "hello";
  // Code 1 stands for a file that cannot be handled, 2 for a wrong command line. The message is
  // looked for in stderr and need only contain the given part.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string in_message;
  } cases[] = {
      {{"info", Scratch("missing.tpl")}, 1, "missing.tpl"},
      {{"info", truncated}, 1, "truncated.pak"},
      {{"info", unknown}, 1, "notes.xyz: unknown kind of file"},
      {{"info", "--bogus", Sample("smile.tpl")}, 2, "--bogus"},
      {{"frobnicate"}, 2, "frobnicate"},
      {{"resize", Sample("wave-stamp.png"), "--size", "big", "-o", Scratch("x.png")}, 2, "--size"},
      {{"extract", Sample("smile.tpl"), "-o", Scratch("never")}, 1, "smile.tpl"},
  };
  for (const auto& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += a + " ";
    SCOPED_TRACE(command);
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.in_message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Tool({"--version"}).code, 0);
  EXPECT_EQ(Tool({"info", "--help"}).code, 0);
}

}  // namespace
