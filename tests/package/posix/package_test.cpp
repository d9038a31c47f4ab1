// Package framing: the bytes CJXIEFileModule writes (compared with packages built byte
// by byte here), the entry walk of a reader, and what each failure leaves behind.
#include "package/ie_file_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/file_faults.h"

namespace raruz::test {
namespace {

// A package's bytes, spelled out field by field.
class Bytes {
 public:
  // Taking an array of exactly four characters admits only three-letter literals with their NUL,
  // and the explicit length 4 keeps that NUL: "pak" becomes the four bytes p, a, k, 0. Tags of
  // another length go through Raw.
  Bytes& Tag(const char (&tag)[4]) { return Raw(std::string(tag, 4)); }
  // Shifts out the low byte first, so the result does not depend on the host's byte order:
  // 0x01020304 is appended as 04 03 02 01.
  Bytes& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  // The 16-byte entry header is tag, value, payload size and a zero word. The size is taken from
  // the payload, so an entry whose stated size differs from its bytes has to be spelled with Raw
  // and U32.
  Bytes& Entry(const char (&tag)[4], std::uint32_t value, const std::string& payload) {
    return Tag(tag).U32(value).U32(static_cast<std::uint32_t>(payload.size())).U32(0).Raw(payload);
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// A heap image whose byte i (over the whole buffer) is i * 7 + 1.
struct TestImage {
  // Alignment and storage must be set in the descriptor before KVImageCreate, which gets only
  // size, format and colour as arguments.
  TestImage(std::int32_t w, std::int32_t h, std::uint32_t format, bool align = false,
            std::int16_t storage = KV_STORAGE_HEAP) {
    image.alignRows = align ? 1 : 0;
    image.storage = storage;
    EXPECT_EQ(KVImageCreate(&image, w, h, format, &KVColorZero), KV_OK);
    const KVImagePixels px(image);
    // Runs over stride * h bytes, so row padding gets the pattern too. The factor 7 is odd, so the
    // values repeat only after 256 bytes, and shifted or swapped rows show up in a small image.
    for (std::int32_t i = 0; i < image.stride * h; ++i) px.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  ~TestImage() { KVImageFree(&image); }
  // The packed rows a raw image entry holds.
  std::string PackedRows() const {
    // Copies width * bytesPerPixel bytes from the start of each row and leaves out the rest of the
    // stride. A 3-pixel BGR24 row gives 9 bytes, however far apart the rows lie.
    const KVImagePixels px(image);
    std::string rows;
    for (std::int32_t y = 0; y < image.height; ++y) {
      rows.append(reinterpret_cast<const char*>(px.row(image, y)),
                  static_cast<std::size_t>(image.width * image.bytesPerPixel));
    }
    return rows;
  }
  // Payload of an image entry: 12 bytes of width, height and format, then the packed rows. A 5 by
  // 3 BGRA32 image gives 12 + 60 = 72 bytes.
  std::string Entry() const {
    return Bytes().U32(image.width).U32(image.height).U32(image.format).Raw(PackedRows()).str();
  }
  _KVImage image{};
};

class PackageTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    pak_ = WPath("t.pak");
    pak_utf8_ = Path("t.pak");
  }
  // The same file under two names: the wide one goes to the package calls, the UTF-8 one to
  // ReadAll and WriteAll.
  std::wstring pak_;
  std::string pak_utf8_;
};

TEST_F(PackageTest, EmptyPackageIsItsHeaderWhetherClosedOrDestroyed) {
  const std::string expected = Bytes().Tag("pak").U32(0).str();
  {
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
    EXPECT_EQ(pkg.m_bOpen, 1);
    EXPECT_EQ(pkg.m_bWrite, 1);
    pkg.Close();
    EXPECT_EQ(pkg.m_bOpen, 0);
    EXPECT_FALSE(pkg.IsOpen());
    // A second Close must be harmless, because the destructor also runs after an explicit Close.
    EXPECT_NO_THROW(pkg.Close());
  }
  EXPECT_EQ(ReadAll(pak_utf8_), expected);
  {
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
  }
  EXPECT_EQ(ReadAll(pak_utf8_), expected);
}

// The layout a comic package has: header, raw thumbnail, data, count 2 written at the end.
TEST_F(PackageTest, ImageAndDataEntriesWithTheCountWrittenByCloseOrDestructor) {
  const TestImage thumb(5, 3, KV_FORMAT_BGRA32);
  const std::string dat = "binary block \0 with NUL";
  const std::string expected = Bytes()
                                   .Tag("pak").U32(2)
                                   .Entry("thm", 2, thumb.Entry())
                                   .Entry("dat", 2, dat)
                                   .str();
  // Checks the expected bytes by arithmetic before they are used: 8 for the package header, 88 for
  // the thumbnail entry (16 header, 12 image head, 60 pixels), then 16 plus the data.
  ASSERT_EQ(expected.size(), 8u + (16 + 12 + 5 * 4 * 3) + (16 + dat.size()));
  for (const bool explicit_close : {true, false}) {
    {
      CJXIEFileModule pkg;
      ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
      ASSERT_EQ(pkg.WriteImageEntry("thm", &thumb.image, 2), 1);
      ASSERT_EQ(pkg.WriteEntry("dat", static_cast<std::uint32_t>(dat.size()), dat.data(), 2), 1);
      EXPECT_EQ(pkg.m_Header.Count, 2);
      // The count in memory is already 2 here while bytes 4 to 7 of the file are still zero, so a
      // package that is never finished claims no entries.
      EXPECT_EQ(ReadAll(pak_utf8_).substr(4, 4), std::string(4, '\0'));  // count comes last
      if (explicit_close) pkg.Close();
    }
    EXPECT_EQ(ReadAll(pak_utf8_), expected) << "explicit close " << explicit_close;
  }
}

TEST_F(PackageTest, RawImageEntriesOfEveryStorageArePacked) {
  struct Case {
    const char* what;
    std::int32_t w, h;
    std::uint32_t format;
    bool align;
    std::int16_t storage;
  } cases[] = {
      {"BGR24, padded rows", 3, 4, KV_FORMAT_BGR24, true, KV_STORAGE_HEAP},
      {"GRAY8, one padded row", 5, 1, KV_FORMAT_GRAY8, true, KV_STORAGE_HEAP},
      {"memory-mapped BGRA", 4, 4, KV_FORMAT_BGRA32, false, KV_STORAGE_MMF},
      {"RGBF", 2, 2, KV_FORMAT_RGBF, false, KV_STORAGE_HEAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestImage img(c.w, c.h, c.format, c.align, c.storage);
    // WriteImageEntry also returns 1 for an image without pixels, so its result alone would not
    // show that this storage kind had any.
    ASSERT_TRUE(KVImageHasPixels(&img.image));
    {
      CJXIEFileModule pkg;
      ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
      ASSERT_EQ(pkg.WriteImageEntry("thm", &img.image, 7), 1);
    }
    EXPECT_EQ(ReadAll(pak_utf8_), Bytes().Tag("pak").U32(1).Entry("thm", 7, img.Entry()).str());
  }
}

TEST_F(PackageTest, ImageEntryValueLimitAndImagesWithoutPixels) {
  const TestImage img(2, 2, KV_FORMAT_GRAY8);
  _KVImage empty{};
  struct Case {
    const _KVImage* image;
    std::uint32_t value;
    // The result and the written entry are separate facts: an absent or empty image gives 1 yet
    // adds no entry, while a value over the limit gives 0 and adds none either.
    int result;
    bool written;
  } cases[] = {
      {&img.image, 65536, 0, false},
      {&img.image, 65535, 1, true},
      {&img.image, 0x80000000u, 1, true},  // the limit is a signed comparison
      {nullptr, 1, 1, false},
      {&empty, 1, 1, false},
      {&img.image, 70000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      CJXIEFileModule pkg;
      ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
      // The highest ordinary value accepted is 65535. 0x80000000 passes because as a signed number
      // it is -2147483648, which lies below the limit.
      EXPECT_EQ(pkg.WriteImageEntry("thm", c.image, c.value), c.result);
    }
    const std::string expected =
        c.written ? Bytes().Tag("pak").U32(1).Entry("thm", c.value, img.Entry()).str()
                  : Bytes().Tag("pak").U32(0).str();
    EXPECT_EQ(ReadAll(pak_utf8_), expected);
  }
}

// A record whose dimensions do not make a 32-bit payload size is refused, not written
// with a size that disagrees with its bytes.
TEST_F(PackageTest, ImageEntryRefusesSizesThatDoNotFit) {
  TestImage img(2, 2, KV_FORMAT_GRAY8);
  const _KVImage real = img.image;
  struct Dims {
    // The last two rows both make 2^32 pixel bytes (65536 * 65536 * 1 and 65536 * 16384 * 4),
    // which 32-bit arithmetic would wrap to 0. The first two give a negative product.
    std::int32_t w, h, bpp;
  } rows[] = {{-1, 2, 1}, {2, -2, 1}, {65536, 65536, 1}, {65536, 16384, 4}};
  for (const Dims& d : rows) {
    // Only the descriptor changes; the buffer still holds a 2 by 2 image. The refusal therefore
    // has to come before any row is read.
    img.image.width = d.w;
    img.image.height = d.h;
    img.image.bytesPerPixel = d.bpp;
    {
      CJXIEFileModule pkg;
      ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
      EXPECT_EQ(pkg.WriteImageEntry("thm", &img.image, 1), 0) << d.w << "x" << d.h;
    }
    EXPECT_EQ(ReadAll(pak_utf8_), Bytes().Tag("pak").U32(0).str());
  }
  // The true dimensions go back before the TestImage destructor hands the descriptor to
  // KVImageFree.
  img.image = real;
}

TEST_F(PackageTest, TagsAndHeaderOnlyEntries) {
  {
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "ab"), 1);  // padded, nothing read past the NUL
    // The tag is cut to its first four characters, "tool". With null data the size 99 is still
    // recorded, but no payload follows.
    EXPECT_EQ(pkg.WriteEntry("toolong", 99, nullptr, 3), 1);
    // A null tag is written as four zero bytes, and the entry still counts.
    EXPECT_EQ(pkg.WriteEntry(nullptr, 5, nullptr, 4), 1);
    // Size 0 writes no payload even though a data pointer is given.
    EXPECT_EQ(pkg.WriteEntry("d", 0, "ignored", 5), 1);
  }
  const std::string expected = Bytes()
                                   .Raw(std::string("ab\0\0", 4)).U32(3)
                                   .Raw("tool").U32(3).U32(99).U32(0)
                                   .Raw(std::string(4, '\0')).U32(4).U32(5).U32(0)
                                   .Raw(std::string("d\0\0\0", 4)).U32(5).U32(0).U32(0)
                                   .str();
  EXPECT_EQ(ReadAll(pak_utf8_), expected);
}

TEST_F(PackageTest, ReaderWalksEntriesSkippingAndReading) {
  WriteAll(pak_utf8_, Bytes()
                          .Tag("PAK").U32(3)
                          .Entry("thm", 2, "0123456789")
                          .Entry("xyz", 9, "")
                          .Entry("dat", 2, "payload")
                          .str());
  CJXIEFileModule pkg;
  ASSERT_EQ(pkg.OpenPackage(pak_.c_str()), 1);
  EXPECT_EQ(pkg.m_bOpen, 1);
  EXPECT_EQ(pkg.m_bWrite, 0);
  EXPECT_EQ(strcasecmp(pkg.GetTag(), "pak"), 0);
  EXPECT_EQ(pkg.m_Header.Count, 3);
  IEEntryHeader h{};
  std::vector<std::string> tags;
  std::string payload;
  // The loop ends when no further header can be read, not by the package's count. After each
  // header the reader stands at the payload, so the body must read or skip exactly h.Size bytes;
  // otherwise payload bytes would be taken for the next header.
  while (pkg.ReadEntryHeader(&h)) {
    tags.emplace_back(h.Tag);
    EXPECT_EQ(h.Reserved, 0u);
    if (std::strcmp(h.Tag, "dat") == 0) {
      payload.resize(h.Size);
      EXPECT_EQ(pkg.Read(payload.data(), h.Size), h.Size);
    } else {
      pkg.Seek(h.Size, CFile::current);
    }
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"thm", "xyz", "dat"}));
  EXPECT_EQ(payload, "payload");
  EXPECT_EQ(pkg.ReadEntryHeader(nullptr), 0);
  pkg.Close();  // reading packages are closed without a write
  EXPECT_EQ(ReadAll(pak_utf8_).substr(0, 8), Bytes().Tag("PAK").U32(3).str());
}

