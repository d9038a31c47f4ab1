// info reads a comic's images from their chunk heads, without their pixels. That
// reading must refuse exactly the files a reading with the pixels refuses, in the same
// words, describe the others the same way, and give the identifiers the library's own
// GetGUID and GetCustomGUID give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/tool_error.h"
#include "files/wide_path.h"
#include "inspect/describe.h"
#include "inspect/loaded_files.h"
#include "inspect/warnings.h"
#include "tools/test_files.h"

namespace {

namespace fs = std::filesystem;

struct Reading {
  bool refused = false;
  std::string said;  // the file error, or the description as JSON text
  std::vector<std::string> warnings;
  std::optional<tpltool::Json> description;
};

Reading ReadComic(const std::string& path, tpltool::Pixels pixels) {
  Reading r;
  try {
    r.description = tpltool::DescribeComic(*tpltool::LoadComic(path, {}, pixels));
    r.said = r.description->dump();
  } catch (const tpltool::ToolError& e) {
    r.refused = true;
    r.said = e.file() + ": " + e.cause() + " [" + e.code() + "]";
  }
  for (const tpltool::Warning& w : tpltool::TakeWarnings()) r.warnings.push_back(w.text);
  return r;
}

struct Tally {
  int read = 0, refused = 0, with_stamp = 0;
};

// Both readings of `path`, which must agree; an accepted file's identifiers are the
// library's. Returns the reading without pixels.
Reading ExpectSameReadings(const std::string& path, Tally& tally) {
  const Reading sizes = ReadComic(path, tpltool::Pixels::kSizesOnly);
  const Reading pixels = ReadComic(path, tpltool::Pixels::kWanted);
  EXPECT_EQ(sizes.refused, pixels.refused) << sizes.said << "\n" << pixels.said;
  EXPECT_EQ(sizes.said, pixels.said);
  EXPECT_EQ(sizes.warnings, pixels.warnings);
  if (sizes.refused) {
    ++tally.refused;
    return sizes;
  }
  ++tally.read;
  if (sizes.description->at("images").contains("stamp")) ++tally.with_stamp;
  CJXDOMemComic store(1);
  const std::wstring wide = tpltool::WidePath(path);
  EXPECT_EQ(sizes.description->at("guid").get<std::uint32_t>(), static_cast<std::uint32_t>(store.GetGUID(wide.c_str())));
  if (sizes.description->contains("custom_id")) {
    EXPECT_EQ(sizes.description->at("custom_id").get<std::uint32_t>(),
              static_cast<std::uint32_t>(store.GetCustomGUID(wide.c_str())));
  }
  return sizes;
}

std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k) & 0xFF);
}

std::string Package(const std::string& block) {
  std::string out("pak\0\2\0\0\0dat\0\2\0\0\0", 16);
  out.resize(20);
  Put32(out, 16, static_cast<std::uint32_t>(block.size()));
  out.append(4, '\0');
  return out + block;
}

// Where a file's binary block starts: a ".cf4" is one, a package holds it in its first
// "dat" entry. Nothing for a package cut before it.
std::optional<std::size_t> BlockStart(const std::string& bytes, bool package) {
  if (!package) return 0;
  for (std::size_t at = 8; at + 16 <= bytes.size(); at += 16 + Get32(bytes, at + 8)) {
    if (bytes.compare(at, 4, std::string("dat\0", 4)) == 0) return at + 16;
    if (Get32(bytes, at + 8) > bytes.size()) break;
  }
  return std::nullopt;
}

// The payload offsets of the "img" and "ori" chunks of a binary block, walked as the
// loader walks it.
std::vector<std::size_t> ImagePayloads(const std::string& bytes, std::size_t block) {
  std::vector<std::size_t> out;
  if (block + 8 > bytes.size()) return out;
  const auto count = static_cast<std::int32_t>(Get32(bytes, block + 4));
  static const char* const kTaken[] = {"tmp", "ext", "img", "ori", "sif", "fil", "txt", "tif", "tiu", "trk"};
  std::size_t pos = block + 8;
  for (std::int32_t i = 0; i < count && pos + 16 < bytes.size(); ++i) {
    const std::string tag = bytes.substr(pos, 4);
    const std::uint32_t size = Get32(bytes, pos + 8);
    pos += 16;
    if (tag == std::string("img\0", 4) || tag == std::string("ori\0", 4)) out.push_back(pos);
    bool taken = false;
    for (const char* t : kTaken) taken = taken || tag == std::string(t, 4);
    if (taken) pos += size;
  }
  return out;
}

