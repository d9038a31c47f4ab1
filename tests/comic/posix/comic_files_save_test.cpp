// SaveToFile: argument checks, the thumbnail fitted into 65 x 65 both ways, the package
// layout, a package saved and read back, and saves that fail leaving the earlier file
// as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comic/comic_store.h"
#include "comic/comic_binary_fixtures.h"
#include "comic/comic_files_fixtures.h"
#include "comic/comic_fixtures.h"
#include "image/record/kv_image.h"
#include "platform/file_faults.h"
#include "platform/posix/file_syscalls.h"

namespace {

using namespace comic_files_test;

// A record with every part a package carries: keys with times between frames, stamp
// sequences, an extension and a wide text style.
_JXDOMemComicTemplateExTbU FullRecord() {
  _JXDOMemComicTemplateExTbU rec;
  // Clearing the whole record first matters twice: the memcpy below fills only the leading part
  // that both types share, and SavedAndReadBack compares whole fixed-size fields, so the unused
  // tails must hold zeros.
  std::memset(&rec, 0, sizeof rec);
  const auto ex = comic_test::MakeTemplate("1234", 77, {3, 0, 2});
  std::memcpy(&rec, &ex, sizeof ex);
  rec.Name[11] = 'Z';  // the writer ends the name with a NUL
  // Off the grid of 100 on purpose, as is the key time 1234 below, so that a load has something to
  // round: they are expected back as 201 and 1200.
  rec.Duration = 250;
  rec.HeadParam2 = -4;
  rec.Tracks[0].Keys[1].Time = 1234;
  rec.Stamp.SubImageCount = 4;
  rec.Stamp.GridDim1 = 2;
  rec.Stamp.GridDim2 = 2;
  rec.Stamp.SequenceCount = 2;
  rec.Stamp.Sequences[1].Length = 3;
  // Gives the frames 3, 2, 1, a falling order that would show if they were sorted or renumbered on
  // the way.
  for (int k = 0; k < 3; ++k) rec.Stamp.Sequences[1].Frames[k] = static_cast<std::uint8_t>(3 - k);
  rec.HasExtInfo = 1;
  rec.ExtInfo = comic_test::DrivingExtension(5, 512);
  rec.ExtInfo.OffsetX = -30;
  rec.HasTextInfo = 1;
  std::u16string font = u"Sans \u00e9";
  std::u16string text = u"Hello \u4e16\u754c";
  // Only the characters are copied, 6 here and 8 for the text, two bytes each. The terminating NUL
  // of both comes from the memset above.
  std::memcpy(rec.TextInfo.FontName, font.data(), font.size() * 2);
  std::memcpy(rec.TextInfo.Text, text.data(), text.size() * 2);
  rec.TextInfo.Color[0] = 10;
  rec.TextInfo.Color[1] = 20;
  rec.TextInfo.Color[2] = 30;
  rec.TextInfo.Color[3] = 255;
  rec.TextInfo.StyleFlag2 = 1;
  rec.TextInfo.TextParam7 = 7;
  rec.TextInfo.TextParam8 = 8;
  return rec;
}

// The headers of a saved package, read from its bytes.
struct SavedPackage {
  explicit SavedPackage(const std::vector<std::uint8_t>& f) : file(f) {}
  // Copies the bytes because an offset in a package need not be aligned for a 32-bit read. Neither
  // this nor Tag checks bounds, so the file must reach at least to at + 4.
  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  }
  // Returns all four bytes, the NUL included. Compare it with std::string("pak\0", 4); a plain
  // "pak" is three characters long and would not be equal.
  std::string Tag(std::size_t at) const { return std::string(reinterpret_cast<const char*>(&file[at]), 4); }
  // A reference, not a copy: the vector has to outlive this object, so tests keep the result of
  // Read in a named variable. Building a SavedPackage straight from a Read call would leave it
  // dangling.
  const std::vector<std::uint8_t>& file;
};

