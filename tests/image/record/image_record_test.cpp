// The image record over heap and borrowed storage: the buffer-size rule, create with
// its reuse and failure paths, free, and copies between aligned and packed rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/record/kv_image.h"

namespace {

// Pins down what KVImageCreate, KVImageCopy and KVImageFree do to a record's fields and bytes,
// with KVImageBufferSize as the yardstick for strides and sizes. ImageRecord starts zeroed and
// frees its buffer on scope exit, while Borrow builds a record over a vector that the test keeps.
// Tests usually fill a buffer with a known pattern, make one call, and then compare bytes,
// pointers or the whole struct. Fields such as alignRows are inputs and must be set before the
// call that reads them.
struct ImageRecord : _KVImage {
  ImageRecord() : _KVImage{} {}
  ~ImageRecord() { KVImageFree(this); }
  ImageRecord(const ImageRecord&) = delete;
  ImageRecord& operator=(const ImageRecord&) = delete;
};

// The first `count` bytes of the image's buffer.
std::vector<std::uint8_t> Bytes(const _KVImage& image, std::int32_t count) {
  // The count is trusted, so callers pass a size that the buffer is known to have. The result is a
  // copy and stays valid after the image is cleared or freed.
  const KVImagePixels px(image);
  return {px.data(), px.data() + count};
}

// The first zero in this pattern comes at byte 73 (73 x 7 + 1 = 512), so in a shorter buffer a
// cleared byte cannot be mistaken for an untouched one.
void FillPattern(const _KVImage& image, std::int32_t count) {
  const KVImagePixels px(image);
  for (std::int32_t i = 0; i < count; ++i) px.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
}

// A record over memory that the test owns.
_KVImage Borrow(std::vector<std::uint8_t>& memory, std::int32_t w, std::int32_t h,
                std::uint32_t format) {
  // The record points into the vector, which must outlive it and must not be resized meanwhile.
  // Rows are packed, and format has to be a valid index into the bytes-per-pixel table.
  _KVImage image{};
  image.width = w;
  image.height = h;
  image.format = format;
  image.bytesPerPixel = kKVBytesPerPixel[format];
  image.stride = w * kKVBytesPerPixel[format];
  image.storage = KV_STORAGE_BORROWED;
  image.pixels = memory.data();
  return image;
}

// Comparing names instead of numbers makes a failure print the result codes in readable form.
#define EXPECT_KV(expected, call) EXPECT_STREQ(KVResultName(expected), KVResultName(call))

// ---- The buffer-size rule --------------------------------------------------------

struct SizeCase {
  std::int32_t width, height;
  std::uint32_t format;
  bool align;
  std::int32_t stride, size;  // expected
};

class BufferSize : public testing::TestWithParam<SizeCase> {};

TEST_P(BufferSize, RuleAndCreateAgree) {
  const SizeCase& c = GetParam();
  // The value -7 is no possible result, so it shows whether the outputs were written.
  std::int32_t stride = -7, size = -7;
  ASSERT_TRUE(KVImageBufferSize(c.width, c.height, c.format, c.align, &stride, &size));
  EXPECT_EQ(c.stride, stride);
  EXPECT_EQ(c.size, size);

  ImageRecord image;
  // Create takes the row layout from the record, not from an argument, so this has to come first.
  image.alignRows = c.align ? 1 : 0;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, c.width, c.height, c.format, &KVColorZero));
  EXPECT_EQ(c.stride, image.stride);
  EXPECT_EQ(kKVBytesPerPixel[c.format], image.bytesPerPixel);
  EXPECT_EQ(c.format, image.format);
  // Every byte of the buffer, spare bytes included, is there and zero (the sanitizer
  // build catches a buffer shorter than the rule).
  EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::size_t>(c.size), 0), Bytes(image, c.size));
}