// An image chunk's head as a file may have it: {width, height, format} written at the
// payload, or the chunk's size changed; what the loader makes of each.
struct HeadEdit {
  const char* what;
  std::optional<std::uint32_t> width, height, format, chunk_size;
  std::optional<bool> refused;  // none where the file around it decides
};
const HeadEdit kHeadEdits[] = {
    {"a negative width", 0xFFFFFFFFu, {}, {}, {}, true},
    {"a negative height", {}, 0x80000000u, {}, {}, true},
    {"an unknown pixel format", {}, {}, 7u, {}, true},
    {"float pixels, more bytes than the block holds", {}, {}, 6u, {}, true},
    {"no pixels and no spare bytes", 0u, 0u, 0u, {}, true},
    {"no rows but a spare byte", 0u, 0u, 1u, {}, false},
    {"no rows of a wide image", 5000u, 0u, 1u, {}, false},
    {"a row past 32 bits", 0x40000000u, 1u, 0u, {}, true},
    {"a buffer past the block", 0x4000u, 0x4000u, 0u, {}, true},
    {"a chunk shorter than its head", {}, {}, {}, 11u, true},
    {"a chunk of its head alone", {}, {}, {}, 12u, {}},
};

std::string Edited(std::string bytes, std::size_t payload, const HeadEdit& e) {
  if (e.width) Put32(bytes, payload, *e.width);
  if (e.height) Put32(bytes, payload + 4, *e.height);
  if (e.format) Put32(bytes, payload + 8, *e.format);
  if (e.chunk_size) Put32(bytes, payload - 8, *e.chunk_size);
  return bytes;
}

class SizesOnlyReading : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test_files::MakeSuiteFolder("sizes_only_reading_test"); }
  std::string Put(const char* ext, const std::string& bytes) {
    const fs::path file = root_ / (std::string("t") + ext);
    test_files::Write(file, bytes);
    return file.string();
  }
  fs::path root_;
};

TEST_F(SizesOnlyReading, ImageHeadsTheLoaderRefusesAreRefusedWithoutPixels) {
  for (const char* sample : {"wave.pak", "wave.cf4"}) {
    const std::string bytes = test_files::Read(fs::path(SAMPLES_DIR) / sample);
    const bool package = std::strstr(sample, ".pak") != nullptr;
    const auto block = BlockStart(bytes, package);
    ASSERT_TRUE(block.has_value()) << sample;
    const std::vector<std::size_t> images = ImagePayloads(bytes, *block);
    ASSERT_FALSE(images.empty()) << sample;
    for (const HeadEdit& e : kHeadEdits) {
      SCOPED_TRACE(std::string(sample) + ", stamp with " + e.what);
      Tally tally;
      const Reading r = ExpectSameReadings(Put(package ? ".pak" : ".cf4", Edited(bytes, images.front(), e)), tally);
      if (e.refused) {
        EXPECT_EQ(r.refused, *e.refused) << r.said;
      }
      if (!r.refused && e.width && e.format) {
        EXPECT_FALSE(r.description->at("images").contains("stamp"));
      }
    }
  }
}

std::string Chunk(const char* tag, std::uint32_t value, const std::string& payload) {
  std::string out(16, '\0');
  std::memcpy(out.data(), tag, std::strlen(tag));
  Put32(out, 4, value);
  Put32(out, 8, static_cast<std::uint32_t>(payload.size()));
  return out + payload;
}
// A "tmp" payload whose first 16 bytes (name, then template identifier) are `head`.
std::string Head(const std::string& head) {
  std::string out = head;
  out.resize(32, '\0');
  return out;
}
std::string Block(std::uint32_t count, const std::string& chunks) {
  std::string out("cf4\0\0\0\0\0", 8);
  Put32(out, 4, count);
  return out + chunks;
}

// The identifier calls read the first "tmp" chunk after skipping every chunk's payload,
// where the loader skips only those of the chunks it takes.
TEST_F(SizesOnlyReading, IdentifiersAreTheLibrarysOwn) {
  std::string with_id = Head("1234");
  Put32(with_id, 12, 77);
  const std::string hidden = Chunk("tmp", 0, Head("222"));
  const struct {
    const char* what;
    std::string block;
    std::uint32_t guid;
  } kCases[] = {
      {"a name and an identifier", Block(1, Chunk("tmp", 0, with_id)), 1234},
      {"white space and a sign", Block(1, Chunk("tmp", 0, Head(" \t-12"))), 0u - 12u},
      {"digits into the identifier, past 32 bits", Block(1, Chunk("tmp", 0, Head("1234567890123456"))), 0xFFFFFFFFu},
      {"a head the loader reads inside a chunk it passes over",
       Block(2, Chunk("trk", 9, hidden) + Chunk("tmp", 0, Head("333"))), 333},
  };
  Tally tally;
  for (const auto& c : kCases) {
    for (const bool package : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (package ? " in a package" : " in a .cf4"));
      const Reading r = ExpectSameReadings(Put(package ? ".pak" : ".cf4", package ? Package(c.block) : c.block), tally);
      ASSERT_FALSE(r.refused) << r.said;
      EXPECT_EQ(r.description->at("guid").get<std::uint32_t>(), c.guid);
      if (package && c.guid == 1234) {
        EXPECT_EQ(r.description->at("custom_id").get<std::uint32_t>(), 77u);
      }
    }
  }
}

