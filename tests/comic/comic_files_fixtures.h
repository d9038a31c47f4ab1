// Builders for comic file fixtures, written byte by byte: chunked ".cft" and binary
// blocks, "tmp" payloads, keys in file form, package files; and a scratch folder that
// stands in for the temporary folder while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "comic/comic_store.h"
#include "comic_fixtures.h"
#include "image/record/kv_image.h"
#include "scratch_base.h"
#include "support/scratch.h"

namespace comic_files_test {

// Little-endian bytes appended in order.
struct Bytes {
  std::vector<std::uint8_t> data;

  Bytes& U8(std::uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Bytes& Zeros(std::size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  // A 4-byte tag field: the letters, NUL-padded.
  Bytes& Tag(const char* letters) {
    const std::size_t n = std::strlen(letters);
    for (std::size_t k = 0; k < 4; ++k) U8(k < n ? static_cast<std::uint8_t>(letters[k]) : 0);
    return *this;
  }
  Bytes& Raw(const std::vector<std::uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  // A 16-byte chunk (or entry) header whose size is the payload's, then the payload.
  Bytes& Chunk(const char* tag, std::int32_t value, const std::vector<std::uint8_t>& payload) {
    return Tag(tag).I32(value).U32(static_cast<std::uint32_t>(payload.size())).U32(0).Raw(payload);
  }
  std::span<const std::byte> span() const { return std::as_bytes(std::span(data)); }
  std::size_t size() const { return data.size(); }
};

// A "tmp" payload of 32 bytes: Name text (NUL-padded to 12 bytes, or all 12 given),
// the word at 12 (HeadParam1 in ".cft", TemplateID in a binary block), HeadParam2 and
// the duration field at 16, frames at 20, HeadParam3 at 24, HeadParam4 at 28.
struct Tmp {
  std::string name;
  std::uint32_t word12 = 0;
  std::int16_t head2 = 0;
  std::uint16_t duration = 0;
  std::uint32_t frames = 1;
  std::int16_t head3 = 0;
  std::int16_t head4 = 0;

  Tmp& Name(std::string v) { name = std::move(v); return *this; }
  Tmp& Word12(std::uint32_t v) { word12 = v; return *this; }
  Tmp& Frames(std::uint32_t v) { frames = v; return *this; }
  Tmp& Heads(std::int16_t h2, std::uint16_t dur, std::int16_t h3, std::int16_t h4) {
    head2 = h2; duration = dur; head3 = h3; head4 = h4;
    return *this;
  }

  std::vector<std::uint8_t> Payload() const {
    Bytes b;
    for (std::size_t k = 0; k < 12; ++k)
      b.U8(k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0);
    b.U32(word12).U16(static_cast<std::uint16_t>(head2)).U16(duration).U32(frames);
    b.U16(static_cast<std::uint16_t>(head3)).U16(0).U16(static_cast<std::uint16_t>(head4)).U16(0);
    return b.data;
  }
};

// One key in file form, 20 bytes.
struct FileKey {
  FileKey() = default;
  explicit FileKey(std::uint8_t f) : frame(f) {}
  std::uint8_t frame = 0;
  std::uint8_t attr[8] = {};
  std::uint16_t sizeX = 0, sizeY = 0;
  std::int16_t posX = 0, posY = 0;
};

inline std::vector<std::uint8_t> Keys(std::initializer_list<FileKey> keys) {
  Bytes b;
  // Sized up front: GCC 12 with -m32 otherwise takes the first push_back into an empty
  // vector for a write past a zero-byte region (a false -Wstringop-overflow).
  b.data.reserve(20 * keys.size());
  for (const FileKey& k : keys) {
    b.U8(k.frame).Raw(k.attr, 8).U8(0).U16(k.sizeX).U16(k.sizeY);
    b.U16(static_cast<std::uint16_t>(k.posX)).U16(static_cast<std::uint16_t>(k.posY)).U16(0);
  }
  return b.data;
}

// Key k of a numbered track: frame 3k + 1, attributes k + 1 .. k + 8, distinct sizes
// and positions, negative ones included.
inline std::vector<std::uint8_t> NumberedKeys(int count, int seed = 0) {
  Bytes b;
  for (int k = 0; k < count; ++k) {
    FileKey key;
    key.frame = static_cast<std::uint8_t>(3 * k + 1 + seed);
    for (int a = 0; a < 8; ++a) key.attr[a] = static_cast<std::uint8_t>(k + a + 1 + seed);
    key.sizeX = static_cast<std::uint16_t>(100 + k + seed);
    key.sizeY = static_cast<std::uint16_t>(900 - k);
    key.posX = static_cast<std::int16_t>(-500 + k);
    key.posY = static_cast<std::int16_t>(k * 7 - seed);
    b.Raw(Keys({key}));
  }
  return b.data;
}

// A raw image payload: width, height, format, then the pixel bytes given.
inline std::vector<std::uint8_t> ImagePayload(std::int32_t w, std::int32_t h, std::uint32_t format,
                                              const std::vector<std::uint8_t>& pixels) {
  Bytes b;
  b.I32(w).I32(h).U32(format).Raw(pixels);
  return b.data;
}

// Pixel bytes 0, 1, 2, ... (mod 251) offset by `seed`.
inline std::vector<std::uint8_t> PixelBytes(std::size_t n, int seed = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<std::uint8_t>((k + seed) % 251);
  return v;
}

// A binary block: "tmp" (name "1234", TemplateID 77, frames 2), one track of 3 keys in
// track 2, a "sif" with a 2 x 3 grid and two sequences, and a 2 x 2 BGRA "img".
inline Bytes SampleBlock(const std::string& name = "1234", std::uint32_t id = 77) {
  Bytes sif;
  sif.U16(9).U16(6).U16(2).U16(3).U16(2).U16(0);  // id, sub-images, grid, sequences
  sif.U16(3).U16(0).U8(5).U8(4).U8(3).Zeros(125);
  sif.U16(1).U16(0).U8(1).Zeros(127);
  sif.Zeros(sizeof(std::uint8_t) * 132 * 14);
  Bytes b;
  b.Tag("cf4").I32(4);
  b.Chunk("tmp", 0, Tmp().Name(name).Word12(id).Frames(2).Heads(11, 0, 12, 13).Payload());
  b.Chunk("trk", 2, NumberedKeys(3));
  b.Chunk("sif", 0, sif.data);
  b.Chunk("img", 0, ImagePayload(2, 2, 0, PixelBytes(16, 1)));
  return b;
}

// A comic package: header "pak" with its count, then the entries given as tag, value,
// payload.
struct Entry {
  const char* tag;
  std::int32_t value;
  std::vector<std::uint8_t> payload;
};
inline Bytes Package(const std::vector<Entry>& entries, const char* tag = "pak") {
  Bytes b;
  b.Tag(tag).I32(static_cast<std::int32_t>(entries.size()));
  for (const Entry& e : entries) b.Chunk(e.tag, e.value, e.payload);
  return b;
}
inline Bytes SamplePackage(const Bytes& block = SampleBlock()) {
  return Package({{"thm", 2, ImagePayload(1, 1, 0, {1, 2, 3, 4})}, {"dat", 2, block.data}});
}

// A 24-bit BMP file of w x h pixels; pixel (x, y) from the top has the bytes B, G, R =
// x, y, x + y (low 8 bits). Rows are stored bottom-up, padded to 4 bytes.
inline Bytes Bmp24(std::int32_t w, std::int32_t h) {
  const std::uint32_t row = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
  const std::uint32_t pixels = row * static_cast<std::uint32_t>(h);
  Bytes b;
  b.U8('B').U8('M').U32(54 + pixels).U32(0).U32(54);
  b.U32(40).I32(w).I32(h).U16(1).U16(24).U32(0).U32(pixels).I32(2835).I32(2835).U32(0).U32(0);
  for (std::int32_t y = h - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < w; ++x)
      b.U8(static_cast<std::uint8_t>(x)).U8(static_cast<std::uint8_t>(y)).U8(static_cast<std::uint8_t>(x + y));
    b.Zeros(row - static_cast<std::uint32_t>(w) * 3);
  }
  return b;
}

// An image the caller owns, freed at the end of the test.
struct OwnedImage {
  OwnedImage() { std::memset(&image, 0, sizeof image); }
  // A w x h image of `format` with pixel bytes `seed`, `seed` + 1, ...
  OwnedImage(std::int32_t w, std::int32_t h, std::uint32_t format, int seed) : OwnedImage() {
    EXPECT_EQ(KVImageCreate(&image, w, h, format, &KVColorZero), KV_OK);
    const auto bytes = PixelBytes(static_cast<std::size_t>(w) * h * image.bytesPerPixel, seed);
    if (image.pixels != nullptr) std::memcpy(image.pixels, bytes.data(), bytes.size());
  }
  ~OwnedImage() { KVImageFree(&image); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  // The w x h pixels' bytes.
  std::vector<std::uint8_t> Pixels() const {
    if (image.pixels == nullptr) return {};
    return {image.pixels,
            image.pixels + static_cast<std::size_t>(image.width) * image.height * image.bytesPerPixel};
  }
  _KVImage image;
};

// A store holding `n` templates named "t0", "t1", ...
inline void FillStore(CJXDOMemComic& store, int n) {
  for (int k = 0; k < n; ++k) {
    auto t = comic_test::MakeTemplate(("t" + std::to_string(k)).c_str(), 100 + k, {2});
    ASSERT_EQ(store.AddExTemplate(&t), 0);
  }
}

inline _JXDOMemComicTemplateExTbU Record(CJXDOMemComic& store, int i) {
  _JXDOMemComicTemplateExTbU rec;
  EXPECT_EQ(store.GetExTbTemplate(i, &rec), 0);
  return rec;
}

// The whole record block as bytes, to show that nothing changed.
inline std::vector<std::uint8_t> Snapshot(CJXDOMemComic& store) {
  return {store.m_pBuffer, store.m_pBuffer + store.m_dwBufferSize};
}

// A fresh folder in the working directory, removed afterwards; TMPDIR points at it
// while the test runs, so nothing touches the real temporary folder.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = raruz::test::MakeFreshFolder(raruz::test::ScratchBase(), "comic_files_");
    ASSERT_FALSE(dir_.empty());
    old_tmpdir_ = raruz::test::TempPathVariable();
    raruz::test::SetTempPathVariable(dir_.string());
  }
  void TearDown() override {
    raruz::test::SetTempPathVariable(old_tmpdir_);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // The path of `name` in the folder, as the wide string the store takes.
  std::wstring Path(const std::string& name) const {
    return (dir_ / name).wstring();
  }
  std::filesystem::path FsPath(const std::string& name) const { return dir_ / name; }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  std::vector<std::uint8_t> Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;

 private:
  std::string old_tmpdir_;
};

}  // namespace comic_files_test