// The size is stride x height plus 4 minus the bytes per pixel as spare bytes, with none for
// pixels of 4 or 12 bytes. For 3 x 2 in format 5 with alignment, the stride goes from 3 to 4, the
// rows take 8 bytes and 3 spare ones make 11.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, BufferSize,
    testing::Values(
        SizeCase{3, 2, 0, false, 12, 24}, SizeCase{3, 2, 0, true, 12, 24},
        SizeCase{3, 2, 1, false, 9, 19}, SizeCase{3, 2, 1, true, 12, 25},
        SizeCase{3, 2, 2, false, 6, 14}, SizeCase{3, 2, 2, true, 8, 18},
        SizeCase{3, 2, 3, false, 6, 14}, SizeCase{3, 2, 4, true, 8, 18},
        SizeCase{3, 2, 5, false, 3, 9}, SizeCase{3, 2, 5, true, 4, 11},
        SizeCase{3, 2, 6, false, 36, 72}, SizeCase{3, 2, 6, true, 36, 72},
        SizeCase{1, 1, 6, false, 12, 12}, SizeCase{1, 1, 5, false, 1, 4},
        SizeCase{1, 1, 5, true, 4, 7},
        // Zero-sized images of the small formats own only their spare bytes.
        SizeCase{0, 5, 1, false, 0, 1}, SizeCase{4, 0, 5, true, 4, 3}));

TEST(BufferSizeLimits, SizesBeyondA32BitCountAreRefused) {
  // The limit is INT32_MAX, 2147483647. In the second case 715827882 x 3 = 2147483646 still fits,
  // but rounding up to a multiple of 4 gives 2147483648. In the fourth, 46341 x 46341 = 2147488281
  // is too large even before the spare bytes.
  struct {
    std::int32_t width, height;
    std::uint32_t format;
    bool align;
  } const cases[] = {
      {INT32_MAX, 1, 0, false},         // stride overflows
      {715827882, 1, 1, true},          // rounding the stride up overflows
      {50000, 50000, 0, false},         // buffer overflows
      {46341, 46341, 5, false},         // height x stride just past the limit
      {178956971, 1, 6, false},         // 12-byte pixels
      {1, 1, 7, false},                 // no such format
  };
  for (const auto& c : cases) {
    std::int32_t stride = -7, size = -7;
    EXPECT_FALSE(KVImageBufferSize(c.width, c.height, c.format, c.align, &stride, &size))
        << c.width << " x " << c.height << " format " << c.format;
    // A refusal leaves both outputs as the caller had them.
    EXPECT_EQ(-7, stride);
    EXPECT_EQ(-7, size);
  }
  // The largest size that still fits is accepted.
  std::int32_t stride = 0, size = 0;
  // The row takes INT32_MAX - 3 bytes and the 3 spare bytes of format 5 bring the total exactly to
  // the limit. Alignment is off, as rounding would add to the row.
  EXPECT_TRUE(KVImageBufferSize(INT32_MAX - 3, 1, 5, false, &stride, &size));
  EXPECT_EQ(INT32_MAX, size);
}

// ---- Create ----------------------------------------------------------------------

TEST(ImageCreate, RejectedSizesAndFormats) {
  // With width 0, formats 0 and 6 need no bytes and are refused, while format 1 still has its
  // spare byte and succeeds. For 1 x -1 in format 5 the plain sum would be -1 + 3 = 2, so a
  // positive total is not enough to accept a negative height.
  struct {
    std::int32_t width, height;
    std::uint32_t format;
    KVResult expected;
  } const cases[] = {
      {0, 4, 0, KV_E_INVALIDARG}, {0, 4, 6, KV_E_INVALIDARG}, {0, 4, 1, KV_OK},
      {1, -1, 0, KV_E_INVALIDARG}, {1, -1, 1, KV_E_INVALIDARG}, {1, -1, 2, KV_E_INVALIDARG},
      {1, -1, 3, KV_E_INVALIDARG}, {1, -1, 4, KV_E_INVALIDARG}, {1, -1, 5, KV_E_INVALIDARG},
      {1, -1, 6, KV_E_INVALIDARG}, {2, 2, 7, KV_E_INVALIDARG},
  };
  for (const auto& c : cases) {
    ImageRecord image;
    EXPECT_KV(c.expected, KVImageCreate(&image, c.width, c.height, c.format, &KVColorZero))
        << c.width << " x " << c.height << " format " << c.format;
    EXPECT_EQ(c.expected == KV_OK, KVImageHasPixels(&image));
  }
}

