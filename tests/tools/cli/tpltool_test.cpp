// tpltool on the sample files: every command's output checked against what the library
// itself reads from the same files, the pictures decoded back, and the exit codes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <zlib.h>

#include "RARUZezAvudad.h"
#include "scratch_base.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
  int code = -1;  // -2: killed after hanging
  std::string out, err;
  long peak_kib = 0;  // the child's peak resident memory
};

// Limits a child runs under: the largest file it may write (its SIGXFSZ ignored, so a
// write past it fails with EFBIG as on a full disk), for root and users alike.
struct Limits {
  rlim_t file_bytes = RLIM_INFINITY;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

Outcome Exec(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch,
             Limits limits = {}) {
  std::vector<char*> argv;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  Outcome r;
  // The child inherits the limit and the ignored signal; ours come back at once.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit fsize = saved;
  fsize.rlim_cur = limits.file_bytes;
  setrlimit(RLIMIT_FSIZE, &fsize);
  const auto old_xfsz = signal(SIGXFSZ, SIG_IGN);
  const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  signal(SIGXFSZ, old_xfsz);
  setrlimit(RLIMIT_FSIZE, &saved);
  if (spawned == 0) {
    // A child that hangs (a FIFO opened for reading) is killed rather than the suite.
    int status = 0;
    rusage usage{};
    bool hung = false;
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; ++waited) {
      if (waited == 600) {
        kill(pid, SIGKILL);
        hung = true;
      }
      usleep(50 * 1000);
    }
    r.code = hung ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_kib = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

class Tpltool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::path(raruz::test::ScratchBase()) / ("tpltool-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "samples");
    fs::create_directories(root_ / "tmp");
    // The library's memory systems and the tool's children keep out of the real /tmp.
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    const Outcome made = Exec(MAKE_SAMPLES_PATH, {(root_ / "samples").string()}, root_);
    ASSERT_EQ(made.code, 0) << made.err;
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  Outcome Tool(const std::vector<std::string>& args, Limits limits = {}) {
    return Exec(TPLTOOL_PATH, args, root_, limits);
  }
  static std::string Sample(const char* name) { return (root_ / "samples" / name).string(); }
  static std::string Scratch(const char* name) { return (root_ / name).string(); }
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  // The one element of `info --json` for the file.
  json InfoOf(const std::string& path) {
    const Outcome r = Tool({"info", "--json", path});
    EXPECT_EQ(r.code, 0) << r.err;
    const json all = json::parse(r.out);
    EXPECT_TRUE(all.is_array() && all.size() == 1) << r.out;
    return all.at(0);
  }

  static fs::path root_;
};
fs::path Tpltool::root_;

struct ImageFile {
  _KVImage image{};
  explicit ImageFile(const std::string& path) {
    result = KVImageLoadFromFile(&image, nullptr, std::wstring(path.begin(), path.end()).c_str());
  }
  ~ImageFile() { KVImageFree(&image); }
  // B, G, R(, A) of pixel (x, y).
  const std::uint8_t* At(int x, int y) const {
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
  EXPECT_EQ(files, 9u);
}

TEST_F(Tpltool, InfoOfAnExpressionTemplateAgreesWithTheStore) {
  for (const char* name : {"smile.tpl", "smile.pak"}) {
    SCOPED_TRACE(name);
    const json j = InfoOf(Sample(name));
    _JXDOMemExpressionTemplateEx rec{};
    CJXDOMemExpression store(1);
    ASSERT_EQ(store.LoadTemplateFromFile(Wide(Sample(name)).c_str(), &rec), 0);
    EXPECT_EQ(j["guid"], rec.GUID);
    EXPECT_EQ(j["deform_entries"], rec.Data.DeformCount);
    ASSERT_EQ(j["deform"].size(), rec.Data.DeformCount);
    for (int i = 0; i < rec.Data.DeformCount; ++i) {
      EXPECT_EQ(j["deform"][i]["kind"], rec.Data.Deform[i].Kind);
      EXPECT_EQ(j["deform"][i]["code"], rec.Data.Deform[i].Code);
      EXPECT_EQ(j["deform"][i]["amount"], rec.Data.Deform[i].Amount);
    }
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
  EXPECT_EQ(cft["tracks"][2]["keys"], 0);

  for (const char* name : {"wave.cf4", "wave.pak"}) {
    SCOPED_TRACE(name);
    const json j = InfoOf(Sample(name));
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
  const Outcome r = Tool({"info", "--json", Sample("wave-stamp.png"), Sample("smile.tpl")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json all = json::parse(r.out);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["width"], 192);
  EXPECT_EQ(all[0]["height"], 96);
  EXPECT_EQ(all[0]["file_type"], "PNG");
  EXPECT_EQ(all[1]["guid"], 4242);
  // --json-lines: the same objects, one a line.
  const Outcome lines = Tool({"info", "--json-lines", Sample("wave-stamp.png"), Sample("smile.tpl")});
  ASSERT_EQ(lines.code, 0) << lines.err;
  std::istringstream in(lines.out);
  std::string line;
  for (const json& expected : all) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(json::parse(line), expected);
  }

  const Outcome text = Tool({"info", Sample("wave.pak")});
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("custom_id: 9001"), std::string::npos) << text.out;
}

// A .sib alone is described by the stamp information it holds, as the .cft read with it
// has it, so that info of every file of a folder of templates succeeds.
TEST_F(Tpltool, InfoOfALoneSibDescribesItsStamp) {
  const json sib = InfoOf(Sample("wave.sib"));
  EXPECT_EQ(sib["kind"], "comic stamp information .sib");
  const json cft = InfoOf(Sample("wave.cft"));
  for (const char* field : {"sub_images", "grid", "sequences"}) EXPECT_EQ(sib["stamp"][field], cft["stamp"][field]) << field;
  const Outcome all = Tool({"info", Sample("wave.cft"), Sample("wave.sib"), Sample("wave.cf4")});
  EXPECT_EQ(all.code, 0) << all.err;
  const fs::path cut = root_ / "cut.sib";
  {
    std::ofstream f(cut, std::ios::binary);
    f << ReadAll(Sample("wave.sib")).substr(0, 100);
  }
  const Outcome short_one = Tool({"info", cut.string()});
  EXPECT_EQ(short_one.code, 1);
  EXPECT_NE(short_one.err.find("cut.sib: is 100 bytes: stamp information takes 2124"), std::string::npos) << short_one.err;
}

TEST_F(Tpltool, PlayReportsThePlayedForm) {
  const Outcome r = Tool({"play", "--json", Sample("wave.pak")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json j = json::parse(r.out);
  CJXDOMemComic store(1);
  _KVImage stamp{}, original{};
  ASSERT_EQ(store.AddFromFile(Wide(Sample("wave.pak")).c_str(), &stamp, &original, 1), 0);
  KVImageFree(&stamp);
  KVImageFree(&original);
  _JXDOMemComicTemplate played{};
  ASSERT_EQ(store.GetTemplate(0, &played), 0);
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
  for (int y = 0; y < input.image.height; y += 7)
    for (int x = 0; x < input.image.width; x += 5)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(stamp.At(x, y)[ch], input.At(x, y)[ch]) << x << "," << y;
  const ImageFile thumb(out + "/packed-wave.thumbnail.png");
  ASSERT_EQ(thumb.result, KV_OK);
  EXPECT_EQ(thumb.image.width, 65);  // the 120 x 90 picture fitted by its width
  EXPECT_EQ(thumb.image.height, 49);
}

TEST_F(Tpltool, ComicPreviewShowsTheSubImagesInPlayedOrder) {
  const std::string png = Scratch("wave-preview.png");
  const Outcome r = Tool({"preview", Sample("wave.pak"), "-o", png});
  ASSERT_EQ(r.code, 0) << r.err;
  const ImageFile preview(png), stamp(Sample("wave-stamp.png"));
  ASSERT_EQ(preview.result, KV_OK);
  ASSERT_EQ(stamp.result, KV_OK);
  EXPECT_EQ(preview.image.width, 2 * 12 + 8 * (64 + 6));
  // Frame f's cell (its top-left corner lies clear of the digit) shows the colour of
  // the sub-image that the played sequence names for it: f % 8 here.
  const json played = json::parse(Tool({"play", "--json", Sample("wave.pak")}).out);
  const json& frames = played["stamp"]["sequences"][0]["frames"];
  ASSERT_EQ(frames.size(), 16u);
  for (int f = 0; f < 16; ++f) {
    const int sub = frames[f];
    const int cx = 12 + (f % 8) * 70 + 2, cy = 12 + 14 + (f / 8) * (64 + 12 + 6) + 12 + 2;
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
  EXPECT_GT(preview.image.width, 130);

  // A thumbnail of any size, kept by pack-expression, fills the 130-pixel panel at 12, 12
  // with its aspect, either way, and nothing of it falls outside.
  const struct {
    const char* size;
    int width, height;  // as shown in the panel
  } thumbnails[] = {{"400x90", 130, 29}, {"60x300", 26, 130}, {"20x10", 120, 60}};
  for (const auto& t : thumbnails) {
    SCOPED_TRACE(t.size);
    const std::string thumb = Scratch("thumb.png"), pak = Scratch("thumb.pak"), shown = Scratch("thumb-preview.png");
    ASSERT_EQ(Tool({"resize", Sample("wave-stamp.png"), "--size", t.size, "-o", thumb}).code, 0);
    ASSERT_EQ(Tool({"pack-expression", Sample("smile.tpl"), "--thumbnail", thumb, "-o", pak}).code, 0);
    const json info = InfoOf(pak);
    EXPECT_EQ(info["images"]["thumbnail"]["width"].dump() + "x" + info["images"]["thumbnail"]["height"].dump(), t.size);
    ASSERT_EQ(Tool({"preview", pak, "-o", shown}).code, 0);
    const ImageFile p(shown);
    ASSERT_EQ(p.result, KV_OK);
    const auto same = [&](int x0, int y0, int x1, int y1) { return std::memcmp(p.At(x0, y0), p.At(x1, y1), 3) == 0; };
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 12; y < 142; ++y)
      for (int x = 12; x < 142; ++x)
        if (!same(x, y, 12, 12)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(right - left + 1, t.width);
    EXPECT_EQ(bottom - top + 1, t.height);
    EXPECT_LE(std::abs((left - 12) - (141 - right)), 1) << "not centred";
    EXPECT_LE(std::abs((top - 12) - (141 - bottom)), 1) << "not centred";
    for (int i = 11; i <= 142; ++i) {  // the frame around the panel is paper
      EXPECT_TRUE(same(i, 11, 0, 0) && same(i, 142, 0, 0) && same(11, i, 0, 0) && same(142, i, 0, 0)) << i;
    }
  }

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
    const std::string whole = ReadAll(Sample("wave.pak"));
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, 40);
  }
  const std::string unknown = Scratch("notes.xyz");
  std::ofstream(unknown) << "hello";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string in_message;
  } cases[] = {
      {{"info", Scratch("missing.tpl")}, 1, "missing.tpl"},
      {{"info", truncated}, 1, "truncated.pak"},
      {{"info", unknown}, 1, "notes.xyz: not a kind of file the library reads"},
      {{"info", "--bogus", Sample("smile.tpl")}, 2, "--bogus"},
      {{"frobnicate"}, 2, "frobnicate"},
      {{"resize", Sample("wave-stamp.png"), "--size", "big", "-o", Scratch("x.png")}, 2, "--size"},
      {{"extract", Sample("smile.tpl"), "-o", Scratch("never")}, 1, "smile.tpl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.in_message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Tool({"--version"}).code, 0);
  EXPECT_EQ(Tool({"info", "--help"}).code, 0);
}

// --- Package fixtures made by hand -------------------------------------------------

struct Entry {
  std::string tag;
  std::uint32_t value;
  std::string payload;
};

std::uint32_t U32At(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::string Le32(std::uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::vector<Entry> EntriesOf(const std::string& pak) {
  std::vector<Entry> out;
  for (std::size_t at = 8; at + 16 <= pak.size();) {
    const std::uint32_t size = U32At(pak, at + 8);
    out.push_back({std::string(pak.c_str() + at), U32At(pak, at + 4), pak.substr(at + 16, size)});
    at += 16 + size;
  }
  return out;
}

std::string PackageOf(const std::vector<Entry>& entries) {
  std::string b = std::string("pak\0", 4) + Le32(static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    std::string tag = e.tag;
    tag.resize(4, '\0');
    b += tag + Le32(e.value) + Le32(static_cast<std::uint32_t>(e.payload.size())) + Le32(0) + e.payload;
  }
  return b;
}

// A raw image entry's payload: width, height, format, then the pixels given.
std::string RawImage(std::uint32_t w, std::uint32_t h, std::uint32_t format, const std::string& pixels) {
  return Le32(w) + Le32(h) + Le32(format) + pixels;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// --- Outputs: written whole through a temporary, or not at all -----------------------

TEST_F(Tpltool, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
  const fs::path dir = root_ / "full-disk";
  fs::create_directories(dir);
  // 1 KiB of file: every picture below is larger, so each write fails part-way, as on
  // a full disk (EFBIG in place of ENOSPC).
  const Limits full{1024};
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"resize", Sample("wave-stamp.png"), "--size", "1200x600"}, "out.png"},
      {{"preview", Sample("wave.pak")}, "out.png"},
      {{"preview", Sample("wave.pak")}, "out.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " -o " + c.out);
    const fs::path target = dir / c.out;
    WriteFile(target, "the earlier file");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", target.string()});
    const Outcome r = Tool(args, full);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(target), "the earlier file");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{c.out});
    fs::remove(target);
  }
  // extract writes two pictures; with room for the smaller only, neither is put in
  // place, and the folder it made goes.
  const fs::path roomy = root_ / "roomy-extract";
  ASSERT_EQ(Tool({"extract", Sample("wave.pak"), "-o", roomy.string()}).code, 0);
  std::uintmax_t smaller = UINTMAX_MAX, larger = 0;
  for (const auto& e : fs::directory_iterator(roomy)) {
    smaller = std::min(smaller, e.file_size());
    larger = std::max(larger, e.file_size());
  }
  ASSERT_LT(smaller, larger);
  const Limits part{static_cast<rlim_t>(smaller)};
  const fs::path made = root_ / "full-disk-extract";
  const Outcome r = Tool({"extract", Sample("wave.pak"), "-o", made.string()}, part);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_FALSE(fs::exists(made));
  fs::create_directories(made);
  EXPECT_EQ(Tool({"extract", Sample("wave.pak"), "-o", made.string()}, part).code, 1);
  EXPECT_TRUE(Listing(made).empty());
  // With room, the same commands write their files.
  EXPECT_EQ(Tool({"extract", Sample("wave.pak"), "-o", made.string()}).code, 0);
  EXPECT_EQ(Listing(made), (std::vector<std::string>{"wave.stamp.png", "wave.thumbnail.png"}));
  // dump over an earlier dump, with room for its thumbnail and not its template.json:
  // the earlier dump stays whole (not the new thumbnail beside the old document), and a
  // folder dump made goes again.
  const fs::path dumped = root_ / "full-disk-dump";
  fs::remove_all(dumped);
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", dumped.string()}).code, 0);
  const auto contents = [&] {
    std::vector<std::string> all;
    for (const std::string& name : Listing(dumped))
      all.push_back(name + " " + std::to_string(std::hash<std::string>{}(ReadAll(dumped / name))));
    return all;
  };
  const auto before = contents();
  const Limits thumbnail_only{1200};  // smile's thumbnail.png is 728 bytes, its template.json more
  const Outcome d = Tool({"dump", Sample("smile.pak"), "-o", dumped.string()}, thumbnail_only);
  EXPECT_EQ(d.code, 1) << d.err;
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(Tool({"dump", Sample("smile.pak"), "-o", (root_ / "full-disk-new").string()}, thumbnail_only).code, 1);
  EXPECT_FALSE(fs::exists(root_ / "full-disk-new"));
}

TEST_F(Tpltool, TargetsThatAreNoRegularFileAreRefusedAndKept) {
  const fs::path dir = root_ / "odd-targets";
  fs::create_directories(dir / "folder.png");
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.pak").c_str(), 0600), 0);
  // A link to a device: the device is what a write would reach.
  fs::create_symlink("/dev/null", dir / "null.png");
  const auto type = [](const fs::path& p) { return fs::status(p).type(); };
  for (const fs::path& target : {dir / "folder.png", dir / "fifo.png", dir / "null.png"}) {
    const auto before = type(target);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"resize", Sample("wave-stamp.png"), "--size", "10x10", "-o", target.string()},
          std::vector<std::string>{"preview", Sample("smile.pak"), "-o", target.string()}}) {
      SCOPED_TRACE(args[0] + " -o " + target.string());
      const Outcome r = Tool(args);
      EXPECT_EQ(r.code, 1) << r.err;  // not -2: a FIFO is never opened
      EXPECT_NE(r.err.find(target.filename().string()), std::string::npos) << r.err;
      EXPECT_EQ(type(target), before);
    }
  }
  const Outcome pack = Tool({"pack-expression", Sample("smile.tpl"), "--thumbnail", Sample("smile-thumbnail.png"),
                             "-o", (dir / "fifo.pak").string()});
  EXPECT_EQ(pack.code, 1) << pack.err;
  EXPECT_EQ(type(dir / "fifo.pak"), fs::file_type::fifo);
  // extract refuses a FIFO in the place of one of its pictures, and writes none.
  fs::create_directories(dir / "x");
  ASSERT_EQ(mkfifo((dir / "x" / "wave.stamp.png").c_str(), 0600), 0);
  EXPECT_EQ(Tool({"extract", Sample("wave.pak"), "-o", (dir / "x").string()}).code, 1);
  EXPECT_EQ(Listing(dir / "x"), std::vector<std::string>{"wave.stamp.png"});
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"fifo.pak", "fifo.png", "folder.png", "null.png", "x"}));
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

