// Reading ".cf4" and ".pak" files through AddFromFile and LoadStampFromFile, their
// identifiers, and every refused file leaving the store and the caller's images as
// they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comic/comic_store.h"
#include "comic_files_fixtures.h"

namespace {

using namespace comic_files_test;

class ComicBinaryFiles : public ScratchDir {};

// Both kinds of file carrying the same block load the same template.
TEST_F(ComicBinaryFiles, AddBothKinds) {
  Write("a.cf4", SampleBlock().data);
  Write("a.PAK", SamplePackage().data);
  for (const char* name : {"a.cf4", "a.PAK"}) {
    CJXDOMemComic store;
    FillStore(store, 2);
    OwnedImage stamp;
    ASSERT_EQ(store.AddFromFile(Path(name).c_str(), &stamp.image, nullptr, 1), 0) << name;
    ASSERT_EQ(store.m_nCount, 3);
    const auto rec = Record(store, 2);
    EXPECT_STREQ(rec.Name, "1234") << name;
    EXPECT_EQ(rec.TemplateID, 77u);
    EXPECT_EQ(rec.Duration, 101);  // frames 2 in a binary block
    EXPECT_EQ(rec.HeadParam2, 11);
    EXPECT_EQ(rec.Tracks[2].KeyCount, 3);
    EXPECT_EQ(rec.Tracks[2].Keys[1].Time, 400);
    EXPECT_EQ(rec.Stamp.StampImageID, 2);  // the new index, whatever the file says
    EXPECT_EQ(rec.Stamp.SubImageCount, 6);
    EXPECT_EQ(rec.Stamp.SequenceCount, 2);
    EXPECT_EQ(rec.Stamp.Sequences[0].Frames[1], 4);
    EXPECT_EQ(stamp.image.width, 2);
    EXPECT_EQ(stamp.image.height, 2);
    EXPECT_EQ(stamp.Pixels(), PixelBytes(16, 1)) << name;
  }
}

// add 0 fills the images only; LoadStampFromFile is the same with no original.
TEST_F(ComicBinaryFiles, ImagesOnly) {
  Write("a.pak", SamplePackage().data);
  Write("a.cf4", SampleBlock().data);
  CJXDOMemComic store;
  FillStore(store, 1);
  const auto before = Snapshot(store);
  for (const char* name : {"a.pak", "a.cf4"}) {
    OwnedImage stamp, stamp2;
    EXPECT_EQ(store.AddFromFile(Path(name).c_str(), &stamp.image, nullptr, 0), 0);
    EXPECT_EQ(stamp.Pixels(), PixelBytes(16, 1));
    EXPECT_EQ(store.LoadStampFromFile(Path(name).c_str(), &stamp2.image), 0);
    EXPECT_EQ(stamp2.Pixels(), PixelBytes(16, 1));
    // No image wanted at all still reads the template.
    EXPECT_EQ(store.AddFromFile(Path(name).c_str(), nullptr, nullptr, 0), 0);
  }
  EXPECT_EQ(store.m_nCount, 1);
  EXPECT_EQ(Snapshot(store), before);
}

struct RefusedFile {
  const char* what;
  const char* name;
  Bytes bytes;
};

std::vector<RefusedFile> RefusedFiles() {
  const Bytes block = SampleBlock();
  const auto thm = ImagePayload(1, 1, 0, {1, 2, 3, 4});
  Bytes cut = block;
  cut.data.resize(block.size() - 1);
  Bytes claims_more;  // a "dat" entry claiming 1 GiB in a small file
  claims_more.Tag("pak").I32(1).Tag("dat").I32(2).U32(1u << 30).U32(0).Raw(block.data);
  return {
      {"wrong extension", "a.cft", block},
      {"no extension", "a", block},
      {"cf4 cut short", "a.cf4", cut},
      {"cf4 empty", "a.cf4", Bytes()},
      {"cf4 other block tag", "a.cf4", Bytes().Tag("cf5").I32(0)},
      {"pak entry value 5", "a.pak", Package({{"thm", 2, thm}, {"dat", 5, block.data}})},
      // Only the first "dat" entry counts: a later one of value 2 is not looked for.
      {"pak first dat value 5", "a.pak", Package({{"dat", 5, block.data}, {"dat", 2, block.data}})},
      {"pak other tag", "a.pak", Package({{"dat", 2, block.data}}, "pax")},
      {"pak without dat", "a.pak", Package({{"thm", 2, thm}, {"thm", 2, thm}})},
      {"pak dat cut short", "a.pak", Package({{"dat", 2, cut.data}})},
      {"pak dat size past the file", "a.pak", claims_more},
      {"pak empty dat", "a.pak", Package({{"dat", 2, {}}})},
      {"pak header only", "a.pak", Bytes().Tag("pak")},
      {"pak empty file", "a.pak", Bytes()},
  };
}

class ComicRefusedFiles : public ScratchDir, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(ComicRefusedFiles, StoreAndImagesUnchanged) {
  const RefusedFile& c = GetParam();
  Write(c.name, c.bytes.data);
  CJXDOMemComic store;
  FillStore(store, 2);
  const auto before = Snapshot(store);
  OwnedImage stamp(3, 1, KV_FORMAT_BGRA32, 40);
  OwnedImage original(1, 2, KV_FORMAT_BGR24, 80);
  const _KVImage stamp_before = stamp.image;
  const auto stamp_bytes = stamp.Pixels();
  const auto original_bytes = original.Pixels();