TEST(ImageCreate, UnknownFormatAndHugeSizesLeaveTheRecordAlone) {
  ImageRecord image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 4, 3, 0, &KVColorZero));
  // A plain struct copy that shares the pixel pointer and owns nothing. Comparing it with memcmp
  // later covers the pointer as well as the size fields.
  const _KVImage before = image;
  EXPECT_KV(KV_E_INVALIDARG, KVImageCreate(&image, 4, 3, 7, &KVColorZero));
  EXPECT_EQ(0, std::memcmp(&before, &image, sizeof image));
  // A header-sized request for gigabytes fails without allocating or changing anything.
  EXPECT_KV(KV_E_INVALIDARG, KVImageCreate(&image, 65536, 65536, 0, &KVColorZero));
  EXPECT_EQ(0, std::memcmp(&before, &image, sizeof image));
}

TEST(ImageCreate, ABufferBelowOneByteKeepsTheOldBufferAndTheNewSize) {
  ImageRecord image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 4, 3, 0, &KVColorZero));
  std::uint8_t* const old = image.pixels;
  // Unlike an unknown format or an overflowing size, this request fails after the new size has
  // been stored. The record then describes 0 x 3 but still holds the old buffer, which its
  // destructor frees.
  EXPECT_KV(KV_E_INVALIDARG, KVImageCreate(&image, 0, 3, 0, &KVColorZero));
  EXPECT_EQ(0, image.width);
  EXPECT_EQ(3, image.height);
  EXPECT_EQ(0, image.stride);
  EXPECT_EQ(old, image.pixels);
}

TEST(ImageCreate, SameSizeAndFormatReusesAndClearsTheBuffer) {
  ImageRecord image;
  image.alignRows = 1;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 3, 2, 1, &KVColorZero));
  std::uint8_t* const old = image.pixels;
  // Dirties all 25 bytes, the spare one included, so the checks below can tell cleared bytes from
  // kept ones.
  FillPattern(image, 25);
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 3, 2, 1, &KVColorZero));
  EXPECT_EQ(old, image.pixels);
  // The rows are cleared; the spare byte after them is left as it was.
  EXPECT_EQ(std::vector<std::uint8_t>(24, 0), Bytes(image, 24));
  // The pattern value at index 24 is 169, so a clear that ran past the rows would be noticed.
  EXPECT_EQ(static_cast<std::uint8_t>(24 * 7 + 1), Bytes(image, 25)[24]);
}

TEST(ImageCreate, ReusingAZeroWidthBufferIsRefused) {
  ImageRecord image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 0, 5, 1, &KVColorZero));
  // The first call allocated the single spare byte. This one meets a matching record whose rows
  // take 0 x 5 = 0 bytes, so there is nothing to clear and the call is refused.
  EXPECT_KV(KV_E_INVALIDARG, KVImageCreate(&image, 0, 5, 1, &KVColorZero));
}

TEST(ImageCreate, AStrideChangedByTheHostIsNotTrustedWithTheClear) {
  ImageRecord image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 5, 4, 0, &KVColorZero));
  image.stride = 1000;  // clearing 4 x 1000 bytes would run far past the 80-byte buffer
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 5, 4, 0, &KVColorZero));
  // The stride is worked out again from the width, 5 x 4 = 20, and the host's value is dropped.
  EXPECT_EQ(20, image.stride);
  EXPECT_EQ(std::vector<std::uint8_t>(80, 0), Bytes(image, 80));
}