std::string Image(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::size_t pixel_bytes) {
  std::string out(12, '\0');
  Put32(out, 0, width);
  Put32(out, 4, height);
  Put32(out, 8, format);
  return out + std::string(pixel_bytes, '\x11');
}

// Only the last image of its kind reaches the caller, but every one is checked.
TEST_F(SizesOnlyReading, TheLastImageOfAKindIsDescribedAndEveryOneChecked) {
  const std::string head = Chunk("tmp", 0, Head("5"));
  const std::string small = Chunk("img", 0, Image(2, 1, KV_FORMAT_BGRA32, 8));
  const std::string wide = Chunk("img", 0, Image(3, 1, KV_FORMAT_BGR24, 9));
  const std::string original = Chunk("ori", 0, Image(1, 2, KV_FORMAT_GRAY8, 2));
  const std::string bad = Chunk("img", 0, Image(0xFFFFFFFFu, 1, KV_FORMAT_BGR24, 9));
  Tally tally;
  for (const bool package : {false, true}) {
    const auto put = [&](const std::string& block) { return Put(package ? ".pak" : ".cf4", package ? Package(block) : block); };
    const Reading two = ExpectSameReadings(put(Block(4, head + small + original + wide)), tally);
    ASSERT_FALSE(two.refused) << two.said;
    EXPECT_EQ(two.description->at("images").at("stamp").dump(), R"({"width":3,"height":1,"format":"BGR"})");
    EXPECT_EQ(two.description->at("images").at("original").at("height"), 2);
    EXPECT_TRUE(ExpectSameReadings(put(Block(3, head + bad + wide)), tally).refused);
  }
}

// Files of the fuzz corpora and the samples, whole, cut short and with bits flipped.
TEST_F(SizesOnlyReading, SamplesAndCorporaReadTheSameWithAndWithoutPixels) {
  struct Input {
    const char* ext;
    std::string bytes;
  };
  std::vector<Input> inputs;
  for (const char* sample : {"wave.pak", "wave.cf4"})
    inputs.push_back({sample + 4, test_files::Read(fs::path(SAMPLES_DIR) / sample)});
  const auto corpus = [&](const char* target, auto&& add) {
    for (const auto& entry : fs::directory_iterator(fs::path(CORPUS_DIR) / target)) add(test_files::Read(entry.path()));
  };
  // The first byte picks the kind of file: 0 a package and 1 a ".cf4" of the rest.
  corpus("comic_files_io_fuzz", [&](const std::string& b) {
    if (!b.empty() && (b[0] & 3) < 2) inputs.push_back({(b[0] & 3) == 0 ? ".pak" : ".cf4", b.substr(1)});
  });
  corpus("tool_template_fuzz", [&](const std::string& b) {
    if (!b.empty() && (b[0] & 7) % 5 < 2) inputs.push_back({(b[0] & 7) % 5 == 0 ? ".pak" : ".cf4", b.substr(1)});
  });
  corpus("comic_binary_fuzz", [&](const std::string& b) {
    inputs.push_back({".cf4", b});
    inputs.push_back({".pak", Package(b)});
  });

  std::mt19937 random(28);
  Tally tally;
  for (const Input& input : inputs) {
    std::vector<std::string> variants{input.bytes};
    const std::size_t n = input.bytes.size();
    if (n > 8) {
      variants.push_back(input.bytes.substr(0, n - 1));
      variants.push_back(input.bytes.substr(0, n / 2));
      for (int k = 0; k < 3; ++k) {
        std::string flipped = input.bytes;
        flipped[random() % n] ^= static_cast<char>(1 << (random() % 8));
        variants.push_back(flipped);
      }
    }
    for (const std::string& v : variants) {
      SCOPED_TRACE(std::string(input.ext) + " of " + std::to_string(v.size()) + " bytes");
      ExpectSameReadings(Put(input.ext, v), tally);
      if (HasFailure()) return;  // one case at a time is enough to follow
    }
  }
  std::printf("%zu inputs: %d read (%d with a stamp image), %d refused\n", inputs.size(), tally.read,
              tally.with_stamp, tally.refused);
  EXPECT_GT(tally.with_stamp, 0);
  EXPECT_GT(tally.refused, 0);
}

}  // namespace
