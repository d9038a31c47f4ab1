// The text form end to end: every sample, a template with every part in use and every
// corpus input of the file fuzz targets that the library reads goes through dump and
// build; build's output is byte for byte what the library's own writer makes of the
// template read from the file, the dump validates against the schema, and dumping what
// build wrote gives the document back (or build said which values the file does not keep).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "files/file_kind.h"
#include "inspect/loaded_files.h"
#include "inspect/package_reader.h"
#include "rich_template.h"
#include "tools/test_files.h"
#include "schema_check.h"
#include "cli/template_commands.h"
#include "textform/template_document.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace {

namespace fs = std::filesystem;
using tpltool::Json;
using tpltool::PixelImage;

using test_files::Read;
using test_files::Write;

std::wstring W(const fs::path& p) { return tpltool::WidePath(p.string()); }

using tpltool::OwnedImage;

// The stamp the tests give a template read from ".cft", which has none.
PixelImage TestStamp() {
  PixelImage s;
  s.width = 3;
  s.height = 2;
  s.format = KV_FORMAT_BGRA32;
  for (int i = 0; i < 24; ++i) s.bytes.push_back(static_cast<std::uint8_t>(i * 10 + 1));
  return s;
}

class TemplateJson : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = test_files::MakeSuiteFolder("template_json_test");
    schema_ = std::make_unique<schema_check::Validator>(
        Json::parse(Read(fs::path(DOCS_DIR) / "template.schema.json")));
    PixelImage one;
    one.width = one.height = 1;
    one.format = KV_FORMAT_BGRA32;
    one.bytes = {1, 2, 3, 255};
    Write(root_ / "placeholder.png", tpltool::EncodePng(one));
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  struct Tally {
    int loaded = 0, builds = 0, exact = 0, refused_by_both = 0, with_warnings = 0;
  };

  // The library's own writer on the template it reads from `file`: the bytes of a ".cf4",
  // ".pak" or ".tpl", or nothing when the writer refuses.
  static std::optional<std::string> Reference(const fs::path& file, const fs::path& sib, bool comic,
                                              bool cft, tpltool::OutputKind kind, const fs::path& thumbnail) {
    const fs::path out = root_ / (kind == tpltool::OutputKind::kTpl ? "ref.tpl" : "ref.pak");
    fs::remove(out);
    if (comic) {
      CJXDOMemComic store(1);
      OwnedImage stamp, original;
      const int read = cft ? store.AddFromFile(W(file).c_str(), sib.empty() ? nullptr : W(sib).c_str())
                           : store.AddFromFile(W(file).c_str(), &stamp.image, &original.image, 1);
      if (read != 0) return std::nullopt;
      if (cft) tpltool::ToLibraryImage(TestStamp(), &stamp.image);
      _JXDOMemComicTemplateExTbU rec;
      store.GetExTbTemplate(0, &rec);
      const fs::path thumb = kind == tpltool::OutputKind::kPak ? thumbnail : root_ / "placeholder.png";
      if (store.SaveToFile(W(out).c_str(), W(thumb).c_str(), 0, &rec, &stamp.image, &original.image) != 0)
        return std::nullopt;
      if (kind == tpltool::OutputKind::kPak) return Read(out);
      const tpltool::PackageFile written(out.string());
      const tpltool::PackageEntry* dat = written.Find("dat");
      if (dat == nullptr || dat->truncated) return std::nullopt;
      const std::vector<std::uint8_t> payload = written.Payload(*dat);
      return std::string(payload.begin(), payload.end());
    }
    CJXDOMemExpression store(1);
    _JXDOMemExpressionTemplateEx rec;
    std::memset(&rec, 0, sizeof rec);
    if (store.LoadTemplateFromFile(W(file).c_str(), &rec) != 0) return std::nullopt;
    if (kind == tpltool::OutputKind::kPak) {
      if (store.SaveTemplateToFile(W(out).c_str(), W(thumbnail).c_str(), &rec) != 0) return std::nullopt;
    } else {
      store.SaveTemplateToFile(W(out).c_str(), nullptr, &rec);
    }
    return Read(out);
  }

  // Dump, check, build every kind the family writes, compare. Returns whether the library
  // read the file; `built` gets the bytes of each build by extension.
  static bool RoundTrip(const fs::path& file, const fs::path& sib, Tally& tally,
                        std::map<std::string, std::string>* built = nullptr) {
    SCOPED_TRACE(file.string());
    tpltool::TemplateDocument doc;
    try {
      doc = tpltool::DumpFile(file.string(), sib.string());
    } catch (const tpltool::ToolError&) {
      return false;
    }
    ++tally.loaded;
    const auto problems = schema_->Check(doc.json);
    EXPECT_TRUE(problems.empty()) << problems.front();
    const fs::path dir = root_ / "dump";
    fs::remove_all(dir);
    tpltool::WriteDump(doc, dir.string());
    const bool comic = doc.json["family"] == "comic";
    const bool cft = doc.json["source"].get<std::string>().rfind("cft", 0) == 0;
    if (cft) {
      // A ".cft" has no stamp image; the tests give it one, and the reference the same.
      Write(dir / "stamp.png", tpltool::EncodePng(TestStamp()));
      doc.json["images"]["stamp"] = Json{{"file", "stamp.png"}, {"width", 3}, {"height", 2}, {"format", "BGRA32"}};
      Write(dir / "template.json", tpltool::DocumentText(doc.json));
    }
    std::vector<tpltool::OutputKind> kinds{comic ? tpltool::OutputKind::kCf4 : tpltool::OutputKind::kTpl};
    if (doc.thumbnail) kinds.push_back(tpltool::OutputKind::kPak);
    for (const tpltool::OutputKind kind : kinds) {
      const char* ext = kind == tpltool::OutputKind::kTpl ? ".tpl" : kind == tpltool::OutputKind::kPak ? ".pak" : ".cf4";
      SCOPED_TRACE(ext);
      const fs::path out = root_ / (std::string("built") + ext);
      fs::remove(out);
      const auto want = Reference(file, sib, comic, cft, kind, dir / "thumbnail.png");
      std::vector<std::string> warnings;
      bool refused = false;
      try {
        warnings = tpltool::BuildTemplateFile(dir.string(), out.string());
      } catch (const tpltool::BuildRefused& e) {
        refused = true;
        EXPECT_FALSE(e.errors().empty());
      }
      EXPECT_EQ(refused, !want.has_value()) << "build and the library's writer disagree";
      if (refused || !want) {
        EXPECT_FALSE(fs::exists(out));
        tally.refused_by_both += refused && !want;
        continue;
      }
      ++tally.builds;
      const std::string bytes = Read(out);
      EXPECT_TRUE(bytes == *want) << "build differs from the library's writer";
      if (built) (*built)[ext] = bytes;
      // Dumped again: the same document, unless build said what the file does not keep.
      const tpltool::TemplateDocument again = tpltool::DumpFile(out.string());
      const bool same_kind = again.json["source"] == doc.json["source"];
      const bool same = same_kind ? tpltool::DocumentText(again.json) == tpltool::DocumentText(doc.json) &&
                                        again.stamp == doc.stamp && again.thumbnail == doc.thumbnail &&
                                        (again.original == doc.original || !doc.original)
                                  : again.json["template"] == doc.json["template"];
      if (same) {
        ++tally.exact;
        continue;
      }
      EXPECT_FALSE(warnings.empty() && doc.warnings.empty())
          << "the dump of what build wrote differs, and neither dump nor build gave a warning";
      ++tally.with_warnings;
      // What build changed settles: building the dump of what it wrote, a turn or two
      // later, changes nothing more (the expression text reader settles in two).
      std::string last = bytes;
      tpltool::TemplateDocument current = again;
      bool settled = false;
      for (int turn = 0; turn < 3 && !settled; ++turn) {
        const fs::path dir2 = root_ / "dump2";
        fs::remove_all(dir2);
        tpltool::WriteDump(current, dir2.string());
        const fs::path out2 = root_ / (std::string("again") + ext);
        const auto warnings2 = tpltool::BuildTemplateFile(dir2.string(), out2.string());
        const std::string next = Read(out2);
        settled = next == last && std::none_of(warnings2.begin(), warnings2.end(), [](const std::string& w) {
                    return w.rfind("reads back changed", 0) == 0;
                  });
        last = next;
        current = tpltool::DumpFile(out2.string());
      }
      EXPECT_TRUE(settled) << "build's output does not settle";
    }
    return true;
  }

  static fs::path root_;
  static std::unique_ptr<schema_check::Validator> schema_;
};