TEST(ImageCreate, AMatchingRecordWithoutPixelMemoryGetsABuffer) {
  // The state a failed allocation leaves: the size fields set, no pixels.
  ImageRecord image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 6, 2, 5, &KVColorZero));
  // Heap pixels are released with the array form of delete. The pointer must be nulled next, or
  // the buffer would be freed a second time later.
  delete[] image.pixels;
  image.pixels = nullptr;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 6, 2, 5, &KVColorZero));
  ASSERT_NE(nullptr, image.pixels);
  // Two packed rows of 6 bytes plus 3 spare bytes. A fresh buffer is zero throughout, unlike a
  // reused one, where the spare bytes keep their content.
  EXPECT_EQ(std::vector<std::uint8_t>(15, 0), Bytes(image, 15));
}

TEST(ImageCreate, AnyFillColourGivesZeroBytes) {
  const KVColor red = {1.0f, 0.0f, 0.0f, 1.0f};
  // Red with full alpha would leave non-zero bytes if it were written, and the null pointer shows
  // that a fill colour is not required.
  for (const KVColor* fill : {&red, static_cast<const KVColor*>(nullptr)}) {
    ImageRecord image;
    ASSERT_EQ(KV_OK, KVImageCreate(&image, 2, 2, 0, fill));
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), Bytes(image, 16));
  }
}

// ---- Borrowed storage and free ----------------------------------------------------

TEST(BorrowedStorage, IsClearedInPlaceButNeverReallocatedOrFreed) {
  // Exactly the 24 bytes of a packed 3 x 2 image in format 0, set to a non-zero value so that the
  // clear is visible.
  std::vector<std::uint8_t> memory(3 * 2 * 4, 0xAB);
  _KVImage image = Borrow(memory, 3, 2, 0);

  ASSERT_EQ(KV_OK, KVImageCreate(&image, 3, 2, 0, &KVColorZero));
  EXPECT_EQ(memory.data(), image.pixels);
  EXPECT_EQ(std::vector<std::uint8_t>(24, 0), memory);

  const _KVImage before = image;
  // A width of 4 needs 32 bytes, more than the 24 lent, and a borrowed record may not swap its
  // memory for another buffer. The refusal must leave every field as it was.
  EXPECT_KV(KV_E_INVALIDARG, KVImageCreate(&image, 4, 2, 0, &KVColorZero));
  EXPECT_EQ(0, std::memcmp(&before, &image, sizeof image));

  // Refilled because the create above left zeros, which would hide a free that cleared the memory.
  memory.assign(memory.size(), 0x5C);
  KVImageFree(&image);
  EXPECT_EQ(nullptr, image.pixels);
  EXPECT_EQ(0, image.width);
  EXPECT_EQ(0, image.stride);
  EXPECT_EQ(KV_STORAGE_BORROWED, image.storage);
  EXPECT_EQ(std::vector<std::uint8_t>(24, 0x5C), memory);
}

TEST(ImageFree, EmptiesTheRecordAndKeepsWhatTheOwnerSet) {
  ImageRecord image;
  KVImageFree(&image);  // an empty record
  EXPECT_FALSE(KVImageHasPixels(&image));

  image.alignRows = 1;
  image.dpiX = 72;
  image.dpiY = 96;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 7, 3, 1, &KVColorZero));
  KVImageFree(&image);
  // Everything but the three fields set by the owner must be back to zero. The comparison covers
  // the whole struct, so a field that free forgets to reset fails here.
  _KVImage expected{};
  expected.alignRows = 1;
  expected.dpiX = 72;
  expected.dpiY = 96;
  EXPECT_EQ(0, std::memcmp(&expected, &image, sizeof image));
  KVImageFree(&image);  // twice is harmless
}

// ---- Copy ------------------------------------------------------------------------

// An image whose every byte, padding and spare bytes included, is a known pattern.
void MakePatterned(ImageRecord& image, std::int32_t w, std::int32_t h, std::uint32_t format,
                   bool align) {
  // Must precede the create, and the same flag goes to the size rule below, so that the fill
  // length matches the allocated buffer.
  image.alignRows = align ? 1 : 0;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, w, h, format, &KVColorZero));
  std::int32_t stride = 0, size = 0;
  ASSERT_TRUE(KVImageBufferSize(w, h, format, align, &stride, &size));
  FillPattern(image, size);
}

