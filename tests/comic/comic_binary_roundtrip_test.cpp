// Templates through SaveToBinary and back through LoadFromBinary: what the file form
// keeps, what it rounds, and how the images reach the caller's records.
#include <gtest/gtest.h>

#include "comic_binary_fixtures.h"
#include "mmf/scratch_dir.h"

// Memory-mapped images live in backing files of a scratch TMPDIR, never the user's.
RARUZ_TEST_PROCESS_TMPDIR()

namespace {

using namespace comic_binary_test;

// Saves `rec` with a 1 x 1 stamp and loads the block into a fresh record.
_JXDOMemComicTemplateExTbU ThroughBlock(_JXDOMemComicTemplateExTbU rec, int stamp_id = 0) {
  // The stamp is only there to give Save an image; its pixels are never looked at, because Load
  // below gets null for both images and fills the record alone.
  TestImage stamp;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  const Block block = Save(rec, stamp.get());
  _JXDOMemComicTemplateExTbU out;
  // The fill makes a field that Load forgets to write come back as 0x5A bytes instead of a lucky
  // zero.
  std::memset(&out, 0x5A, sizeof out);
  // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so cannot
  // be used in a function that returns a record.
  EXPECT_EQ(Load(block, &out, nullptr, nullptr, stamp_id), 1);
  return out;
}

struct DurationCase {
  // `stored` is the value in the record before saving, not the number in the file; `read` is what
  // Load gives back.
  std::uint16_t stored, read;
};
class ComicBinaryDuration : public testing::TestWithParam<DurationCase> {};

// A frame is 100 units. The duration is rounded up to whole frames, and n frames come back as (n -
// 1) * 100 + 1, the smallest duration that still rounds up to n. Saving a loaded record again
// therefore does not change its duration.
TEST_P(ComicBinaryDuration, TravelsAsWholeFramesRoundedUp) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  rec.Duration = GetParam().stored;
  EXPECT_EQ(ThroughBlock(rec).Duration, GetParam().read);
}

// 250 rounds up to 3 frames and reads as 201; 100 is exactly 1 frame and reads as 1, while 101
// already needs 2. Zero also reads as 1, so it counts as one frame. 65535 gives 656 frames and
// 65501, which still fits 16 bits.
INSTANTIATE_TEST_SUITE_P(Frames, ComicBinaryDuration,
                         testing::Values(DurationCase{1, 1}, DurationCase{250, 201},
                                         DurationCase{0, 1}, DurationCase{100, 1},
                                         DurationCase{101, 101}, DurationCase{199, 101},
                                         DurationCase{65535, 65501}));

struct TimeCase {
  std::uint16_t stored, read;
};
class ComicBinaryKeyTime : public testing::TestWithParam<TimeCase> {};

// Key times round down, unlike durations, and only the low 8 bits of the frame number survive.
// Times from 25600 up wrap round to the start instead of being clamped.
TEST_P(ComicBinaryKeyTime, KeepsWholeFramesInOneByte) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({1});
  rec.Tracks[0].Keys[0].Time = GetParam().stored;
  EXPECT_EQ(ThroughBlock(rec).Tracks[0].Keys[0].Time, GetParam().read);
}

// 1234 is frame 12 and reads as 1200. 25500 is frame 255, the last that fits. 25799 is frame 257,
// which wraps to 1 and reads as 100; 65535 is frame 655, less 512 is 143, so 14300.
INSTANTIATE_TEST_SUITE_P(Frames, ComicBinaryKeyTime,
                         testing::Values(TimeCase{1234, 1200}, TimeCase{99, 0},
                                         TimeCase{25500, 25500}, TimeCase{25600, 0},
                                         TimeCase{25799, 100}, TimeCase{65535, 14300}));