// Each test starts with a scratch folder that holds only a 65 x 65 thumbnail, the size that needs
// no scaling, and with a store of its own. The thumbnail therefore turns up in every listing from
// Names.
class ComicSave : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    Write("thumb.bmp", Bmp24(65, 65).data);
  }
  // Both names are taken relative to the scratch folder. The result of SaveToFile is passed on
  // unchanged: 0 for success, -2 for a refused argument, -1 for a save that failed.
  int Save(const std::string& name, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
           _KVImage* original, const std::string& thumb = "thumb.bmp") {
    return store.SaveToFile(Path(name).c_str(), Path(thumb).c_str(), 0, rec, stamp, original);
  }
  CJXDOMemComic store;
};

TEST_F(ComicSave, RefusedArguments) {
  auto rec = FullRecord();
  auto plain = FullRecord();
  // Differs from rec only in having no text style, which is what decides whether a missing
  // original is refused.
  plain.HasTextInfo = 0;
  OwnedImage stamp(2, 2, KV_FORMAT_BGRA32, 0);
  OwnedImage original(1, 1, KV_FORMAT_BGR24, 0);
  OwnedImage empty;
  const std::wstring path = Path("a.pak");
  const std::wstring thumb = Path("thumb.bmp");
  // Each call spoils one argument and keeps the others valid, so the -2 can only come from that
  // one. An image without pixels is refused just like a null pointer.
  EXPECT_EQ(store.SaveToFile(nullptr, thumb.c_str(), 0, &rec, &stamp.image, &original.image), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), nullptr, 0, &rec, &stamp.image, &original.image), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, nullptr, &stamp.image, &original.image), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &rec, nullptr, &original.image), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &rec, &empty.image, &original.image), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &rec, &stamp.image, nullptr), -2);
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &rec, &stamp.image, &empty.image), -2);
  // The refusals come before any file is created: neither the target nor a temporary may appear
  // beside the thumbnail.
  EXPECT_EQ(Names(), std::vector<std::string>{"thumb.bmp"});
  // Without a text style the original is not needed; only a HasTextInfo of 1 is one.
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &plain, &stamp.image, nullptr), 0);
  // If any nonzero value counted as a text style, the null original would give -2 here.
  plain.HasTextInfo = 2;
  EXPECT_EQ(store.SaveToFile(path.c_str(), thumb.c_str(), 0, &plain, &stamp.image, nullptr), 0);
}