// Short files: a header of fewer than 8 bytes still opens; an entry header cut short
// by the end of the file is no entry.
TEST_F(PackageTest, ShortFilesAndCutEntryHeaders) {
  struct Case {
    std::string bytes;
    std::string tag;
    // Bytes the file lacks count as zero: in the last case only the count's low byte 05 is
    // present, which gives 5.
    std::int32_t count;
  } cases[] = {
      {"", "", 0},
      {"pa", "pa", 0},
      {std::string("pak\0\x05", 5), "pak", 5},
  };
  for (const Case& c : cases) {
    WriteAll(pak_utf8_, c.bytes);
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.OpenPackage(pak_.c_str()), 1);
    EXPECT_EQ(std::string(pkg.GetTag()), c.tag);
    EXPECT_EQ(pkg.m_Header.Count, c.count);
    IEEntryHeader h{};
    EXPECT_EQ(pkg.ReadEntryHeader(&h), 0);
  }

  const std::string whole = Bytes().Tag("pak").U32(2).Entry("thm", 2, "ab").str();
  const std::string next = Bytes().Entry("dat", 2, "").str();
  // The second header has an empty payload, so each cut falls inside the header itself, from one
  // byte up to one byte short of the whole.
  for (std::size_t cut = 1; cut < sizeof(IEEntryHeader); ++cut) {
    WriteAll(pak_utf8_, whole + next.substr(0, cut));
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.OpenPackage(pak_.c_str()), 1);
    IEEntryHeader h{};
    ASSERT_EQ(pkg.ReadEntryHeader(&h), 1);
    pkg.Seek(h.Size, CFile::current);
    EXPECT_EQ(pkg.ReadEntryHeader(&h), 0) << "cut after " << cut;
    // The caller's struct is filled only from a complete header, so it still describes the first
    // entry.
    EXPECT_STREQ(h.Tag, "thm");  // left as it was
    EXPECT_EQ(h.Size, 2u);
  }
  CJXIEFileModule missing;
  EXPECT_EQ(missing.OpenPackage(WPath("none.pak").c_str()), 0);
  EXPECT_EQ(missing.m_bOpen, 0);
}