// No output replaces a file the same command reads (also through a link), and the fixed
// names dump and extract write in a folder never follow a link out of it; build reads
// no image of a folder through a link.
TEST_F(Tpltool, OutputsNeverReplaceInputsNorFollowLinksOutOfTheirFolder) {
  const fs::path dir = root_ / "same-file";
  fs::remove_all(dir);
  fs::create_directories(dir / "dump");
  fs::create_directories(dir / "hostile");
  fs::create_directories(dir / "ex");
  fs::copy_file(Sample("wave.cf4"), dir / "a.cf4");
  fs::copy_file(Sample("wave-thumbnail.png"), dir / "t.png");
  fs::copy_file(Sample("wave-stamp.png"), dir / "a.png");
  fs::create_symlink(dir / "a.png", dir / "link-a.png");
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir / "dump").string()}).code, 0);
  fs::create_symlink(dir / "dump" / "template.json", dir / "doc.pak");
  // A folder from elsewhere: its names lead to files of the user outside it.
  fs::copy_file(dir / "a.png", dir / "victim.png");
  fs::create_symlink(dir / "victim.png", dir / "hostile" / "template.json");
  fs::create_symlink(dir / "victim.png", dir / "ex" / "wave.thumbnail.png");
  fs::copy(dir / "dump", dir / "linked-stamp");
  fs::remove(dir / "linked-stamp" / "stamp.png");
  fs::create_symlink(dir / "dump" / "stamp.png", dir / "linked-stamp" / "stamp.png");
  const auto snapshot = [&] {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      all.push_back(e.path().string() +
                    (e.is_symlink() ? " link" : " " + std::to_string(std::hash<std::string>{}(ReadAll(e.path())))));
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::string thumb = (dir / "t.png").string();
  const struct {
    std::vector<std::string> args;
    const char* in_err;
  } cases[] = {
      {{"pack-comic", (dir / "a.cf4").string(), "--thumbnail", thumb, "-o", (dir / "a.cf4").string()}, "reads"},
      {{"pack-comic", Sample("wave.cf4"), "--thumbnail", thumb, "-o", thumb}, "reads"},
      {{"resize", (dir / "a.png").string(), "--size", "4x4", "-o", (dir / "a.png").string()}, "reads"},
      {{"resize", (dir / "a.png").string(), "--size", "4x4", "-o", (dir / "link-a.png").string()}, "reads"},
      {{"build", (dir / "dump").string(), "-o", (dir / "doc.pak").string()}, "reads"},
      {{"dump", Sample("wave.pak"), "-o", (dir / "hostile").string()}, "symbolic link"},
      {{"extract", Sample("wave.pak"), "-o", (dir / "ex").string()}, "symbolic link"},
      {{"build", (dir / "linked-stamp").string(), "-o", (dir / "new.pak").string()}, "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto before = snapshot();
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(), before);  // every file as it was, nothing new, no temporary
  }
}

