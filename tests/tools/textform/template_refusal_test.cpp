// Build's refusals: every error of a document listed at once, each naming its JSON path
// and its rule, and no output created or changed. Hostile documents fail with a clear
// error in bounded time and memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include "rich_template.h"
#include "tools/test_files.h"
#include "cli/template_commands.h"
#include "textform/template_document.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace {

namespace fs = std::filesystem;
using tpltool::Json;

using test_files::Read;
using test_files::Write;

// One row spoils a sound dump in one respect and names the refusal that must follow. Each row
// works on its own copy of the dump, so rows cannot influence one another and may run in any
// order.
struct Refusal {
  const char* name;
  // Gets the parsed document and the case's folder. The document is written back after this
  // returns, so a row edits doc for template.json and uses dir for the picture files beside it.
  std::function<void(Json& doc, const fs::path& dir)> change;
  // The number of entries counts too: a change that causes two errors must list both, or the size
  // comparison in the test fails.
  std::vector<const char*> errors;  // each must be the start of one listed error
  // Rows that leave this out build a .pak; wrong_kind sets another name, because the kind of
  // output is what it tests.
  const char* out = "out.pak";
};
// Test output names a case by its name, not by its bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// On a non-const document operator[] creates what the pointer does not find, so a mistyped path
// adds a key or pads an array instead of failing here. Pointers must match the rich dump's layout.
Json& At(Json& doc, const std::string& pointer) { return doc[Json::json_pointer(pointer)]; }