TEST_F(PackageTest, WriteFailuresAreResultsAndKeepTheCount) {
  CJXIEFileModule nowhere;
  EXPECT_EQ(nowhere.CreatePackage(WPath("no/folder.pak").c_str(), "pak"), 0);

  // The package header needs 8 bytes, so a budget of 3 stops it partway.
  Faults().write_budget = 3;  // the header cannot be written: the file is closed
  CJXIEFileModule cut;
  EXPECT_EQ(cut.CreatePackage(pak_.c_str(), "pak"), 0);
  EXPECT_FALSE(cut.IsOpen());
  EXPECT_EQ(cut.m_bOpen, 0);
  Faults() = FileFaults{};

  const TestImage img(4, 4, KV_FORMAT_BGRA32);
  {
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
    EXPECT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 0);  // already open
    ASSERT_EQ(pkg.WriteEntry("dat", 3, "abc", 1), 1);
    Faults().write_budget = 10;  // the next entry's payload fails
    EXPECT_EQ(pkg.WriteEntry("dat", 3, "def", 1), 0);
    EXPECT_EQ(pkg.m_Header.Count, 1);  // not counted
    // 32 bytes are allowed out of the 92 this entry needs (16 + 12 + 64). Unlike WriteEntry,
    // WriteImageEntry raises the count before the pixels are written, so a failure there leaves it
    // raised.
    Faults().write_budget = 16 + 12 + 4;  // header and head of the image fit, pixels do not
    EXPECT_EQ(pkg.WriteImageEntry("thm", &img.image, 2), 0);
    EXPECT_EQ(pkg.m_Header.Count, 2);  // already counted: the package is incomplete
    Faults() = FileFaults{};
  }
  const std::string file = ReadAll(pak_utf8_);
  // The faults were lifted before the scope ended, so the destructor could still write the count,
  // and it includes the broken image entry.
  EXPECT_EQ(file.substr(0, 8), Bytes().Tag("pak").U32(2).str());
}