// Messages quote names and text from the user's files and arguments: a control
// character or a byte that is not UTF-8 reaches the terminal escaped, and the cause is
// in the tool's words (no exception text of a library), naming the file at fault.
TEST_F(Tpltool, MessagesAreEscapedAndNameTheFileAtFault) {
  const fs::path dir = root_ / "messages";
  fs::remove_all(dir);
  fs::create_directories(dir / "doc");
  std::ofstream(dir / "doc" / "template.json", std::ios::binary) << "{\"a\": \xff\x1b[2J";
  const std::string fifo = (dir / "s\x1b[31m.png").string(), sib = (dir / "p.sib").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(sib.c_str(), 0600), 0);
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (dir / "wave").string()}).code, 0);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* in_err;
  } cases[] = {
      {{"info", Sample("wave.pak"), "--x\x1b[31m\xff"}, 2, "--x\\x1B[31m\\xFF"},
      {{"frob\x1b]0;t\x07"}, 2, "frob\\x1B]0;t\\x07"},
      {{"build", (dir / "doc").string(), "-o", Scratch("m.pak")}, 1, "not JSON: parse error at line 1"},
      {{"build", (dir / "wave").string(), "--thumbnail", fifo, "-o", Scratch("m.pak")}, 1, "s\\x1B[31m.png: is a pipe"},
      {{"build", (dir / "wave").string(), "--stamp", fifo, "-o", Scratch("m.pak")}, 1, "is a pipe"},
      {{"info", Sample("wave.cft"), "--sib", sib}, 1, "wave.cft: " },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\xff'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  }
  const Outcome sib_info = Tool({"info", Sample("wave.cft"), "--sib", sib});
  EXPECT_NE(sib_info.err.find("p.sib: is a pipe"), std::string::npos) << sib_info.err;
}