// A PNG of one pixel whose header claims `w` x `h`.
std::string PngClaiming(std::uint32_t w, std::uint32_t h) {
  // Starts from a real one-pixel picture, so everything but the claimed size is a well-formed PNG.
  // Only the header is then patched; the pixel data still holds a single pixel.
  tpltool::PixelImage one;
  one.width = one.height = 1;
  one.format = KV_FORMAT_BGRA32;
  one.bytes = {0, 0, 0, 255};
  std::string png = tpltool::EncodePng(one);
  // Width lies at byte 16 and height at byte 20, after the 8-byte signature and the header chunk's
  // length and type, both big-endian. 60000 is 0xEA60, so the four bytes become 00 00 EA 60.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The chunk's checksum covers its 4 type bytes and 13 data bytes, hence 17 bytes from offset 12,
  // and is stored right after them at 29. Without a new checksum libpng would reject the header as
  // corrupt, and the claimed size would never be tested.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// Indexes and limits in the rows depend on the rich template: its stamp is 16 x 16, its original 5
// x 3, and the tracks used here are full with 64 keys. Changing what the fixture builds means
// changing the expected texts as well.
const Refusal kRefusals[] = {
    {"unknown_key", [](Json& d, auto&) { d["template"]["Bogus"] = 1; }, {"template.Bogus: unknown key"}},
    {"missing_key", [](Json& d, auto&) { d["template"].erase("Duration"); }, {"template.Duration: missing key"}},
    {"wrong_type", [](Json& d, auto&) { d["template"]["TemplateID"] = "7"; },
     {"template.TemplateID: must be a whole number of uint32 (0..4294967295), is a string"}},
    {"outside_int16", [](Json& d, auto&) { At(d, "/template/Tracks/1/Keys/3/PosX") = 40000; },
     {"template.Tracks[1].Keys[3].PosX: 40000 is outside int16 (-32768..32767)"}},
    {"negative_unsigned", [](Json& d, auto&) { d["template"]["Duration"] = -1; },
     {"template.Duration: -1 is outside uint16"}},
    {"fraction", [](Json& d, auto&) { At(d, "/template/Tracks/0/Keys/0/SizeX") = 1.5; },
     {"template.Tracks[0].Keys[0].SizeX: must be a whole number of uint16"}},
    {"huge_number", [](Json& d, auto&) { d["template"]["StampCheckSum"] = 1e300; },
     {"template.StampCheckSum: must be a whole number of uint32"}},
    {"uint8_attr", [](Json& d, auto&) { At(d, "/template/Tracks/2/Keys/5/Attr/1") = 256; },
     {"template.Tracks[2].Keys[5].Attr[1]: 256 is outside uint8"}},
    {"too_many_keys",
     [](Json& d, auto&) {
       // The dump already holds 64 keys, so one more makes 65. KeyCount is raised with it so that
       // count and array agree; what remains are the two limit errors, one for each of them.
       Json& t = At(d, "/template/Tracks/0");
       t["Keys"].push_back(t["Keys"][0]);
       t["KeyCount"] = 65;
     },
     {"template.Tracks[0].KeyCount: 65 is more than the 64 keys a track holds",
      "template.Tracks[0].Keys: holds 65 entries, at most 64 fit"}},
    {"count_disagrees", [](Json& d, auto&) { At(d, "/template/Tracks/2/KeyCount") = 10; },
     {"template.Tracks[2].Keys: holds 64 keys, KeyCount says 10"}},
    {"too_many_sequences",
     [](Json& d, auto&) {
       // The expected limit is 0, so a single entry here is already too many. Copying an existing
       // sequence keeps the entry itself valid, and the count is the one thing to complain about.
       Json& s = d["template"]["Stamp"];
       s["SequencesAfterCount"].push_back(s["Sequences"][0]);
     },
     {"template.Stamp.SequencesAfterCount: holds 1 entries, at most 0 fit"}},
    {"too_many_frames",
     [](Json& d, auto&) { At(d, "/template/ExtInfo/Sequence/FramesAfterLength") = Json(std::vector<int>(29, 1)); },
     {"template.ExtInfo.Sequence.FramesAfterLength: holds 29 entries, at most 28 fit"}},
    {"frames_disagree_with_length", [](Json& d, auto&) { At(d, "/template/Stamp/Sequences/4/Length") = 127; },
     {"template.Stamp.Sequences[4].Frames: holds 128 frames, Length says 127"}},
    {"font_name_too_long", [](Json& d, auto&) { At(d, "/template/TextInfo/FontName") = std::string(40, 'F'); },
     {"template.TextInfo.FontName: is 40 code units long, more than the field's 32"}},
    {"name_too_long", [](Json& d, auto&) { d["template"]["Name"] = "0123456789abc"; },
     {"template.Name: is 13 code units long, more than the field's 12"}},
    {"text_with_nul_unit", [](Json& d, auto&) { At(d, "/template/TextInfo/Text") = Json{{"utf16", {65, 0}}}; },
     {"template.TextInfo.Text: holds a code unit 0"}},
    {"raw_field_too_long", [](Json& d, auto&) { d["template"]["Name"] = Json{{"raw", std::vector<int>(13, 65)}}; },
     {"template.Name: holds 13 code units, more than the field's 12"}},
    {"part_missing_for_flag", [](Json& d, auto&) { d["template"]["ExtInfo"] = nullptr; },
     {"template.ExtInfo: must be an object: HasExtInfo (non-zero) says it is present"}},
    {"part_present_without_flag", [](Json& d, auto&) { d["template"]["HasTextInfo"] = 0; },
     {"template.TextInfo: must be null: HasTextInfo (1) says it is absent"}},
    {"image_missing", [](Json& d, auto&) { d["images"]["stamp"]["file"] = "nope.png"; },
     {"images.stamp.file: nope.png no such file"}},
    {"image_not_png", [](Json&, const fs::path& dir) { Write(dir / "stamp.png", "GIF89a not a png"); },
     {"images.stamp.file: stamp.png is not a PNG file libpng reads"}},
    {"image_size_differs", [](Json& d, auto&) { d["images"]["stamp"]["width"] = 17; },
     {"images.stamp: stamp.png is 16 x 16, the document says 17 x 16"}},
    {"image_outside_folder", [](Json& d, auto&) { d["images"]["stamp"]["file"] = "../stamp.png"; },
     {"images.stamp.file: must be the name of a file in the document's folder"}},
    {"image_alpha_for_bgr", [](Json&, const fs::path& dir) { Write(dir / "original.png", PngClaiming(1, 1)); },
     {"images.original: original.png is 1 x 1, the document says 5 x 3"}},
    {"image_claims_huge", [](Json&, const fs::path& dir) { Write(dir / "stamp.png", PngClaiming(60000, 60000)); },
     {"images.stamp.file: stamp.png is 60000 x 60000 pixels, more than the 2^26 build reads"}},
    {"raw_claims_huge",
     [](Json& d, const fs::path& dir) {
       // The claimed size is 2^60 pixels, a product that 32-bit arithmetic would wrap to 0. The
       // expected error is about the size and not about the 4-byte file, so the limit has to be
       // checked before the length is compared.
       Write(dir / "stamp.raw", "tiny");
       d["images"]["stamp"] = Json{{"file", "stamp.raw"}, {"width", 1 << 30}, {"height", 1 << 30}, {"format", "RGBF"}};
     },
     {"images.stamp: the size 1073741824 x 1073741824 is negative or more than the 2^26 pixels build reads"}},
    {"raw_wrong_size",
     [](Json& d, const fs::path& dir) {
       // RGB565 takes 2 bytes a pixel, so 2 x 2 needs 8 bytes and the 10 given are 2 too many.
       Write(dir / "stamp.raw", std::string(10, 'x'));
       d["images"]["stamp"] = Json{{"file", "stamp.raw"}, {"width", 2}, {"height", 2}, {"format", "RGB565"}};
     },
     {"images.stamp.file: stamp.raw is 10 bytes, 2 x 2 RGB565 takes 8"}},
    {"unknown_format", [](Json& d, auto&) { d["images"]["stamp"]["format"] = "CMYK"; },
     {"images.stamp.format: must be one of"}},
    {"no_thumbnail_for_package", [](Json& d, auto&) { d["images"]["thumbnail"] = nullptr; },
     {"images.thumbnail: a package holds a thumbnail"}},
    {"no_original_with_text", [](Json& d, auto&) { d["images"]["original"] = nullptr; },
     {"images.original: a template with a text style (HasTextInfo 1) is written with its original image"}},
    {"wrong_kind", [](Json&, auto&) {}, {"family: a comic template builds as .cf4 or .pak, not .tpl"}, "out.tpl"},
    {"version", [](Json& d, auto&) { d["version"] = 2; }, {"version: must be 1"}},
    {"all_at_once",
     [](Json& d, auto&) {
       // Three faults in separate places: a number out of range, a string where a number belongs,
       // and a picture whose height disagrees. All three must be listed, which shows that the
       // check goes on after the first error and from the template into the images.
       d["template"]["Duration"] = 70000;
       At(d, "/template/Stamp/GridDim1") = "4";
       d["images"]["stamp"]["height"] = 15;
     },
     {"template.Duration: 70000 is outside uint16", "template.Stamp.GridDim1: must be a whole number of int16",
      "images.stamp: stamp.png is 16 x 16, the document says 16 x 15"}},
};

// Saving and dumping the rich template is done once for the suite; the cases take copies of the
// resulting folder and leave it unchanged.
class BuildRefusal : public testing::TestWithParam<Refusal> {
 protected:
  // Fills a record, saves it with two pictures as a package, and dumps that package into the
  // folder rich, the starting point of each row. If the save fails, the assertion returns before
  // the dump is written, and the rows then have nothing to copy.
  static void SetUpTestSuite() {
    root_ = test_files::MakeSuiteFolder("template_refusal_test");
    _JXDOMemComicTemplateExTbU rec;
    rich_template::Fill(rec);
    _KVImage stamp{}, original{};
    rich_template::Image(stamp, 16, 16, KV_FORMAT_BGRA32);
    rich_template::Image(original, 5, 3, KV_FORMAT_BGR24);
    CJXDOMemComic store(1);
    const fs::path file = root_ / "rich.pak";
    const std::string thumbnail = std::string(SAMPLES_DIR) + "/wave-thumbnail.png";
    ASSERT_EQ(store.SaveToFile(tpltool::WidePath(file.string()).c_str(), tpltool::WidePath(thumbnail).c_str(), 0,
                               &rec, &stamp, &original), 0);
    // The save is handed pointers to both pictures, so they are released only once it has
    // returned.
    KVImageFree(&stamp);
    KVImageFree(&original);
    tpltool::WriteDump(tpltool::DumpFile(file.string()), (root_ / "rich").string());
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  // Static because googletest makes a new fixture object for each case, while the folder has to
  // last for the whole suite.
  static fs::path root_;
};
fs::path BuildRefusal::root_;

// Copies the dump, applies the row's change, and builds over an output that already exists. An
// exception other than BuildRefused is not caught here, so it fails the case by itself.
TEST_P(BuildRefusal, ListsEveryErrorAndWritesNothing) {
  const Refusal& row = GetParam();
  const fs::path dir = root_ / row.name;
  // Without options fs::copy throws on a file that already exists, so a folder left under this
  // name has to go first.
  fs::remove_all(dir);
  fs::copy(root_ / "rich", dir);
  Json doc = Json::parse(Read(dir / "template.json"));
  row.change(doc, dir);
  Write(dir / "template.json", tpltool::DocumentText(doc));
  const fs::path out = dir / row.out;
  // The output exists beforehand with known text, so truncating, replacing or deleting it would
  // show in the comparison below.
  Write(out, "what was there");
  std::vector<std::string> errors;
  try {
    tpltool::BuildTemplateFile(dir.string(), out.string());
  } catch (const tpltool::BuildRefused& e) {
    errors = e.errors();
    EXPECT_EQ(e.exit_code(), tpltool::kExitFile);
  }
  // Stays empty when build throws nothing, which is how an accepted document is noticed.
  ASSERT_FALSE(errors.empty()) << "build accepted the document";
  // Guards against extra errors, such as a second complaint that merely follows from the first
  // one.
  EXPECT_EQ(errors.size(), row.errors.size()) << testing::PrintToString(errors);
  // rfind with position 0 matches at the start only, so a row may leave out the end of a long
  // message. The order of the errors is not checked here.
  for (const char* want : row.errors)
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.rfind(want, 0) == 0; }))
        << want << "\n in " << testing::PrintToString(errors);
  EXPECT_EQ(Read(out), "what was there");
  // A temporary file left behind after the refusal would also count as output written.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The row's name becomes part of the test's name as well as its folder, so it must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BuildRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Documents that are not sound JSON, or are built to exhaust the reader, fail as files