  EXPECT_EQ(store.AddFromFile(Path(c.name).c_str(), &stamp.image, &original.image, 1), -1);
  EXPECT_EQ(store.AddFromFile(Path(c.name).c_str(), &stamp.image, &original.image, 0), -1);
  EXPECT_EQ(store.LoadStampFromFile(Path(c.name).c_str(), &stamp.image), -1);
  EXPECT_EQ(store.m_nCount, 2);
  EXPECT_EQ(Snapshot(store), before);
  EXPECT_EQ(std::memcmp(&stamp.image, &stamp_before, sizeof stamp_before), 0);
  EXPECT_EQ(stamp.Pixels(), stamp_bytes);
  EXPECT_EQ(original.Pixels(), original_bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, ComicRefusedFiles, ::testing::ValuesIn(RefusedFiles()),
                         comic_test::CaseName());

TEST_F(ComicBinaryFiles, MissingFileAndFullStore) {
  Write("a.pak", SamplePackage().data);
  CJXDOMemComic store(2);
  FillStore(store, 2);
  OwnedImage stamp(1, 1, KV_FORMAT_BGRA32, 5);
  const auto stamp_bytes = stamp.Pixels();
  EXPECT_EQ(store.AddFromFile(Path("missing.pak").c_str(), &stamp.image, nullptr, 1), -1);
  // No room: refused before the file is read, so the caller's image is kept.
  EXPECT_EQ(store.AddFromFile(Path("a.pak").c_str(), &stamp.image, nullptr, 1), -1);
  EXPECT_EQ(store.m_nCount, 2);
  EXPECT_EQ(stamp.Pixels(), stamp_bytes);
  // A full store can still hand out a file's images.
  EXPECT_EQ(store.AddFromFile(Path("a.pak").c_str(), &stamp.image, nullptr, 0), 0);
  EXPECT_EQ(stamp.Pixels(), PixelBytes(16, 1));

  // A negative count is found only once the file has loaded: a file that fails is -1.
  store.m_nCount = -1;
  EXPECT_EQ(store.AddFromFile(Path("missing.pak").c_str(), &stamp.image, nullptr, 1), -1);
  // A file that loads is -2, and the refused add leaves the caller's image alone.
  OwnedImage kept(1, 1, KV_FORMAT_BGRA32, 5);
  const auto kept_bytes = kept.Pixels();
  EXPECT_EQ(store.AddFromFile(Path("a.pak").c_str(), &kept.image, nullptr, 1), -2);
  EXPECT_EQ(store.m_nCount, -1);
  EXPECT_EQ(kept.Pixels(), kept_bytes);
}

// Pictures of several megabytes take the loader's large-buffer path (one read straight
// into the rows, memory in large pages where the system offers them): every byte comes
// back, the spare byte after the rows is zero, and a file cut short in its last picture
// leaves the images of the earlier load as they were.
TEST_F(ComicBinaryFiles, LargePictures) {
  const auto stamp_bytes = PixelBytes(std::size_t{1200} * 1201 * 3, 7);
  const auto original_bytes = PixelBytes(std::size_t{1100} * 1001 * 4, 3);
  Bytes block;
  block.Tag("cf4").I32(3);
  block.Chunk("tmp", 0, Tmp().Name("big").Payload());
  block.Chunk("img", 0, ImagePayload(1200, 1201, KV_FORMAT_BGR24, stamp_bytes));
  block.Chunk("ori", 0, ImagePayload(1100, 1001, KV_FORMAT_BGRA32, original_bytes));
  Write("big.pak", SamplePackage(block).data);
  Bytes cut = SamplePackage(block);
  cut.data.pop_back();
  Write("cut.pak", cut.data);

  CJXDOMemComic store;
  OwnedImage stamp, original;
  ASSERT_EQ(store.AddFromFile(Path("big.pak").c_str(), &stamp.image, &original.image, 1), 0);
  ASSERT_EQ(store.m_nCount, 1);
  EXPECT_EQ(stamp.image.width, 1200);
  EXPECT_EQ(stamp.image.height, 1201);
  EXPECT_TRUE(stamp.Pixels() == stamp_bytes);
  EXPECT_EQ(stamp.image.pixels[stamp_bytes.size()], 0);  // the spare byte of a BGR buffer
  EXPECT_EQ(original.image.format, KV_FORMAT_BGRA32);
  EXPECT_TRUE(original.Pixels() == original_bytes);

  const _KVImage stamp_before = stamp.image;
  const _KVImage original_before = original.image;
  EXPECT_EQ(store.AddFromFile(Path("cut.pak").c_str(), &stamp.image, &original.image, 1), -1);
  EXPECT_EQ(store.m_nCount, 1);
  EXPECT_EQ(std::memcmp(&stamp.image, &stamp_before, sizeof stamp_before), 0);
  EXPECT_EQ(std::memcmp(&original.image, &original_before, sizeof original_before), 0);
  EXPECT_TRUE(stamp.Pixels() == stamp_bytes);
  EXPECT_TRUE(original.Pixels() == original_bytes);
}

class ComicFileIdentifiers : public ScratchDir {};

TEST_F(ComicFileIdentifiers, ByKindOfFile) {
  Write("a.cf4", SampleBlock("1234", 77).data);
  Write("a.pak", SamplePackage(SampleBlock(" -12", 0xFFFFFFF0u)).data);
  Write("b.pak", Package({{"dat", 5, SampleBlock().data}}).data);
  Write("d.pak", Package({{"dat", 5, SampleBlock().data}, {"dat", 2, SampleBlock().data}}).data);
  Write("c.pak", SamplePackage().data);
  std::filesystem::copy_file(FsPath("c.pak"), FsPath("c.cf4"));
  Write("c.txt", SampleBlock().data);
  // A "dat" entry whose block is cut before its "tmp" payload, with more bytes behind.
  Bytes block = SampleBlock();
  Bytes cut = Package({{"dat", 2, std::vector<std::uint8_t>(block.data.begin(), block.data.begin() + 30)}});
  cut.Raw(std::vector<std::uint8_t>(block.data.begin() + 30, block.data.end()));
  Write("cut.pak", cut.data);
  // A "dat" entry that claims more bytes than the file holds: its head is still read
  // where the file has it (loading it is refused), and a head past the end gives 0.
  Bytes claims_more;
  claims_more.Tag("pak").I32(1).Tag("dat").I32(2).U32(1u << 30).U32(0).Raw(block.data);
  Write("more.pak", claims_more.data);
  claims_more.data.resize(8 + 16 + 8 + 16 + 15);
  Write("more_cut.pak", claims_more.data);

  CJXDOMemComic store;
  struct Case {
    const char* name;
    unsigned long guid, custom;
  };
  const Case cases[] = {
      {"a.cf4", 1234, 0},            // a ".cf4" has no custom identifier
      {"a.pak", 0u - 12u, 0xFFFFFFF0u},
      {"b.pak", 0, 0},               // entry value other than 2
      {"d.pak", 0, 0},               // so is the first "dat" entry's, whatever follows
      {"c.cf4", 0, 0},               // a package under the binary block's extension
      {"c.txt", 0, 0},
      {"cut.pak", 0, 0},
      {"more.pak", 1234, 77},
      {"more_cut.pak", 0, 0},
      {"missing.pak", 0, 0},
      {"missing.cf4", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.GetGUID(Path(c.name).c_str()), static_cast<unsigned long>(static_cast<std::uint32_t>(c.guid))) << c.name;
    EXPECT_EQ(store.GetCustomGUID(Path(c.name).c_str()), c.custom) << c.name;
  }
  EXPECT_EQ(store.GetGUID(nullptr), 0u);
  EXPECT_EQ(store.GetCustomGUID(nullptr), 0u);
}

// The identifiers name the head the same file loads. A chunk tagged "TMP" or "Tmp" is no
// head to the loader: it passes only its chunk header and reads the 32 bytes behind it as
// two more chunk headers (tags the loader does not know), so the file below loads the
// "tmp" head behind it.
TEST_F(ComicFileIdentifiers, NameTheHeadTheFileLoads) {
  const Bytes sample = SampleBlock("1234", 77);
  const std::vector<std::uint8_t> chunks(sample.data.begin() + 8, sample.data.end());
  for (const char* other : {"TMP", "Tmp", "tMp"}) {
    Bytes block;
    block.Tag("cf4").I32(4 + 3);
    block.Chunk(other, 0, Tmp().Name("999").Word12(5).Payload());
    block.Raw(chunks);
    Write("head.cf4", block.data);
    Write("head.pak", SamplePackage(block).data);
    for (const char* name : {"head.cf4", "head.pak"}) {
      CJXDOMemComic store;
      ASSERT_EQ(store.AddFromFile(Path(name).c_str(), nullptr, nullptr, 1), 0) << other << " " << name;
      const auto rec = Record(store, 0);
      ASSERT_STREQ(rec.Name, "1234");
      ASSERT_EQ(rec.TemplateID, 77u);
      EXPECT_EQ(store.GetGUID(Path(name).c_str()), 1234u) << other << " " << name;
    }
    EXPECT_EQ(CJXDOMemComic().GetCustomGUID(Path("head.pak").c_str()), 77u) << other;
  }
}

}  // namespace