TEST_F(ComicSave, UndecodableThumbnailWritesNothing) {
  Write("a.pak", {1, 2, 3});
  Write("bad.bmp", {'B', 'M', 0, 0});
  // The content is a good BMP, so the -1 expected for this one must come from the extension. The
  // other two thumbnails fail because the data is cut short and because the file does not exist.
  Write("thumb.xyz", Bmp24(4, 4).data);
  auto rec = FullRecord();
  OwnedImage stamp(2, 2, KV_FORMAT_BGRA32, 0);
  OwnedImage original(1, 1, KV_FORMAT_BGR24, 0);
  for (const char* thumb : {"bad.bmp", "missing.bmp", "thumb.xyz"}) {
    EXPECT_EQ(Save("a.pak", &rec, &stamp.image, &original.image, thumb), -1) << thumb;
    EXPECT_EQ(Read("a.pak"), (std::vector<std::uint8_t>{1, 2, 3})) << thumb;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.pak", "bad.bmp", "thumb.bmp", "thumb.xyz"}));
}

// The longer side becomes 65, whether that shrinks or enlarges the picture, and the other side
// follows in proportion. For 130 x 65 and for 40 x 20 that is 32.5, expected as 33. For 1 x 300 it
// is about 0.2, and the width must stay 1 instead of dropping to 0.
TEST_F(ComicSave, ThumbnailFittedBothWays) {
  struct Case {
    // Size of the BMP written, then the size expected in the package.
    std::int32_t w, h, fw, fh;
  };
  auto rec = FullRecord();
  // Without this the null original passed below would be refused with -2.
  rec.HasTextInfo = 0;
  OwnedImage stamp(3, 2, KV_FORMAT_BGRA32, 9);
  for (const Case& c : {Case{130, 65, 65, 33}, Case{40, 20, 65, 33}, Case{65, 65, 65, 65},
                        Case{20, 40, 33, 65}, Case{1, 300, 1, 65}}) {
    const std::string thumb = "t" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp";
    Write(thumb, Bmp24(c.w, c.h).data);
    ASSERT_EQ(Save("a.pak", &rec, &stamp.image, nullptr, thumb), 0) << thumb;
    const auto file = Read("a.pak");
    const SavedPackage pkg(file);
    // Width, height and format take 12 bytes, then come BGR rows without padding. At 65 x 33 that
    // is 12 + 65 * 33 * 3 = 6447; rows padded from 195 to 196 bytes would make it larger.
    const std::uint32_t thm_size = 12 + static_cast<std::uint32_t>(c.fw * c.fh * 3);
    // File header 8, thumbnail entry header 16, its payload, template entry header 16. This stops
    // the test before the header reads below could run past the end of the vector.
    ASSERT_GE(file.size(), 8u + 16 + thm_size + 16) << thumb;
    EXPECT_EQ(pkg.Tag(0), std::string("pak\0", 4));
    EXPECT_EQ(pkg.U32(4), 2u);
    EXPECT_EQ(pkg.Tag(8), std::string("thm\0", 4));
    EXPECT_EQ(pkg.U32(12), 2u);
    EXPECT_EQ(pkg.U32(16), thm_size) << thumb;
    EXPECT_EQ(pkg.U32(20), 0u);
    EXPECT_EQ(pkg.U32(24), static_cast<std::uint32_t>(c.fw)) << thumb;
    EXPECT_EQ(pkg.U32(28), static_cast<std::uint32_t>(c.fh)) << thumb;
    EXPECT_EQ(pkg.U32(32), static_cast<std::uint32_t>(KV_FORMAT_BGR24));
    // The second entry starts right behind the thumbnail's payload; at 65 x 65 that is 8 + 16 +
    // 12687 = 12711.
    const std::size_t dat = 8 + 16 + thm_size;
    EXPECT_EQ(pkg.Tag(dat), std::string("dat\0", 4));
    EXPECT_EQ(pkg.U32(dat + 4), 2u);
    EXPECT_EQ(pkg.U32(dat + 12), 0u);
    // The template entry's size must reach exactly to the end of the file, with nothing trailing.
    EXPECT_EQ(file.size(), dat + 16 + pkg.U32(dat + 8)) << thumb;
    EXPECT_EQ(pkg.Tag(dat + 16), std::string("cf4\0", 4));
    if (c.w == 65 && c.h == 65) {
      // Unscaled: the decoded rows as they are, top row first.
      for (std::int32_t y = 0; y < 65; y += 16)
        for (std::int32_t x = 0; x < 65; x += 8) {
          // Pixels start at 36, behind the 8 byte file header, the 16 byte entry header and the 12
          // bytes of size and format. For x = 8, y = 16 this gives 36 + (1040 + 8) * 3 = 3180,
          // where the bytes 8, 16, 24 are expected.
          const std::size_t at = 36 + (static_cast<std::size_t>(y) * 65 + x) * 3;
          EXPECT_EQ(file[at], x);
          EXPECT_EQ(file[at + 1], y);
          EXPECT_EQ(file[at + 2], (x + y) & 0xFF);
        }
    }
  }
}

TEST_F(ComicSave, SavedAndReadBack) {
  auto rec = FullRecord();
  OwnedImage stamp(3, 2, KV_FORMAT_BGRA32, 9);
  OwnedImage original(2, 1, KV_FORMAT_BGR24, 4);
  ASSERT_EQ(Save("b.pak", &rec, &stamp.image, &original.image), 0);
  // The two identities come from different places: this one is the record's name "1234" read as a
  // number, the custom one below is its TemplateID.
  EXPECT_EQ(store.GetGUID(Path("b.pak").c_str()), 1234u);
  EXPECT_EQ(store.GetCustomGUID(Path("b.pak").c_str()), 77u);

  // With another template already in the store, the loaded one has to be appended at index 1, not
  // put in place of the first.
  auto other = comic_test::MakeTemplate("x", 1, {1});
  ASSERT_EQ(store.AddExTemplate(&other), 0);
  OwnedImage stamp2, original2;
  ASSERT_EQ(store.AddFromFile(Path("b.pak").c_str(), &stamp2.image, &original2.image, 1), 0);
  ASSERT_EQ(store.m_nCount, 2);
  _JXDOMemComicTemplateExTbU got;
  ASSERT_EQ(store.GetExTbTemplate(1, &got), 0);
  // Built afresh rather than taken from rec, which went to the save through a non-const pointer,
  // so the expected values cannot depend on what the save did to it.
  const auto want = FullRecord();
  EXPECT_EQ(got.TemplateID, 77u);
  EXPECT_EQ(std::memcmp(got.Name, "1234\0\0\0\0\0\0\0", 12), 0);
  EXPECT_EQ(got.HeadParam1, 0u);
  EXPECT_EQ(got.HeadParam2, -4);
  EXPECT_EQ(got.HeadParam3, want.HeadParam3);
  EXPECT_EQ(got.HeadParam4, want.HeadParam4);
  EXPECT_EQ(got.Duration, 201);  // 250 keeps its frame count, 3
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(got.Tracks[t].KeyCount, want.Tracks[t].KeyCount) << t;
    for (int k = 0; k < want.Tracks[t].KeyCount; ++k) {
      const ComicKey& a = got.Tracks[t].Keys[k];
      const ComicKey& b = want.Tracks[t].Keys[k];
      // The integer division drops the part below 100: 1234 / 100 * 100 = 1200.
      EXPECT_EQ(a.Time, b.Time / 100 * 100) << t << "/" << k;
      EXPECT_EQ(std::memcmp(a.Attr, b.Attr, 8), 0);
      EXPECT_EQ(a.SizeX, b.SizeX);
      EXPECT_EQ(a.SizeY, b.SizeY);
      EXPECT_EQ(a.PosX, b.PosX);
      EXPECT_EQ(a.PosY, b.PosY);
    }
  }
  EXPECT_EQ(got.Tracks[0].Keys[1].Time, 1200);
  EXPECT_EQ(got.Stamp.StampImageID, 1);
  // Compares everything behind the leading two byte StampImageID, which is checked by itself above
  // because the load assigns it.
  EXPECT_EQ(std::memcmp(&got.Stamp.SubImageCount, &want.Stamp.SubImageCount,
                        sizeof(StampInfo) - 2), 0);
  EXPECT_EQ(got.HasExtInfo, 1);
  // With a text style the extension's sub-image identity follows the stamp as saved.
  auto want_ext = want.ExtInfo;
  // Only these four fields are replaced; the rest of the extension, the OffsetX of -30 included,
  // must come back byte for byte.
  want_ext.StampImageID = want.Stamp.StampImageID;
  want_ext.SubImageCount = want.Stamp.SubImageCount;
  want_ext.GridDim1 = want.Stamp.GridDim1;
  want_ext.GridDim2 = want.Stamp.GridDim2;
  EXPECT_EQ(std::memcmp(&got.ExtInfo, &want_ext, sizeof want_ext), 0);
  EXPECT_EQ(got.HasTextInfo, 1);
  EXPECT_EQ(std::memcmp(got.TextInfo.FontName, want.TextInfo.FontName, 64), 0);
  EXPECT_EQ(std::memcmp(got.TextInfo.Text, want.TextInfo.Text, 2048), 0);
  EXPECT_EQ(std::memcmp(got.TextInfo.Color, want.TextInfo.Color, 4), 0);
  EXPECT_EQ(got.TextInfo.StyleFlag2, 1);
  EXPECT_EQ(got.TextInfo.TextParam7, 7);

  EXPECT_EQ(stamp2.image.width, 3);
  EXPECT_EQ(stamp2.image.format, static_cast<std::uint32_t>(KV_FORMAT_BGRA32));
  EXPECT_EQ(stamp2.Pixels(), stamp.Pixels());
  EXPECT_EQ(original2.image.format, static_cast<std::uint32_t>(KV_FORMAT_BGR24));
  EXPECT_EQ(original2.Pixels(), original.Pixels());
}