TEST_F(Tpltool, WrittenFilesGetTheUsualModes) {
  const fs::path dir = root_ / "modes";
  fs::create_directories(dir);
  const mode_t mask = umask(0);
  umask(mask);
  const fs::path fresh = dir / "new.png", kept = dir / "kept.png";
  ASSERT_EQ(Tool({"resize", Sample("wave-stamp.png"), "--size", "8x8", "-o", fresh.string()}).code, 0);
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  WriteFile(kept, "x");
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  ASSERT_EQ(Tool({"resize", Sample("wave-stamp.png"), "--size", "8x8", "-o", kept.string()}).code, 0);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ImageFile(kept.string()).image.width, 8);
}

// --- Names: strict UTF-8, never another path -----------------------------------------

TEST_F(Tpltool, OverlongUtf8NamesAreRefusedNotReadAsOtherPaths) {
  const fs::path dir = root_ / "names";
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "deep");
  fs::copy_file(Sample("smile.tpl"), dir / "sub" / "b.tpl");
  // C0 AF is an overlong "/", C0 AE an overlong ".".
  const std::string slash = "\xC0\xAF", dot = "\xC0\xAE";
  const Outcome info = Tool({"info", (dir / ("sub" + slash + "b.tpl")).string()});
  EXPECT_EQ(info.code, 1) << info.out;
  EXPECT_NE(info.err.find("not valid UTF-8"), std::string::npos) << info.err;
  const Outcome pack = Tool({"pack-expression", Sample("smile.tpl"), "--thumbnail", Sample("smile-thumbnail.png"),
                             "-o", (dir / "deep" / (dot + dot + slash + "x.pak")).string()});
  EXPECT_EQ(pack.code, 1) << pack.out;
  EXPECT_FALSE(fs::exists(dir / "x.pak"));
  // The tool's own writers take a name as its bytes: that very name, nowhere else.
  const std::string odd = dot + dot + slash + "x.png";
  const Outcome png = Tool({"preview", Sample("smile.pak"), "-o", (dir / "deep" / odd).string()});
  EXPECT_EQ(png.code, 0) << png.err;
  EXPECT_EQ(Listing(dir / "deep"), std::vector<std::string>{odd});
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// --- Template text that is not UTF-8 ------------------------------------------------

TEST_F(Tpltool, ANameInAnotherCodePageIsReportedWithoutLossAndLaterFilesToo) {
  std::string cf4 = ReadAll(Sample("wave.cf4"));
  const std::size_t at = cf4.find("7001 wave");
  ASSERT_NE(at, std::string::npos);
  cf4.replace(at + 5, 4, "\x83\x41\x83\x43");  // two katakana in Shift-JIS
  const fs::path sjis = root_ / "sjis.cf4";
  WriteFile(sjis, cf4);
  const Outcome r = Tool({"info", "--json", sjis.string(), Sample("smile.tpl")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json all = json::parse(r.out);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["name"], (json{{"bytes", {'7', '0', '0', '1', ' ', 0x83, 0x41, 0x83, 0x43}}}));
  EXPECT_EQ(all[1]["guid"], 4242);
  const Outcome text = Tool({"info", sjis.string()});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("name: 7001 \\x83A\\x83C"), std::string::npos) << text.out;
  // Control characters never reach the terminal as they are: an escape sequence in a
  // name is shown escaped.
  cf4.replace(at + 5, 4, "\x1b[2J");
  const fs::path esc = root_ / "escape.cf4";
  WriteFile(esc, cf4);
  const Outcome shown = Tool({"info", esc.string()});
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_NE(shown.out.find("name: 7001 \\x1B[2J"), std::string::npos) << shown.out;
}

// --- The tool's package reader -------------------------------------------------------