TEST_F(PackageTest, CloseThrowsWhenThePackageCannotBeFinishedAndTheDestructorDoesNot) {
  CJXIEFileModule pkg;
  ASSERT_EQ(pkg.CreatePackage(pak_.c_str(), "pak"), 1);
  ASSERT_EQ(pkg.WriteEntry("dat", 1, "x", 1), 1);
  // The entry is already in the file, so what fails now is the writing of the final count in
  // Close.
  Faults().write_budget = 0;
  Faults().write_errno = EIO;
  try {
    pkg.Close();
    ADD_FAILURE() << "an unfinished package was reported as closed";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
    EXPECT_EQ(e.m_strFileName, pak_);
  }
  // The exception does not leave the package half open: the file is closed and the flag cleared
  // all the same.
  EXPECT_EQ(pkg.m_bOpen, 0);
  EXPECT_FALSE(pkg.IsOpen());

  Faults() = FileFaults{};
  // A destructor is noexcept by default, so an exception escaping from it would end the program.
  // The fault is set after creation so that it strikes when the scope closes the file.
  EXPECT_NO_THROW({
    CJXIEFileModule scoped;
    ASSERT_EQ(scoped.CreatePackage(pak_.c_str(), "pak"), 1);
    Faults().close_errno = EIO;
  });
}