fs::path TemplateJson::root_;
std::unique_ptr<schema_check::Validator> TemplateJson::schema_;

// Samples made by the library's writers come back byte for byte, with no warning.
TEST_F(TemplateJson, SamplesBuildToTheirOwnBytes) {
  const fs::path samples(SAMPLES_DIR);
  for (const char* name : {"smile.tpl", "smile.pak", "wave.pak", "wave.cf4"}) {
    Tally tally;
    std::map<std::string, std::string> built;
    ASSERT_TRUE(RoundTrip(samples / name, {}, tally, &built)) << name;
    const std::string ext = fs::path(name).extension().string();
    ASSERT_TRUE(built.count(ext)) << name;
    EXPECT_TRUE(built[ext] == Read(samples / name)) << name;
    EXPECT_EQ(tally.with_warnings, 0) << name;
  }
  Tally tally;
  EXPECT_TRUE(RoundTrip(samples / "wave.cft", samples / "wave.sib", tally));
  EXPECT_EQ(tally.builds, 1);
}

// Every part of the record in use, a text style and both images: the package the
// library wrote comes back byte for byte.
TEST_F(TemplateJson, EveryPartInUseBuildsToTheLibrarysPackage) {
  _JXDOMemComicTemplateExTbU rec;
  rich_template::Fill(rec);
  OwnedImage stamp, original;
  rich_template::Image(stamp.image, 16, 16, KV_FORMAT_BGRA32);
  rich_template::Image(original.image, 5, 3, KV_FORMAT_BGR24);
  const fs::path file = root_ / "rich.pak";
  CJXDOMemComic store(1);
  ASSERT_EQ(store.SaveToFile(W(file).c_str(), W(fs::path(SAMPLES_DIR) / "wave-thumbnail.png").c_str(), 0,
                             &rec, &stamp.image, &original.image), 0);
  Tally tally;
  std::map<std::string, std::string> built;
  ASSERT_TRUE(RoundTrip(file, {}, tally, &built));
  EXPECT_TRUE(built[".pak"] == Read(file));
  EXPECT_EQ(tally.with_warnings, 0);
  const tpltool::TemplateDocument doc = tpltool::DumpFile(file.string());
  EXPECT_EQ(doc.json["template"]["TextInfo"]["Text"], "Hello \u4e16\u754c \U0001F600 wave");
  EXPECT_EQ(doc.json["template"]["Tracks"][3]["Keys"].size(), 64u);
  EXPECT_EQ(doc.json["images"]["original"]["format"], "BGR24");
}