TEST_F(Tpltool, PackageEntriesAreReadWithCheckedSizes) {
  const std::vector<Entry> wave = EntriesOf(ReadAll(Sample("wave.pak")));
  ASSERT_EQ(wave.size(), 2u);
  ASSERT_EQ(wave[1].tag, "dat");
  const auto with_thumbnail = [&](const std::string& thm) {
    return PackageOf({{"thm", 2, thm}, wave[1]});
  };
  const struct {
    const char* name;
    std::string thm;
    json expected;  // the thumbnail info shows, or null for none
  } cases[] = {
      // 2147483647 x 0 float pixels: no pixel, and a row too long for a 32-bit stride.
      {"huge-row.pak", RawImage(0x7FFFFFFF, 0, 6, ""), nullptr},
      {"zero-wide.pak", RawImage(0, 0x7FFFFFFF, 6, ""), json{{"width", 0}, {"height", 2147483647}, {"format", "RGB float"}}},
      {"format3.pak", RawImage(2, 2, 3, std::string(8, '\1')), json{{"width", 2}, {"height", 2}, {"format", "16-bit (format 3)"}}},
      {"format4.pak", RawImage(2, 1, 4, std::string(4, '\1')), json{{"width", 2}, {"height", 1}, {"format", "16-bit (format 4)"}}},
      {"claims-more.pak", RawImage(65, 65, 0, std::string(16, '\0')), nullptr},
      {"negative.pak", RawImage(0xFFFFFFFF, 1, 0, std::string(4, '\0')), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = root_ / c.name;
    WriteFile(p, with_thumbnail(c.thm));
    const json j = InfoOf(p.string());
    EXPECT_EQ(j["guid"], 7001);
    if (c.expected.is_null()) {
      EXPECT_FALSE(j["images"].contains("thumbnail")) << j.dump();
    } else {
      EXPECT_EQ(j["images"]["thumbnail"], c.expected);
    }
  }
  // extract shows what it can and says what it cannot.
  const Outcome r = Tool({"extract", (root_ / "format3.pak").string(), "-o", Scratch("format3")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(Scratch("format3") + "/format3.stamp.png"));
}

TEST_F(Tpltool, LargeAndSparsePackagesAreReadOnlyWhereNeeded) {
  const fs::path sparse = root_ / "sparse.pak", huge = root_ / "huge.pak";
  fs::copy_file(Sample("wave.pak"), sparse);
  fs::copy_file(Sample("wave.pak"), huge);
  // Zeros after the template entry, which no store reads, and no disk space taken.
  fs::resize_file(sparse, 3ull << 30);
  fs::resize_file(huge, 4ull << 30);
  const Outcome r = Tool({"info", "--json", sparse.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)[0]["guid"], 7001);
  EXPECT_LT(r.peak_kib, 256 * 1024) << "the whole file was read";
  const Outcome refused = Tool({"info", huge.string()});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("4 GiB"), std::string::npos) << refused.err;
  EXPECT_LT(refused.peak_kib, 256 * 1024);
  fs::remove(sparse);
  fs::remove(huge);
  // A hole before the entries reads as a run of empty entries: stepped over, not read.
  const std::vector<Entry> wave = EntriesOf(ReadAll(Sample("wave.pak")));
  const fs::path holes = root_ / "holes.pak";
  WriteFile(holes, PackageOf(wave).substr(0, 8));
  {
    std::ofstream out(holes, std::ios::binary | std::ios::in);
    out.seekp(8 + (16 << 20));  // the stores walk it too, one header at a time
    out << PackageOf(wave).substr(8);
  }
  const Outcome found = Tool({"info", "--json", holes.string()});
  ASSERT_EQ(found.code, 0) << found.err;
  EXPECT_EQ(json::parse(found.out)[0]["images"]["thumbnail"]["width"], 65);
  EXPECT_LT(found.peak_kib, 256 * 1024);
  fs::remove(holes);
  WriteFile(holes, PackageOf({}).substr(0, 8));
  fs::resize_file(holes, 3ull << 30);
  const Outcome empty = Tool({"info", holes.string()});
  EXPECT_EQ(empty.code, 1);
  EXPECT_NE(empty.err.find("ends inside the header of entry 201326592"), std::string::npos) << empty.err;
  EXPECT_LT(empty.peak_kib, 256 * 1024);
  fs::remove(holes);
}

TEST_F(Tpltool, PipesInPlaceOfFilesAreRefusedAtOnce) {
  const fs::path dir = root_ / "pipes";
  fs::create_directories(dir);
  for (const char* name : {"p.pak", "p.cf4", "p.cft", "p.tpl", "p.png", "p.sib"})
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"info", (dir / "p.pak").string()}},
      {{"info", (dir / "p.cf4").string()}},
      {{"info", (dir / "p.cft").string()}},
      {{"info", (dir / "p.tpl").string()}},
      {{"info", (dir / "p.png").string()}},
      {{"info", Sample("wave.cft"), "--sib", (dir / "p.sib").string()}},
      {{"play", (dir / "p.pak").string()}},
      {{"extract", (dir / "p.cf4").string(), "-o", Scratch("never")}},
      {{"resize", (dir / "p.png").string(), "--size", "4x4", "-o", Scratch("never.png")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("pipe"), std::string::npos) << r.err;
  }
}

// --- Every file reported, with a cause in plain words --------------------------------

TEST_F(Tpltool, EachFailedFileGetsItsCauseAndTheOthersStillCome) {
  const fs::path dir = root_ / "causes";
  fs::create_directories(dir / "adir.pak");
  const std::string wave = ReadAll(Sample("wave.pak"));
  WriteFile(dir / "empty.pak", "");
  WriteFile(dir / "empty.cf4", "");
  WriteFile(dir / "empty.png", "");
  WriteFile(dir / "cut.pak", wave.substr(0, 180));
  WriteFile(dir / "text.cf4", "hello, this is no template");
  WriteFile(dir / "cut.cf4", ReadAll(Sample("wave.cf4")).substr(0, 150));
  WriteFile(dir / "cut.cft", ReadAll(Sample("wave.cft")).substr(0, 100));
  fs::copy_file(Sample("wave.sib"), dir / "cut.sib");
  WriteFile(dir / "text.png", "hello, this is no picture");
  WriteFile(dir / "notpak.pak", std::string("zip\0\0\0\0\0", 8) + wave.substr(8));
  const std::vector<Entry> entries = EntriesOf(wave);
  const struct {
    fs::path file;
    const char* cause;
    const char* code;
  } cases[] = {
      {dir / "missing.tpl", "no such file", "ENOENT"},
      {dir / "adir.pak", "is a folder", nullptr},
      {dir / "empty.pak", "is an empty file", nullptr},
      {dir / "empty.cf4", "is an empty file", nullptr},
      {dir / "empty.png", "is an empty file", nullptr},
      {dir / "cut.pak", "the package ends inside entry 1 (\"thm\") at byte 156 of ", nullptr},
      {dir / "text.cf4", "not a comic binary template: it begins with \"hell\"", nullptr},
      {dir / "cut.cf4", "the template ends inside chunk 2 (\"trk\") of 6, at byte 78 of 100", nullptr},
      {dir / "cut.cft", "the template ends inside chunk 2 (\"trk\") of 3, at byte 28 of 100", nullptr},
      {dir / "text.png", "not a PNG file", "KV_E_IO"},
      {dir / "notpak.pak", "not a package: its header's tag is zip", nullptr},
  };
  std::vector<std::string> args{"info", "--json", Sample("smile.tpl")};
  for (const auto& c : cases) args.push_back(c.file.string());
  args.push_back(Sample("wave.pak"));
  const Outcome r = Tool(args);
  EXPECT_EQ(r.code, 1);
  const json all = json::parse(r.out);
  ASSERT_EQ(all.size(), std::size(cases) + 2);
  EXPECT_EQ(all.front()["guid"], 4242);
  EXPECT_EQ(all.back()["guid"], 7001);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.file.filename().string());
    const json& e = all[i + 1];
    EXPECT_EQ(e["file"], c.file.string());
    const std::string message = e["error"]["message"];
    EXPECT_EQ(message.find(c.cause), 0u) << message;
    if (c.code) {
      EXPECT_EQ(e["error"].value("code", ""), std::string(c.code));
    }
    EXPECT_NE(r.err.find("tpltool: " + c.file.string() + ": " + c.cause), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.err.find("basic_filebuf"), std::string::npos);
  // The document is written an element at a time: the bytes one dump of the array gives.
  EXPECT_EQ(r.out, nlohmann::ordered_json::parse(r.out).dump(2) + "\n");
  // Read by several workers, the same files give the same report in the order given,
  // warnings (a .cft without its .sib) and errors in their places, in each form.
  std::vector<std::string> many = args;
  fs::copy_file(Sample("wave.cft"), dir / "lone.cft");
  many.push_back((dir / "lone.cft").string());
  for (int k = 0; k < 3; ++k) many.insert(many.end(), args.begin() + 2, args.end());
  for (const char* form : {"--json", "--json-lines", "--sib="}) {
    SCOPED_TRACE(form);
    std::vector<std::string> one = many;
    one[1] = form;
    if (std::string(form) == "--sib=") one.erase(one.begin() + 1);
    std::vector<std::string> jobs = one;
    jobs.insert(jobs.begin() + 1, {"-j", "4"});
    const Outcome a = Tool(one), b = Tool(jobs);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    EXPECT_NE(a.err.find("lone.cft: read without stamp information"), std::string::npos) << a.err;
  }
  EXPECT_EQ(Tool({"info", "-j", "0", Sample("smile.tpl")}).code, 2);
  EXPECT_EQ(Tool({"info", "--json", "-j", "3", Sample("smile.tpl")}).out,
            Tool({"info", "--json", Sample("smile.tpl")}).out);
  if (geteuid() != 0) {
    // Permission bits bind only users: root reads the file anyway.
    WriteFile(dir / "locked.tpl", ReadAll(Sample("smile.tpl")));
    chmod((dir / "locked.tpl").c_str(), 0);
    const Outcome locked = Tool({"info", (dir / "locked.tpl").string()});
    EXPECT_NE(locked.err.find("permission denied"), std::string::npos) << locked.err;
  }
}

