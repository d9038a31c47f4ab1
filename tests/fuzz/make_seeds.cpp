// Writes the seed inputs of the fuzz targets that read stores' blobs, template files and
// packages, each made by the library's own writers (Export, the template text writer,
// the binary block writer, the package savers) from the tests' sample templates.
// Usage: fuzz_make_seeds CORPUS_FOLDER; each seed goes to <target>/seed-<what>.
// The image files of image_load_fuzz come from scripts/fuzz.sh (a codec tool makes them);
// the zoom's seeds are a header of sizes and buffers and a few pixel bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comic/comic_files_fixtures.h"
#include "comic/comic_store.h"
#include "expression/expression_files.h"
#include "expression/expression_store.h"
#include "expression/expression_fixtures.h"
#include "comic_set_fields.h"
#include "store_blob.h"

struct ComicBinaryAccess {
  static unsigned long Save(CJXDOMemComic& store, unsigned char* buf,
                            _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original) {
    return store.SaveToBinary(buf, 0, rec, stamp, original);
  }
};

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path g_root;
fs::path g_work;

void Put(const char* target, const std::string& what, const Bytes& bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream(dir / ("seed-" + what), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring Wide(const fs::path& p) {
  const std::string s = p.string();
  return std::wstring(s.begin(), s.end());
}

template <typename Store>
Bytes ExportOf(Store& store) {
  const std::vector<char> blob = raruz::fuzz::ExportOf(store);
  return Bytes(blob.begin(), blob.end());
}

// A template with keys in two tracks, a driving extension and a text style.
_JXDOMemComicTemplateExTbU ComicRecord(CJXDOMemComic& store, bool extension) {
  auto t = comic_test::MakeTemplate("seed", 42, {3, 2});
  if (extension) t = comic_test::WithExtension(t, comic_test::DrivingExtension(3));
  store.AddExTemplate(&t);
  _JXDOMemComicTemplateExTbU rec;
  store.GetExTbTemplate(store.m_nCount - 1, &rec);
  return rec;
}

void ComicSeeds() {
  CJXDOMemComic store(3);
  auto plain = ComicRecord(store, false);
  auto extended = ComicRecord(store, true);
  Put("comic_import_fuzz", "two-templates", Prefixed(0, ExportOf(store)));
  CJXDOMemComic empty(3);
  Put("comic_import_fuzz", "empty", Prefixed(0, ExportOf(empty)));

  // A block with a stamp image, then the same template as a ".cf4" and in a package.
  comic_files_test::OwnedImage stamp(3, 2, KV_FORMAT_BGRA32, 5);
  const unsigned long n = ComicBinaryAccess::Save(store, nullptr, &extended, &stamp.image, nullptr);
  Bytes block(n);
  ComicBinaryAccess::Save(store, block.data(), &extended, &stamp.image, nullptr);
  Put("comic_files_io_fuzz", "cf4", Prefixed(1, block));

  const fs::path thumb = g_work / "thumb.bmp";
  const auto bmp = comic_files_test::Bmp24(4, 3);
  std::ofstream(thumb, std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data.data()), static_cast<std::streamsize>(bmp.size()));
  const fs::path pak = g_work / "comic.pak";
  store.SaveToFile(Wide(pak).c_str(), Wide(thumb).c_str(), 0, &plain, &stamp.image, nullptr);
  const Bytes package = FileBytes(pak);
  Put("comic_files_io_fuzz", "pak", Prefixed(0, package));
  Put("package_walk_fuzz", "comic", package);

  // ".cft" and ".sib" have no writer: these are made field by field.
  using comic_files_test::Tmp;
  comic_files_test::Bytes cft;
  cft.Tag("jxf").I32(3);
  cft.Chunk("tmp", 0, Tmp().Name("cft").Word12(7).Frames(3).Heads(1, 0, 2, 3).Payload());
  cft.Chunk("trk", 0, comic_files_test::NumberedKeys(3));
  cft.Chunk("trk", 3, comic_files_test::NumberedKeys(2, 5));
  Put("comic_files_io_fuzz", "cft", Prefixed(2, cft.data));
  Bytes with_sib{3, static_cast<std::uint8_t>(cft.size() & 0xFF),
                 static_cast<std::uint8_t>(cft.size() >> 8)};
  with_sib.insert(with_sib.end(), cft.data.begin(), cft.data.end());
  const auto* sib = reinterpret_cast<const std::uint8_t*>(&extended.Stamp);
  with_sib.insert(with_sib.end(), sib, sib + sizeof extended.Stamp);
  Put("comic_files_io_fuzz", "cft-sib", with_sib);
}

// The comic set's inputs: a first byte (records - 1, count word mode), then each record's
// shaping fields.
void ComicSetSeeds() {
  CJXDOMemComic store(4);
  const auto plain = ComicRecord(store, false);
  const auto extended = ComicRecord(store, true);
  _JXDOMemComicTemplateExTbU bare{};  // no keys, the default stamp
  bare.Stamp.SequenceCount = 1;
  bare.Stamp.Sequences[0].Length = 1;
  auto hostile = extended;  // counts past their arrays
  hostile.Tracks[1].KeyCount = 65535;
  hostile.Stamp.SequenceCount = 40;
  hostile.Stamp.Sequences[0].Length = 300;
  hostile.ExtInfo.SubImageRate = 2000;
  auto join = [](std::uint8_t first, std::initializer_list<const _JXDOMemComicTemplateExTbU*> recs) {
    Bytes in{first};
    for (const auto* r : recs) {
      const Bytes f = raruz::fuzz::PackFields(*r);
      in.insert(in.end(), f.begin(), f.end());
    }
    return in;
  };
  Put("comic_set_fuzz", "bare", join(0, {&bare}));
  Put("comic_set_fuzz", "plain-extended", join(1, {&plain, &extended}));
  Put("comic_set_fuzz", "hostile-counts", join(2, {&plain, &hostile, &bare}));
  Put("comic_set_fuzz", "count-past-records", join(1 | 1 << 2, {&extended, &plain}));
  Put("comic_set_fuzz", "count-past-block", join(3 << 2, {&plain}));
}

void ExpressionSeeds() {
  CJXDOMemExpression store(4);
  auto a = raruz::test::MakeTemplateEx(11, "smile", 4, 1);
  auto b = raruz::test::MakeTemplateEx(12, "frown", 0, 2);
  store.AddTemplateEx(&a);
  store.AddTemplateEx(&b);
  Put("expression_import_fuzz", "two-templates", Prefixed(0, ExportOf(store)));

  const std::string text = raruz::expression::BuildTemplateText(a);
  Bytes tpl{0, 0, 0, 0, 0};
  tpl.insert(tpl.end(), text.begin(), text.end());
  Put("expression_tpl_fuzz", "text", tpl);

  const fs::path thumb = g_work / "thumb.bmp";
  const fs::path pak = g_work / "expression.pak";
  store.SaveTemplateToFile(Wide(pak).c_str(), Wide(thumb).c_str(), &a);
  const Bytes package = FileBytes(pak);
  Put("expression_pak_fuzz", "package", package);
  Put("package_walk_fuzz", "expression", package);
}

// zoom_fuzz: byte 0 = kernel set | buffers << 2 | in place << 7, byte 1 = floats |
// wide source << 1 | tall source << 2, then the source and destination sizes.
void ZoomSeeds() {
  struct Seed {
    const char* what;
    int kernels, buffers;
    bool inPlace;
    int kind, sw, sh, dw, dh;
  };
  const Seed seeds[] = {
      {"1x2-1x3", 3, 0, false, 0, 1, 2, 1, 3},
      {"1x20-3x65-guard-end", 3, 1, false, 0, 1, 20, 3, 65},
      {"1x64-1x65-guard-front", 2, 2, false, 0, 1, 64, 1, 65},
      {"1x10-2x50-record", 3, 3, false, 0, 1, 10, 2, 50},
      {"1x10-2x50-mapped-in-place", 3, 4, true, 0, 1, 10, 2, 50},
      {"13x9-5x7-padded", 1, 5, false, 0, 13, 9, 5, 7},
      {"4000x3-65x2-reduce", 3, 1, false, 2, 250, 3, 65, 2},
      {"30x20-45x7-floats", 3, 1, false, 1, 30, 20, 45, 7},
      {"7x5-16x40-floats-plain", 0, 2, false, 1, 7, 5, 16, 40},
      {"9x9-65x65-floats-record", 3, 3, true, 1, 9, 9, 65, 65},
      {"0x4-3x2-record", 3, 3, false, 0, 0, 4, 3, 2},
      {"5x3-11x2-sse2", 1, 0, false, 0, 5, 3, 11, 2},
  };
  for (const Seed& z : seeds) {
    Bytes in{static_cast<std::uint8_t>(z.kernels | z.buffers << 2 | (z.inPlace ? 0x80 : 0)),
             static_cast<std::uint8_t>(z.kind), static_cast<std::uint8_t>(z.sw),
             static_cast<std::uint8_t>(z.sh), static_cast<std::uint8_t>(z.dw),
             static_cast<std::uint8_t>(z.dh)};
    for (int i = 0; i < 61; ++i) in.push_back(static_cast<std::uint8_t>(i * 37 + (i & 1) * 200));
    Put("zoom_fuzz", z.what, in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  g_work = fs::temp_directory_path() / "raruz-seeds";
  fs::create_directories(g_work);
  ComicSeeds();
  ComicSetSeeds();
  ExpressionSeeds();
  ZoomSeeds();
  fs::remove_all(g_work);
  return 0;
}