// Through an atomic save the package appears complete or not at all.
TEST_F(PackageTest, AtomicSaveOfAPackage) {
  const std::string earlier = Bytes().Tag("pak").U32(1).Entry("dat", 2, "old").str();
  WriteAll(pak_utf8_, earlier);
  struct Case {
    std::int64_t budget;  // bytes the disk takes, -1 for all
    bool saved;
  } cases[] = {{-1, true}, {16 + 1, false}, {16 + 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    WriteAll(pak_utf8_, earlier);
    // Declared before the package, so it is destroyed after it, once the file is closed.
    platform::CAtomicSave save(pak_.c_str());
    CJXIEFileModule pkg;
    ASSERT_EQ(pkg.CreatePackage(save, "pak"), 1);
    // Set after CreatePackage, so the first 8 header bytes are not charged. The entry takes 16 + 3
    // = 19 bytes: a budget of 17 fails in its payload, while 19 lets it through and leaves nothing
    // for the count that Commit needs.
    Faults().write_budget = c.budget;  // the last case fails only at the final header
    // The short circuit skips Commit when the entry failed, so an incomplete package is never put
    // in place.
    const bool ok = pkg.WriteEntry("dat", 3, "new", 2) == 1 && save.Commit(pkg);
    Faults() = FileFaults{};
    EXPECT_EQ(ok, c.saved);
    // Closing after a failed save must not publish the package; the check below still finds the
    // earlier bytes.
    pkg.Close();
    EXPECT_FALSE(pkg.IsOpen());
    EXPECT_EQ(ReadAll(pak_utf8_),
              c.saved ? Bytes().Tag("pak").U32(1).Entry("dat", 2, "new").str() : earlier);
  }
  // By now each save object is gone, and no temporary file may remain beside the target after
  // success or failure.
  EXPECT_EQ(Listing(), std::vector<std::string>{"t.pak"});
}

}  // namespace
}  // namespace raruz::test