// What a whole record becomes: everything the chunks carry, with the file form's
// roundings and the reader's own settings.
TEST(ComicBinaryRoundTrip, RecordComesBackAsTheFileFormKeepsIt) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord(u"Caf\u00e9 text");
  // Takes the tracks of a template of the other record type and keeps the rest of the text record.
  // The bytes are copied as they are, so the Tracks arrays of both types must have the same
  // layout.
  rec = [&] {
    _JXDOMemComicTemplateExTbU r = rec;
    const _JXDOMemComicTemplateEx ex = comic_test::MakeTemplate("1234abc", 77, {3, 0, 5, 64});
    std::memcpy(r.Tracks, ex.Tracks, sizeof r.Tracks);
    return r;
  }();
  // The two head parameters differ: this one is expected back as zero, while HeadParam2 keeps its
  // negative value.
  rec.HeadParam1 = 0xDEADBEEF;
  rec.HeadParam2 = -3;
  rec.StampCheckSum = 0x12345678;
  rec.Stamp.StampImageID = 33;
  rec.Stamp.SubImageCount = 6;
  rec.Stamp.GridDim1 = 2;
  rec.Stamp.GridDim2 = 3;
  rec.Stamp.SequenceCount = 2;
  rec.Stamp.Sequences[1].Length = 3;
  rec.Stamp.Sequences[1].Frames[2] = 5;
  rec.HasExtInfo = 1;
  rec.ExtInfo = comic_test::DrivingExtension(10, 512);
  rec.ExtInfo.Speed = 300;
  rec.ExtInfo.OffsetX = -40;
  rec.TextInfo.StyleFlag2 = 7;  // not 1: not set
  TestImage stamp, original;
  MakeImage(stamp, 3, 2, KV_FORMAT_BGR24, 10);
  MakeImage(original, 2, 2, KV_FORMAT_RGBF, 50);
  const Block block = Save(rec, stamp.get(), original.get());

  _JXDOMemComicTemplateExTbU out;
  std::memset(&out, 0x5A, sizeof out);
  TestImage stamp_out, original_out;
  ASSERT_EQ(Load(block, &out, stamp_out.get(), original_out.get(), 0x12345), 1);

  // Starting from the saved record means that each line below names one difference the file form
  // makes; a field not mentioned must survive unchanged.
  _JXDOMemComicTemplateExTbU expected = rec;
  expected.HeadParam1 = 0;
  expected.StampCheckSum = 0;
  expected.Duration = 301;  // 400 is 4 frames
  for (ComicTrack& track : expected.Tracks)
    for (ComicKey& key : track.Keys) {
      // The pointer difference is the key's index in its track. Slots from KeyCount on must come
      // back as zeros, whatever the saved record held there.
      if (&key - track.Keys >= track.KeyCount) std::memset(&key, 0, sizeof key);
      // Integer division drops the part frame. The one-byte wrap is not modelled here, so the key
      // times of this record must stay below 25600.
      key.Time = static_cast<std::uint16_t>(key.Time / 100 * 100);
    }
  expected.Stamp.StampImageID = 0x2345;  // the argument's low 16 bits, not the file's
  // A text style takes the extension's sub-image fields from the stamp as read.
  expected.ExtInfo.StampImageID = 33;
  expected.ExtInfo.SubImageCount = 6;
  expected.ExtInfo.GridDim1 = 2;
  expected.ExtInfo.GridDim2 = 3;
  expected.TextInfo.StyleFlag2 = 0;
  std::memset(expected.TextInfo.Reserved, 0, sizeof expected.TextInfo.Reserved);
  // Comparing whole records by bytes also catches fields this test does not name, including any
  // left at the 0x5A fill.
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
  // Nine UTF-16 units and the terminator make 20 bytes.
  EXPECT_EQ(std::memcmp(out.TextInfo.Text, u"Caf\u00e9 text", 20), 0);
  EXPECT_EQ(out.Tracks[3].KeyCount, 64);

  EXPECT_EQ(stamp_out.rec.width, 3);
  EXPECT_EQ(stamp_out.rec.format, KV_FORMAT_BGR24);
  EXPECT_EQ(RowBytes(stamp_out.rec), RowBytes(stamp.rec));
  EXPECT_EQ(original_out.rec.format, KV_FORMAT_RGBF);
  EXPECT_EQ(RowBytes(original_out.rec), RowBytes(original.rec));
}

TEST(ComicBinaryRoundTrip, NameAlwaysEndsWithNul) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  // Twelve letters without a terminator; the last one gives way to the NUL, so eleven survive.
  std::memcpy(rec.Name, "ABCDEFGHIJKL", 12);
  EXPECT_EQ(std::memcmp(ThroughBlock(rec).Name, "ABCDEFGHIJK\0", 12), 0);
}

// Padding is the image record's business: the block holds packed rows, and a padded
// target (whose buffer may then be larger than the block) gets its own stride.
TEST(ComicBinaryRoundTrip, ImagesFollowTheTargetsRowLayout) {
  struct Shape {
    int w, h;
    std::uint32_t format;
    int packed_stride, padded_stride;
  };
  // The second shape makes padding dominate: 3000 rows of one byte are 3000 bytes packed but 12000
  // at a stride of 4, so a buffer size taken from the block would be far too small.
  for (const Shape shape : {Shape{3, 3, KV_FORMAT_BGR24, 9, 12}, Shape{1, 3000, KV_FORMAT_GRAY8, 1, 4}})
    for (const bool source_padded : {false, true})
      for (const bool target_padded : {false, true}) {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << ", source padded "
                                        << source_padded << ", target padded " << target_padded);
        _JXDOMemComicTemplateExTbU rec = MakeRecord();
        TestImage stamp;
        MakeImage(stamp, shape.w, shape.h, shape.format, 1, source_padded);
        const Block block = Save(rec, stamp.get());
        TestImage out;
        // The choice of row layout belongs to the target and has to be set before Load, which
        // works out the stride from it.
        out.rec.alignRows = target_padded ? 1 : 0;
        _JXDOMemComicTemplateExTbU read;
        ASSERT_EQ(Load(block, &read, out.get()), 1);
        EXPECT_EQ(out.rec.stride, target_padded ? shape.padded_stride : shape.packed_stride);
        EXPECT_EQ(out.rec.alignRows, target_padded ? 1 : 0);
        // Source and target strides can differ here, so the comparison is of pixel bytes row by
        // row, without padding.
        EXPECT_EQ(RowBytes(out.rec), RowBytes(stamp.rec));
      }
}