// (exit 1) before any value is looked at.
struct Hostile {
  const char* name;
  // A function rather than a string, so that the texts of many megabytes are built when their case
  // runs and not when the table is set up.
  std::function<std::string()> text;
  const char* error;  // part of the message
};
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Most texts have one fault each. The deep arrays are balanced, so depth is their only offence; C0
// AF is an overlong form of a slash; 1e999 exceeds a double; and 17 x 2^20 characters plus two
// quotes pass the limit of 16777216 bytes.
const Hostile kHostile[] = {
    {"deep_nesting", [] { return std::string(100000, '[') + std::string(100000, ']'); }, "nested deeper than 16 levels"},
    {"deep_objects", [] { std::string s; for (int i = 0; i < 5000; ++i) s += "{\"a\":"; return s + "1" + std::string(5000, '}'); },
     "nested deeper than 16 levels"},
    {"number_overflow", [] { return std::string("{\"a\": 1e999}"); }, "not JSON"},
    {"invalid_utf8", [] { return std::string("{\"a\": \"\xC0\xAF\"}"); }, "ill-formed UTF-8"},
    {"lone_surrogate_escape", [] { return std::string("{\"a\": \"\\ud800\"}"); }, "not JSON"},
    {"duplicate_key", [] { return std::string("{\"a\": 1, \"a\": 2}"); }, "the key \"a\" appears twice"},
    {"huge_file", [] { return "\"" + std::string(17u << 20, 'x') + "\""; }, "more than the 16777216 read here"},
    {"cut_short", [] { return std::string("{\"format\": \"tpltool template\", \"template\": [1, 2"); }, "not JSON"},
};