// Compares pixel bytes row by row and ignores padding, so the two strides may differ. Size and
// format are asserted first because the row length and row count come from `a` and are applied to
// `b` too.
void ExpectSamePixels(const _KVImage& a, const _KVImage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.format, b.format);
  const KVImagePixels pa(a), pb(b);
  const std::size_t row = static_cast<std::size_t>(a.width) * kKVBytesPerPixel[a.format];
  for (std::int32_t y = 0; y < a.height; ++y) {
    EXPECT_EQ(0, std::memcmp(pa.row(a, y), pb.row(b, y), row)) << "row " << y;
  }
}

TEST(ImageCopy, OntoItselfDoesNothing) {
  ImageRecord image;
  MakePatterned(image, 3, 3, 1, false);
  // Three packed rows of 9 bytes plus one spare byte.
  const auto before = Bytes(image, 28);
  EXPECT_KV(KV_NOTHING_DONE, KVImageCopy(&image, &image));
  EXPECT_EQ(before, Bytes(image, 28));
}

struct RowCase {
  std::int32_t width;
  std::uint32_t format;
  bool srcAlign, dstAlign;
};

class CopyRows : public testing::TestWithParam<RowCase> {};

// The source's padding and spare bytes carry the pattern, so copying them along would put non-zero
// bytes where the destination should have zeros. For width 3 in format 1, packed to aligned, each
// row has 9 pixel bytes, bytes 9 to 11 are padding, and byte 48 is the spare one.
TEST_P(CopyRows, PixelsArriveWholeAndTheRestIsZero) {
  const RowCase& c = GetParam();
  ImageRecord src, dst;
  MakePatterned(src, c.width, 4, c.format, c.srcAlign);
  dst.alignRows = c.dstAlign ? 1 : 0;
  ASSERT_EQ(KV_OK, KVImageCopy(&dst, &src));
  ExpectSamePixels(src, dst);

  std::int32_t stride = 0, size = 0;
  ASSERT_TRUE(KVImageBufferSize(c.width, 4, c.format, c.dstAlign, &stride, &size));
  EXPECT_EQ(stride, dst.stride);
  // Between different strides the destination's row padding is zero; its spare bytes
  // are zero in every case.
  const auto bytes = Bytes(dst, size);
  const std::int32_t row = c.width * kKVBytesPerPixel[c.format];
  // With equal strides the padding is not checked, since its content is not promised to be zero.
  if (src.stride != dst.stride) {
    for (std::int32_t y = 0; y < 4; ++y) {
      for (std::int32_t x = row; x < stride; ++x) {
        EXPECT_EQ(0, bytes[static_cast<std::size_t>(y * stride + x)]) << "padding " << y << "," << x;
      }
    }
  }
  for (std::int32_t i = 4 * stride; i < size; ++i) EXPECT_EQ(0, bytes[static_cast<std::size_t>(i)]);
}

// The 4-byte and 12-byte formats have the same stride with and without alignment, so those cases
// show that differing flags alone do no harm. The last case has no pixels at all, just one spare
// byte.
INSTANTIATE_TEST_SUITE_P(
    AlignedAndPacked, CopyRows,
    testing::Values(RowCase{3, 1, true, false},   // stride 12 to 9
                    RowCase{3, 1, false, true},   // stride 9 to 12
                    RowCase{3, 1, true, true}, RowCase{5, 5, false, true},
                    RowCase{5, 2, true, false}, RowCase{3, 0, false, true},
                    RowCase{2, 6, true, false}, RowCase{0, 1, false, false}));