// The package's "dat" entry is written straight from the record and the images; it
// must be the very block the binary writer lays out in memory, whatever the images'
// storage and row layout.
TEST_F(ComicSave, TemplateEntryIsTheBinaryBlock) {
  struct Case {
    const char* what;
    std::int16_t storage;
    std::int16_t align_rows;
    std::uint32_t format;
    std::int32_t width, height;
    bool text;
  };
  const Case cases[] = {
      {"heap BGRA", KV_STORAGE_HEAP, 0, KV_FORMAT_BGRA32, 40, 30, false},
      {"heap BGR with padded rows and an original", KV_STORAGE_HEAP, 1, KV_FORMAT_BGR24, 5, 7, true},
      {"memory-mapped BGR", KV_STORAGE_MMF, 0, KV_FORMAT_BGR24, 33, 9, true},
      {"memory-mapped with padded rows", KV_STORAGE_MMF, 1, KV_FORMAT_BGR24, 3, 4, false},
      {"one pixel", KV_STORAGE_HEAP, 0, KV_FORMAT_BGRA32, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedImage stamp;
    // Storage and row alignment are set before KVImageCreate, since that call obtains the memory
    // they describe.
    stamp.image.storage = c.storage;
    stamp.image.alignRows = c.align_rows;
    ASSERT_EQ(KVImageCreate(&stamp.image, c.width, c.height, c.format, &KVColorZero), KV_OK);
    {
      // The enclosing block ends this pixel view before the image is handed to the writer.
      const KVImagePixels px(stamp.image);
      ASSERT_NE(px.data(), nullptr);
      for (std::int32_t y = 0; y < c.height; ++y)
        for (std::int32_t x = 0; x < c.width * stamp.image.bytesPerPixel; ++x)
          px.row(stamp.image, y)[x] = static_cast<std::uint8_t>(7 * y + x);
    }
    OwnedImage original(6, 5, KV_FORMAT_BGR24, 40);
    auto rec = FullRecord();
    rec.HasTextInfo = c.text ? 1 : 0;
    _KVImage* orig = c.text ? &original.image : nullptr;

    // A null buffer only asks for the length; the second call fills a buffer of that size and must
    // report the same number.
    const unsigned long length = ComicBinaryAccess::Save(store, nullptr, &rec, &stamp.image, orig);
    ASSERT_GT(length, 0u);
    std::vector<std::uint8_t> block(length);
    ASSERT_EQ(ComicBinaryAccess::Save(store, block.data(), &rec, &stamp.image, orig), length);

    ASSERT_EQ(Save("e.pak", &rec, &stamp.image, orig), 0);
    const auto file = Read("e.pak");
    const SavedPackage pkg(file);
    // U32(16) is the thumbnail entry's size field, so the offset is found from the file itself and
    // not from a fixed thumbnail size.
    const std::size_t dat = 8 + 16 + pkg.U32(8 + 8);  // behind the thumbnail entry
    ASSERT_EQ(file.size(), dat + 16 + length);
    EXPECT_EQ(pkg.Tag(dat), std::string("dat\0", 4));
    EXPECT_EQ(pkg.U32(dat + 8), length);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + static_cast<std::ptrdiff_t>(dat + 16)));
  }
}