// Every input of the file fuzz targets, as the target writes it to a file.
struct CorpusCase {
  const char* target;
  std::function<void(const std::string& bytes, const fs::path& dir, std::vector<std::pair<fs::path, fs::path>>& files)> files;
};

void As(const char* name, const std::string& bytes, const fs::path& dir, std::vector<std::pair<fs::path, fs::path>>& files) {
  Write(dir / name, bytes);
  files.emplace_back(dir / name, fs::path());
}

const CorpusCase kCorpora[] = {
    {"comic_binary_fuzz", [](const std::string& b, const fs::path& d, auto& f) { As("t.cf4", b, d, f); }},
    {"comic_files_fuzz", [](const std::string& b, const fs::path& d, auto& f) { As("t.cft", b, d, f); }},
    {"comic_files_io_fuzz",
     [](const std::string& b, const fs::path& d, auto& f) {
       if (b.empty()) return;
       const int mode = static_cast<unsigned char>(b[0]) & 3;
       const std::string rest = b.substr(1);
       if (mode == 0) return As("t.pak", rest, d, f);
       if (mode == 1) return As("t.cf4", rest, d, f);
       if (mode == 2) return As("t.cft", rest, d, f);
       if (rest.size() < 2) return;
       const std::size_t n = std::min<std::size_t>(rest.size() - 2, static_cast<unsigned char>(rest[0]) |
                                                                        (std::size_t{static_cast<unsigned char>(rest[1])} << 8));
       Write(d / "t.cft", rest.substr(2, n));
       Write(d / "t.sib", rest.substr(2 + n));
       f.emplace_back(d / "t.cft", d / "t.sib");
     }},
    {"expression_files_fuzz",
     [](const std::string& b, const fs::path& d, auto& f) {
       As("t.pak", b, d, f);
       As("t.tpl", b, d, f);
     }},
    {"expression_pak_fuzz", [](const std::string& b, const fs::path& d, auto& f) { As("t.pak", b, d, f); }},
    {"expression_tpl_fuzz",
     [](const std::string& b, const fs::path& d, auto& f) {
       if (b.size() >= 5) As("t.tpl", b.substr(5), d, f);
     }},
};

TEST_F(TemplateJson, EveryCorpusInputThatLoadsRoundTrips) {
  for (const CorpusCase& corpus : kCorpora) {
    SCOPED_TRACE(corpus.target);
    Tally tally;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(CORPUS_DIR) / corpus.target)) {
      const fs::path dir = root_ / "input";
      fs::remove_all(dir);
      fs::create_directories(dir);
      std::vector<std::pair<fs::path, fs::path>> files;
      corpus.files(Read(entry.path()), dir, files);
      for (const auto& [file, sib] : files) {
        SCOPED_TRACE(entry.path().filename().string());
        RoundTrip(file, sib, tally);
      }
      ++inputs;
      if (HasFatalFailure()) return;
    }
    std::printf("%s: %d inputs, %d load, %d builds (%d exact, %d with warnings), %d refused by build and writer alike\n",
                corpus.target, inputs, tally.loaded, tally.builds, tally.exact, tally.with_warnings,
                tally.refused_by_both);
    EXPECT_GT(tally.loaded, 0);
    EXPECT_GT(tally.builds, 0);
  }
}

}  // namespace