TEST(ImageCopy, ReusesADestinationOfTheSameSize) {
  ImageRecord src, dst;
  MakePatterned(src, 6, 5, 0, false);
  ASSERT_EQ(KV_OK, KVImageCreate(&dst, 6, 5, 0, &KVColorZero));
  // The pointer is noted before the copy, so a reallocation of the same size would be noticed.
  std::uint8_t* const old = dst.pixels;
  ASSERT_EQ(KV_OK, KVImageCopy(&dst, &src));
  EXPECT_EQ(old, dst.pixels);
  ExpectSamePixels(src, dst);
}

TEST(ImageCopy, FromAndIntoBorrowedMemory) {
  std::vector<std::uint8_t> memory(4 * 3 * 3 + 1);
  // This sequence differs from FillPattern's, so the later copy into the borrowed record really
  // changes the bytes.
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i + 3);
  _KVImage borrowed = Borrow(memory, 4, 3, 1);

  ImageRecord heap;
  ASSERT_EQ(KV_OK, KVImageCopy(&heap, &borrowed));
  ExpectSamePixels(borrowed, heap);

  // Into the borrowed record: the same size is copied in place, another size refused.
  ImageRecord other;
  MakePatterned(other, 4, 3, 1, false);
  ASSERT_EQ(KV_OK, KVImageCopy(&borrowed, &other));
  EXPECT_EQ(memory.data(), borrowed.pixels);
  ExpectSamePixels(other, borrowed);
  ImageRecord wider;
  // A 5 x 3 image in this format needs 3 x 15 + 1 = 46 bytes, while the borrowed memory has 37.
  MakePatterned(wider, 5, 3, 1, false);
  EXPECT_KV(KV_E_INVALIDARG, KVImageCopy(&borrowed, &wider));
  EXPECT_EQ(memory.data(), borrowed.pixels);
}

TEST(ImageCopy, RefusesSourcesItCannotReadSafely) {
  ImageRecord empty;
  ImageRecord dst;
  MakePatterned(dst, 2, 2, 0, false);
  // Kept to show that a refused copy leaves the destination's pixels alone.
  const auto before = Bytes(dst, 16);
  EXPECT_KV(KV_E_INVALIDARG, KVImageCopy(&dst, &empty));
  EXPECT_EQ(before, Bytes(dst, 16));

  // A stride shorter than a row would read past the source's last row.
  ImageRecord shrunk;
  MakePatterned(shrunk, 8, 8, 0, false);
  // An 8-pixel row in format 0 takes 32 bytes. The true stride is put back after the check, so the
  // record matches its buffer again before it is freed.
  shrunk.stride = 4;
  EXPECT_KV(KV_E_INVALIDARG, KVImageCopy(&dst, &shrunk));
  shrunk.stride = 32;

  ImageRecord badFormat;
  MakePatterned(badFormat, 2, 2, 0, false);
  // Formats run from 0 to 6, so 9 has no entry in the bytes-per-pixel table and must be refused
  // before it is used as an index.
  badFormat.format = 9;
  EXPECT_KV(KV_E_INVALIDARG, KVImageCopy(&dst, &badFormat));
  badFormat.format = 0;
}

TEST(ResultNames, EveryCodeHasItsName) {
  // The casts are needed because the failure codes have the top bit set and KVResult is signed, so
  // the unsigned constants would be narrowing errors inside braces. The last row checks that a
  // code without a name yields a string too, not null.
  const struct {
    KVResult code;
    const char* name;
  } table[] = {{0, "KV_OK"},
               {1, "KV_NOTHING_DONE"},
               {static_cast<KVResult>(0x80000000u), "KV_E_FAIL"},
               {static_cast<KVResult>(0x80000002u), "KV_E_OUTOFMEMORY"},
               {static_cast<KVResult>(0x80000003u), "KV_E_INVALIDARG"},
               {static_cast<KVResult>(0x80000006u), "KV_E_IO"},
               {static_cast<KVResult>(0x80000007u), "KV_E_NOFILE"},
               {-5, "unknown"}};
  for (const auto& row : table) EXPECT_STREQ(row.name, KVResultName(row.code));
}

}  // namespace