// The cause is the one the library kept for the failed call, about the file it names:
// stamp information that fails beside a good template is named, not the template.
TEST_F(Tpltool, AFailingSibBesideAGoodCftIsNamedAsTheSib) {
  const fs::path dir = root_ / "sibs";
  fs::create_directories(dir);
  const std::string sib = ReadAll(Sample("wave.sib"));
  fs::copy_file(Sample("wave.cft"), dir / "short.cft");
  WriteFile(dir / "short.sib", sib.substr(0, 100));
  WriteFile(dir / "given.sib", sib.substr(0, 1));
  fs::copy_file(Sample("wave.cft"), dir / "given.cft");
  WriteFile(dir / "cut.cft", ReadAll(Sample("wave.cft")).substr(0, 100));
  fs::copy_file(Sample("wave.sib"), dir / "cut.sib");
  const struct {
    std::vector<std::string> args;
    fs::path named;
    const char* cause;
  } cases[] = {
      {{"info", (dir / "short.cft").string()}, dir / "short.sib", "cut short: the comic store cannot read the stamp information"},
      {{"info", (dir / "given.cft").string(), "--sib", (dir / "given.sib").string()}, dir / "given.sib", "cut short: "},
      {{"preview", (dir / "short.cft").string(), "-o", Scratch("never.png")}, dir / "short.sib", "cut short: "},
      {{"info", (dir / "cut.cft").string()}, dir / "cut.cft", "the template ends inside chunk 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    // The file at fault carries the cause; the template read with it is named before it.
    EXPECT_NE(r.err.find(c.named.string() + ": " + c.cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    if (c.named.extension() == ".cft") {
      EXPECT_EQ(r.err.find(".sib"), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(Scratch("never.png")));
}

// A picture over the pixel limit is described at once from its header (a 17000 x 17000
// PNG is a few dozen bytes here: nothing behind the header is read), and said to be one
// the library refuses; one within the limit is still loaded by the library.
TEST_F(Tpltool, InfoOfAPictureOverThePixelLimitReadsItsHeader) {
  const auto chunk = [](std::string& png, const std::string& type, const std::string& data) {
    const auto be32 = [&](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(v >> shift & 0xFF);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    png += type + data;
    const std::string body = type + data;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", std::string("\0\0\x42\x68\0\0\x42\x68\x08\x02\0\0\0", 13));  // 17000 x 17000, RGB
  chunk(png, "pHYs", std::string("\0\0\x0e\xc4\0\0\x0e\xc4\x01", 9));              // 3780 per metre
  chunk(png, "IEND", "");
  const fs::path huge = root_ / "huge.png";
  WriteFile(huge, png);
  const Outcome r = Tool({"info", "--json", huge.string(), Sample("wave-stamp.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  const json all = json::parse(r.out);
  EXPECT_EQ(all[0]["width"], 17000);
  EXPECT_EQ(all[0]["height"], 17000);
  EXPECT_EQ(all[0]["format"], "BGR");
  EXPECT_EQ(all[0]["resolution_dpi"], json::array({96, 96}));
  const std::string refused = all[0].value("refused", "");
  EXPECT_NE(refused.find("289000000 pixels are over the library's pixel limit of 268435456"), std::string::npos) << refused;
  EXPECT_FALSE(all[1].contains("refused"));
  EXPECT_EQ(all[1]["width"], 192);
  // A header that claims the limit's own count is the library's to load: it is refused
  // as the picture it is not, with the library's cause.
  std::string at_limit = png;
  at_limit.replace(16, 8, std::string("\0\0\x40\0\0\0\x40\0", 8));
  WriteFile(root_ / "at-limit.png", at_limit);
  const Outcome limit = Tool({"info", (root_ / "at-limit.png").string()});
  EXPECT_EQ(limit.code, 1);
  EXPECT_EQ(limit.out.find("refused"), std::string::npos) << limit.out;
}

TEST_F(Tpltool, WarningsSayWhatWasMostLikelyNotMeant) {
  const fs::path dir = root_ / "warnings";
  fs::create_directories(dir);
  fs::copy_file(Sample("wave.cft"), dir / "lone.cft");
  WriteFile(dir / "notes.tpl", "these are my notes\nnothing else\n");
  // The first "trk" chunk names track 0xffff: the store passes over it and its keys.
  for (const char* kind : {"cf4", "pak"}) {
    std::string binary = ReadAll(Sample((std::string("wave.") + kind).c_str()));
    const std::size_t trk = binary.find(std::string("trk\0", 4));
    ASSERT_NE(trk, std::string::npos);
    binary.replace(trk + 4, 4, std::string("\xff\xff\0\0", 4));
    WriteFile(dir / (std::string("track65535.") + kind), binary);
  }
  const char* const passed = "(\"trk\") names track 65535, not 0 to 3: the library passes over it";
  const struct {
    std::vector<std::string> args;
    const char* warning;
  } cases[] = {
      {{"info", (dir / "lone.cft").string()}, "lone.cft: read without stamp information"},
      {{"pack-comic", (dir / "lone.cft").string(), "--stamp", Sample("wave-stamp.png"), "--thumbnail",
        Sample("wave-thumbnail.png"), "-o", (dir / "lone.pak").string()},
       "the template gets a 1 x 1 grid of one sub-image"},
      {{"info", (dir / "track65535.cf4").string()}, passed},
      {{"info", (dir / "track65535.pak").string()}, passed},
      {{"play", (dir / "track65535.pak").string()}, passed},
      {{"info", (dir / "notes.tpl").string()}, "notes.tpl: no line of an expression template was recognised"},
      {{"info", Sample("wave.pak"), "--sib", Sample("wave.sib")}, "wave.pak: --sib is ignored"},
      {{"pack-expression", Sample("smile.tpl"), "--thumbnail", Sample("smile-thumbnail.png"), "-o",
        (dir / "smile.zip").string()},
       "smile.zip: the file written is a package"},
      {{"pack-comic", Sample("wave.cf4"), "--thumbnail", Sample("wave-thumbnail.png"), "--original",
        Sample("wave-stamp.png"), "-o", (dir / "w.pak").string()},
       "--original is dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("tpltool: warning: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
  const json j = InfoOf((dir / "lone.cft").string());
  ASSERT_EQ(j["warnings"].size(), 1u);
  EXPECT_EQ(j["warnings"][0].get<std::string>().find("read without stamp information"), 0u);
}

TEST_F(Tpltool, UsageErrorsAndTheOutputItself) {
  // A PNG header claiming 20000 x 20000 pixels, more than the library's pixel limit.
  const fs::path huge = root_ / "huge-claim.png";
  {
    std::ofstream f(huge, std::ios::binary);
    f.write("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0\0\0\0\0", 33);
  }
  fs::remove_all(root_ / "huge-dump");
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (root_ / "huge-dump").string()}).code, 0);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* in_err;
  } cases[] = {
      {{"info", "--bogus", Sample("smile.tpl")}, 2, "--bogus"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"inf"}, 2, "unknown command 'inf'; did you mean 'info'?"},
      {{"pack"}, 2, "did you mean 'pack-expression' or 'pack-comic'?"},
      {{"prevew", Sample("wave.pak")}, 2, "did you mean 'preview'?"},
      {{}, 2, "no command given"},
      {{"help", "frobnicate"}, 2, "frobnicate"},
      {{"resize", Sample("wave-stamp.png"), "--size", "0x5", "-o", Scratch("x.png")}, 2, "1 to 65535"},
      {{"resize", Sample("wave-stamp.png"), "--size", "70000x5", "-o", Scratch("x.png")}, 2, "1 to 65535"},
      {{"resize", Sample("wave-stamp.png"), "--size", "40000x40000", "-o", Scratch("x.png")}, 1, "too large"},
      {{"resize", Sample("wave-stamp.png"), "--size", "20000x20000", "-o", Scratch("x.png")}, 1, "pixel limit"},
      {{"resize", huge.string(), "--size", "4x4", "-o", Scratch("x.png")}, 1, "pixel limit"},
      {{"build", (root_ / "huge-dump").string(), "--thumbnail", huge.string(), "-o", Scratch("x.pak")}, 1, "pixel limit"},
      {{"resize", Sample("wave-stamp.png"), "--size", "8x8", "-o", Scratch("x.jpg")}, 2, "OUT.png"},
      {{"preview", Sample("wave.pak"), "-o", Scratch("x.bmp")}, 2, "OUT.gif"},
      {{"preview", Sample("wave.pak"), "--fps", "0", "-o", Scratch("x.gif")}, 2, "--fps"},
      // Existence and kind come first, in the tool's words.
      {{"info", Scratch("notes.txt")}, 1, "notes.txt: no such file\n"},
      {{"info", root_.string()}, 1, ": is a folder\n"},
      {{"preview", Sample("wave.pak"), "-o", "/dev/full"}, 1, "/dev/full: is not a regular file"},
      {{"preview", Sample("wave.pak"), "-o", Scratch("nodir/x.png")}, 1, "nodir: no such folder\n"},
      {{"resize", Sample("wave-stamp.png"), "--size", "8x8", "-o", Scratch("nodir/x.png")}, 1, "nodir: no such folder\n"},
      {{"build", (root_ / "huge-dump").string(), "-o", Scratch("nodir/x.pak")}, 1, "nodir: no such folder\n"},
      {{"dump", Scratch("nodir/x.pak")}, 1, "x.pak: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const Outcome r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind("tpltool: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    if (c.code == 2) {
      EXPECT_NE(r.err.find("tpltool help"), std::string::npos) << r.err;
    }
  }
  // info describes the same picture from its header and says the library refuses it.
  const Outcome described = Tool({"info", huge.string()});
  EXPECT_EQ(described.code, 0) << described.err;
  EXPECT_EQ(described.err, "");
  EXPECT_NE(described.out.find("width: 20000"), std::string::npos) << described.out;
  EXPECT_NE(described.out.find("over the library's pixel limit"), std::string::npos) << described.out;
  // The sample generator takes --help as a request, not as a folder's name.
  const Outcome samples_help = Exec(MAKE_SAMPLES_PATH, {"--help"}, root_);
  EXPECT_EQ(samples_help.code, 0);
  EXPECT_NE(samples_help.out.find("usage: make_samples FOLDER"), std::string::npos);
  EXPECT_FALSE(fs::exists("--help"));
  EXPECT_EQ(Exec(MAKE_SAMPLES_PATH, {"--bogus"}, root_).code, 2);
  const Outcome help = Tool({"help", "resize"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--fit"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Usage: tpltool resize [OPTIONS]"), std::string::npos) << help.out;
  EXPECT_NE(Tool({"info", "--help"}).out.find("\nUsage: tpltool info [OPTIONS] FILE..."), std::string::npos);
  // The list: every command on a line of its own with what it does.
  const Outcome list = Tool({"help"});
  EXPECT_EQ(list.code, 0);
  for (const char* command : {"info", "play", "preview", "extract", "pack-expression", "pack-comic", "resize", "dump",
                              "build", "diff", "help"})
    EXPECT_NE(list.out.find("\n  " + std::string(command) + " "), std::string::npos) << command << "\n" << list.out;
  EXPECT_EQ(list.out.find("COMMAND TEXT"), std::string::npos) << "the help of help itself:\n" << list.out;
  EXPECT_EQ(Tool({"-V"}).out, Tool({"--version"}).out);
  EXPECT_EQ(Tool({"-V"}).out.rfind("tpltool ", 0), 0u);
  // A full standard output is a failure, with a message: for help and the version too.
  for (const std::vector<std::string>& args : {std::vector<std::string>{TPLTOOL_PATH, "info", Sample("wave.pak")},
                                               std::vector<std::string>{TPLTOOL_PATH, "--help"},
                                               std::vector<std::string>{TPLTOOL_PATH, "--version"}}) {
    SCOPED_TRACE(Joined(args));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, Scratch("full-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, TPLTOOL_PATH, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = ReadAll(Scratch("full-err"));
    EXPECT_EQ(err.rfind("tpltool: standard output: cannot be written", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // one failure, one message
  }
}

// --- Pictures ------------------------------------------------------------------------

TEST_F(Tpltool, GifPreviewPlaysTheSubImagesAndResizeFits) {
  const std::string gif = Scratch("wave.gif");
  const Outcome r = Tool({"preview", Sample("wave.pak"), "-o", gif, "--fps", "10"});
  ASSERT_EQ(r.code, 0) << r.err;
  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(DGifSlurp(file), GIF_OK);
  const json played = json::parse(Tool({"play", "--json", Sample("wave.pak")}).out);
  const json& frames = played["stamp"]["sequences"][0]["frames"];
  ASSERT_EQ(file->ImageCount, static_cast<int>(frames.size()));
  EXPECT_EQ(file->SWidth, 48);  // one cell of the 4 x 2 grid of the 192 x 96 stamp
  const ImageFile stamp(Sample("wave-stamp.png"));
  for (int f = 0; f < file->ImageCount; ++f) {
    SCOPED_TRACE(f);
    const SavedImage& image = file->SavedImages[f];
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(file, f, &gcb);
    EXPECT_EQ(gcb.DelayTime, 10);  // 10 frames a second
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    const GifColorType c = map->Colors[image.RasterBits[2 * 48 + 2]];
    const int sub = frames[f];
    const std::uint8_t* want = stamp.At((sub % 4) * 48 + 2, (sub / 4) * 48 + 2);
    EXPECT_NEAR(c.Red, want[2], 8);
    EXPECT_NEAR(c.Green, want[1], 8);
    EXPECT_NEAR(c.Blue, want[0], 8);
  }
  DGifCloseFile(file, &error);

  const std::string fitted = Scratch("fitted.png");
  ASSERT_EQ(Tool({"resize", Sample("wave-stamp.png"), "--fit", "100x100", "-o", fitted}).code, 0);
  const ImageFile f(fitted);
  EXPECT_EQ(f.image.width, 100);
  EXPECT_EQ(f.image.height, 50);
}

}  // namespace

namespace {

// The tool started in the background with its signals at their defaults.
pid_t Start(const std::vector<std::string>& args, const fs::path& logs) {
  std::vector<std::string> all{TPLTOOL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, (logs / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, (logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, all[0].c_str(), &fa, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The hidden names the tool makes while it works: atomic-save temporaries and scratch
// folders.
bool IsTemporary(const std::string& name) {
  return name.rfind(".tpltool-", 0) == 0 ||
         (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Interrupted by Ctrl-C, kill or a closed terminal at several points of a long write (at
// once, early, as soon as a temporary of its own exists, and a while into writing it), the
// tool removes every temporary and scratch folder it made, keeps the earlier output, and
// ends with the signal's own status.
TEST_F(Tpltool, AnInterruptionRemovesTheTemporariesAndEndsByTheSignal) {
  struct Command {
    const char* name;
    std::vector<std::string> args;  // the output comes last
    bool folder = false;            // the output is a folder the command makes
  };
  const fs::path work = root_ / "interrupted";
  fs::create_directories(work / "logs");
  fs::create_directories(work / "out");
  ASSERT_EQ(Tool({"dump", Sample("wave.pak"), "-o", (work / "doc").string()}).code, 0);
  const std::string out = (work / "out" / "result").string();
  const Command commands[] = {
      {"resize", {"resize", Sample("wave-stamp.png"), "--size", "3000x3000", "-o", out + ".png"}},
      {"build", {"build", (work / "doc").string(), "--stamp", out + "-big.png", "-o", out + ".pak"}},
      {"pack-comic", {"pack-comic", Sample("wave.cf4"), "--stamp", out + "-big.png", "--thumbnail",
                      Sample("wave-thumbnail.png"), "-o", out + "-packed.pak"}},
      {"dump", {"dump", (work / "big.cf4").string(), "-o", out + "-dump"}, true},
      {"extract", {"extract", (work / "big.cf4").string(), "-o", out + "-images"}, true},
  };
  // A stamp large enough that each command takes a while over it.
  ASSERT_EQ(Tool({"resize", Sample("wave-stamp.png"), "--size", "2500x2000", "-o", out + "-big.png"}).code, 0);
  ASSERT_EQ(Tool({"build", (work / "doc").string(), "--stamp", out + "-big.png", "-o",
                  (work / "big.cf4").string()}).code, 0);
  enum class When { kAtOnce, kEarly, kTemporary, kWriting };
  for (const Command& c : commands) {
    // What the output holds when the command runs to its end: a folder's names, a file's
    // bytes.
    std::vector<std::string> whole;
    std::string whole_file;
    if (c.folder) fs::remove_all(c.args.back());
    ASSERT_EQ(Tool(c.args).code, 0) << c.name;
    if (c.folder) {
      whole = NamesIn(c.args.back());
      fs::remove_all(c.args.back());
    } else {
      whole_file = ReadAll(c.args.back());
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      for (const When when : {When::kAtOnce, When::kEarly, When::kTemporary, When::kWriting}) {
        const std::string target = c.args.back();
        if (c.folder) fs::remove_all(target);
        else std::ofstream(target) << "earlier";
        const auto before = NamesIn(work / "out");
        const pid_t pid = Start(c.args, work / "logs");
        ASSERT_GT(pid, 0);
        if (when == When::kEarly) usleep(20 * 1000);
        bool saw_temporary = false;
        if (when == When::kTemporary || when == When::kWriting) {
          // Until a temporary shows or the command ends (a sanitizer build under load may
          // take long to get there).
          for (int k = 0; k < 60000 && !saw_temporary; ++k) {
            // Temporaries lie beside a file output, and inside a folder output.
            for (const std::string& n : NamesIn(work / "out")) saw_temporary = saw_temporary || IsTemporary(n);
            if (c.folder)
              for (const std::string& n : NamesIn(target)) saw_temporary = saw_temporary || IsTemporary(n);
            if (saw_temporary) break;
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
              break;
            usleep(1000);
          }
          if (when == When::kWriting) usleep(30 * 1000);
        }
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string point = std::string(c.name) + " signal " + std::to_string(sig) + " point " +
                                  std::to_string(static_cast<int>(when));
        if (when == When::kTemporary) {
          EXPECT_TRUE(saw_temporary) << point << ": no temporary was seen";
        }
        // A command that finished before the signal came wrote its output whole.
        if (WIFEXITED(status)) {
          EXPECT_EQ(WEXITSTATUS(status), 0) << point << ReadAll(work / "logs" / "stderr");
          if (c.folder) {
            EXPECT_EQ(NamesIn(target), whole) << point;
          } else {
            EXPECT_NE(ReadAll(target), "earlier") << point;
          }
          if (c.folder) fs::remove_all(target);
        } else {
          ASSERT_TRUE(WIFSIGNALED(status)) << point;
          EXPECT_EQ(WTERMSIG(status), sig) << point;
          // A folder the command made goes with what it wrote there, unless the signal came
          // while its set was put in place, which then completes; a file stays as it was,
          // unless the signal came after it was put in place whole, on the way out.
          if (c.folder && fs::exists(target)) {
            EXPECT_EQ(NamesIn(target), whole) << point;
          } else if (!c.folder) {
            const std::string now = ReadAll(target);
            EXPECT_TRUE(now == "earlier" || now == whole_file) << point << ": " << now.size() << " bytes";
          }
          if (c.folder) fs::remove_all(target);
        }
        EXPECT_EQ(NamesIn(work / "out"), before) << point;
      }
    }
  }
  fs::remove_all(work);
}