TEST(ComicBinaryRoundTrip, ImageReplacesWhatTheTargetHeld) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  TestImage stamp;
  MakeImage(stamp, 2, 1, KV_FORMAT_GRAY8, 7);
  const Block block = Save(rec, stamp.get());
  TestImage target;
  // Larger and of another format than the saved stamp, so that any size, stride or pixel left over
  // from it would show.
  MakeImage(target, 5, 5, KV_FORMAT_BGRA32, 99);
  target.rec.dpiX = 72;
  _JXDOMemComicTemplateExTbU read;
  ASSERT_EQ(Load(block, &read, target.get()), 1);
  EXPECT_EQ(target.rec.width, 2);
  EXPECT_EQ(target.rec.height, 1);
  EXPECT_EQ(target.rec.bytesPerPixel, 1);
  EXPECT_EQ(target.rec.stride, 2);
  EXPECT_EQ(target.rec.dpiX, 72);  // the owner's fields stay
  // MakeImage counts its pixel bytes up from the given start value, here 7.
  EXPECT_EQ(RowBytes(target.rec), (Block{7, 8}));
}

TEST(ComicBinaryRoundTrip, MemoryMappedTargetReceivesAMappedImage) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  TestImage stamp;
  MakeImage(stamp, 4, 4, KV_FORMAT_BGRA32, 3);
  TestImage target;
  // Storage is chosen by the target before loading; Load keeps that choice although the stamp was
  // saved from the heap.
  target.rec.storage = KV_STORAGE_MMF;
  const Block block = Save(rec, stamp.get());
  _JXDOMemComicTemplateExTbU read;
  ASSERT_EQ(Load(block, &read, target.get()), 1);
  EXPECT_EQ(target.rec.storage, KV_STORAGE_MMF);
  EXPECT_GT(target.rec.mmfHandle, kMMFHandleFloor);
  // A mapped image is reached through its handle, so the direct pixel pointer stays null.
  EXPECT_EQ(target.rec.pixels, nullptr);
  EXPECT_EQ(RowBytes(target.rec), RowBytes(stamp.rec));
  // And a mapped stamp is written like a heap one.
  EXPECT_EQ(Save(rec, target.get()), block);
}

TEST(ComicBinaryRoundTrip, BorrowedTargetIsFilledOnlyWithItsOwnSize) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  TestImage stamp;
  MakeImage(stamp, 2, 2, KV_FORMAT_GRAY8, 40);
  const Block block = Save(rec, stamp.get());

  std::uint8_t memory[6] = {1, 1, 1, 1, 1, 1};
  TestImage borrowed;
  borrowed.rec.storage = KV_STORAGE_BORROWED;
  borrowed.rec.pixels = memory;
  // A borrowed target must describe its memory in full beforehand, since Load writes into that
  // memory and does not replace it.
  borrowed.rec.width = borrowed.rec.height = 2;
  borrowed.rec.bytesPerPixel = 1;
  borrowed.rec.stride = 2;
  borrowed.rec.format = KV_FORMAT_GRAY8;
  _JXDOMemComicTemplateExTbU read;
  ASSERT_EQ(Load(block, &read, borrowed.get()), 1);
  EXPECT_EQ(borrowed.rec.pixels, memory);
  EXPECT_EQ(RowBytes(borrowed.rec), (Block{40, 41, 42, 43}));

  borrowed.rec.width = 3;  // no longer the block's size: the buffer cannot take it
  borrowed.rec.stride = 3;
  std::memset(&read, 0x5A, sizeof read);
  // A refused image must fail the whole load without touching the record, so its bytes are kept
  // for comparison.
  const _JXDOMemComicTemplateExTbU before = read;
  EXPECT_EQ(Load(block, &read, borrowed.get()), 0);
  EXPECT_EQ(std::memcmp(&read, &before, sizeof read), 0);
  EXPECT_EQ(borrowed.rec.pixels, memory);
  // Still the first pixel from the successful load above.
  EXPECT_EQ(memory[0], 40);
}

TEST(ComicBinaryRoundTrip, NullImagesSkipTheirChunks) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord();
  TestImage stamp, original;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGRA32, 9);
  const Block block = Save(rec, stamp.get(), original.get());
  _JXDOMemComicTemplateExTbU read;
  TestImage original_out;
  // A null stamp must not stop the original image or the text from being read.
  ASSERT_EQ(Load(block, &read, nullptr, original_out.get()), 1);
  EXPECT_EQ(read.TemplateID, 77u);
  EXPECT_EQ(read.HasTextInfo, 1);
  EXPECT_EQ(RowBytes(original_out.rec), RowBytes(original.rec));
  // With both images left out, the record alone still loads.
  ASSERT_EQ(Load(block, &read), 1);
}

}  // namespace