TEST_F(ComicSave, ReplacesTheEarlierFileWhole) {
  // Writing over the old file in place without cutting it would leave 0x5A bytes behind the new
  // package; the size check below would notice.
  Write("c.pak", std::vector<std::uint8_t>(100000, 0x5A));  // longer than the new package
  auto rec = FullRecord();
  rec.HasTextInfo = 0;
  OwnedImage stamp(2, 2, KV_FORMAT_BGRA32, 1);
  ASSERT_EQ(Save("c.pak", &rec, &stamp.image, nullptr), 0);
  const auto file = Read("c.pak");
  const SavedPackage pkg(file);
  ASSERT_GT(file.size(), 60u);
  EXPECT_LT(file.size(), 100000u);
  EXPECT_EQ(pkg.Tag(0), std::string("pak\0", 4));
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.pak", "thumb.bmp"}));
  // The path is used as given: no extension is added or changed.
  ASSERT_EQ(Save("noext", &rec, &stamp.image, nullptr), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.pak", "noext", "thumb.bmp"}));
  // The same record and images must give the same bytes, whatever the target is called.
  EXPECT_EQ(Read("noext"), file);
}

// A save that fails anywhere on the way, from creating the temporary to renaming it,
// leaves the earlier package byte for byte and no temporary behind.
TEST_F(ComicSave, FailedSaveKeepsTheEarlierFile) {
  auto rec = FullRecord();
  OwnedImage stamp(40, 30, KV_FORMAT_BGRA32, 3);
  OwnedImage original(2, 1, KV_FORMAT_BGR24, 4);
  ASSERT_EQ(Save("a.pak", &rec, &stamp.image, &original.image), 0);
  const auto earlier = Read("a.pak");
  // The budgets below are derived from this length. It also holds for the other record, which
  // differs only in the value of TemplateID.
  const auto size = static_cast<std::int64_t>(earlier.size());
  auto other = FullRecord();
  other.TemplateID = 5;  // a different package, so a replaced file would show

  using raruz::test::Faults;
  using raruz::test::FileFaults;
  struct Case {
    const char* what;
    FileFaults faults;
  };
  // Lets that many bytes through before writes fail as on a full disk; 0 refuses the first one.
  auto budget = [](std::int64_t bytes) {
    FileFaults f;
    f.write_budget = bytes;
    return f;
  };
  // The pointer to member picks which call fails, so each row of the table sets a single fault.
  auto with = [](int FileFaults::*field, int value) {
    FileFaults f;
    f.*field = value;
    return f;
  };
  // A budget of the full size still has to fail: the whole package fits, so the writer must write
  // some bytes a second time at the end, the final count. The last three rows fail after all data
  // has been written.
  const Case cases[] = {
      {"temporary not created", with(&FileFaults::open_errno, EACCES)},
      {"disk full at the header", budget(0)},
      {"disk full in the thumbnail header", budget(8 + 10)},
      {"disk full in the thumbnail pixels", budget(8 + 16 + 100)},
      {"disk full in the template", budget(size - 500)},
      // 5000 bytes into the block: within the stamp's 4800 pixel bytes, behind the
      // head, keys, stamp information and extension.
      {"disk full in the stamp's pixels", budget(8 + 16 + 12 + 65 * 65 * 4 + 16 + 5000)},
      {"disk full at the final count", budget(size)},
      {"flush fails", with(&FileFaults::fsync_errno, EIO)},
      {"close fails", with(&FileFaults::close_errno, EIO)},
      {"rename fails", with(&FileFaults::rename_errno, EACCES)},
  };
  for (const Case& c : cases) {
    {
      // The faulty calls are installed for this block only, so that the checks after it read the
      // folder through the ordinary ones.
      raruz::platform::ScopedFileSyscalls seam(raruz::test::FaultyFileSyscalls());
      Faults() = c.faults;
      EXPECT_EQ(Save("a.pak", &other, &stamp.image, &original.image), -1) << c.what;
      // Faults is shared state that outlives the block; clearing it keeps one case from reaching
      // into the next.
      Faults() = FileFaults{};
    }
    EXPECT_EQ(Read("a.pak"), earlier) << c.what;
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pak", "thumb.bmp"})) << c.what;
  }
  // The same save without a fault replaces the file.
  ASSERT_EQ(Save("a.pak", &other, &stamp.image, &original.image), 0);
  EXPECT_NE(Read("a.pak"), earlier);
  // The new TemplateID proves that the other record arrived, not merely that some bytes changed.
  EXPECT_EQ(store.GetCustomGUID(Path("a.pak").c_str()), 5u);
}

TEST_F(ComicSave, MissingFolderFails) {
  auto rec = FullRecord();
  OwnedImage stamp(2, 2, KV_FORMAT_BGRA32, 3);
  OwnedImage original(1, 1, KV_FORMAT_BGR24, 4);
  // The save does not create missing folders: it fails with -1, and no part of the path may appear
  // in the listing.
  EXPECT_EQ(Save("no/such/a.pak", &rec, &stamp.image, &original.image), -1);
  EXPECT_EQ(Names(), std::vector<std::string>{"thumb.bmp"});
}

}  // namespace