class HostileDocument : public testing::TestWithParam<Hostile> {};

// BuildRefused is caught ahead of ToolError, so a list of value errors cannot pass for the
// expected file error. Reaching the end of the try block means the text was accepted, which is a
// failure too.
TEST_P(HostileDocument, FailsAsAFileWithAClearReason) {
  const fs::path dir = fs::current_path() / (std::string("hostile.") + GetParam().name);
  fs::create_directories(dir);
  Write(dir / "template.json", GetParam().text());
  try {
    tpltool::BuildTemplateFile(dir.string(), (dir / "out.cf4").string());
    ADD_FAILURE() << "accepted";
  } catch (const tpltool::BuildRefused& e) {
    ADD_FAILURE() << "refused value by value: " << e.what();
  } catch (const tpltool::ToolError& e) {
    EXPECT_EQ(e.exit_code(), tpltool::kExitFile);
    EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
  }
  // No output is placed beforehand, unlike in BuildRefusal, so here the check is that none was
  // created.
  EXPECT_FALSE(fs::exists(dir / "out.cf4"));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDocument, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// Values that are sound JSON but far too many or too long: listed and bounded.
TEST(HostileValues, HugeArraysAndStringsAreRefusedAndTheListStaysShort) {
  const fs::path dir = fs::current_path() / "hostile.values";
  fs::create_directories(dir);
  Json doc;
  doc["format"] = "tpltool template";
  doc["version"] = 1;
  doc["family"] = "expression";
  doc["source"] = "tpl";
  doc["package"] = nullptr;
  // The name takes 8388608 bytes, the strings about 800000 and the zeros about 2000000, some 11.2
  // million together. That stays below the reader's 16777216, so the file is read and the value
  // checks are reached.
  doc["template"] = Json{{"GUID", 1}, {"Name", std::string(8u << 20, 'n')},
                         {"Data", {{"DeformCount", 1}, {"MorphTarget", std::vector<std::string>(200000, "x")},
                                   {"BoneControl", std::vector<int>(12, 127)},
                                   {"Deform", std::vector<int>(1000000, 0)}}}};
  doc["images"] = Json{{"thumbnail", nullptr}};
  // Written without indentation; line breaks and spaces around 1.2 million entries could push the
  // file over the reader's limit and test that instead.
  Write(dir / "template.json", doc.dump());
  std::vector<std::string> errors;
  try {
    tpltool::BuildTemplateFile(dir.string(), (dir / "out.tpl").string());
  } catch (const tpltool::BuildRefused& e) {
    errors = e.errors();
  }
  ASSERT_FALSE(errors.empty());
  // One error for each bad entry would let the list grow with the input, so its length must stay
  // bounded however long the arrays are.
  EXPECT_LE(errors.size(), 201u);
  // Errors are compared by index here, so their order matters: Name, then MorphTarget, then
  // Deform, as the document has them.
  EXPECT_EQ(errors[0].rfind("template.Name: is 8388608 code units long", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "template.Data.MorphTarget: must hold 36 entries, holds 200000");
  EXPECT_EQ(errors[2], "template.Data.Deform: holds 1000000 entries, at most 128 fit");
  EXPECT_FALSE(fs::exists(dir / "out.tpl"));
  fs::remove_all(dir);
}

}  // namespace
