// What SaveToBinary writes: the chunk layout and its worked sizes, the bytes of every
// payload kind, and the arguments it refuses.
#include <gtest/gtest.h>

#include <string>

#include "comic_binary_fixtures.h"

namespace {

using namespace comic_binary_test;

// Walk stores three letters of each tag, so comparing these lists checks the kind, order and
// number of chunks, but not the fourth tag byte.
std::vector<std::string> Tags(const std::vector<ChunkView>& chunks) {
  std::vector<std::string> tags;
  for (const ChunkView& c : chunks) tags.push_back(c.tag);
  return tags;
}

// The offsets follow from an 8-byte file header and a 16-byte header before each payload: 8 + 16 +
// 32 = 56, 56 + 16 + 60 = 132, 132 + 16 + 2124 = 2272, and 2272 + 16 + 28 = 2316. The track's 60
// bytes are 3 keys of 20, and the picture's 28 are a 12-byte header plus 2 x 2 pixels of 4 bytes.
TEST(ComicBinaryLayout, PlainTemplateIsTheWorked2316ByteBlock) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({3});
  TestImage stamp;
  MakeImage(stamp, 2, 2, KV_FORMAT_BGRA32);
  const Block block = Save(rec, stamp.get());

  ASSERT_EQ(block.size(), 2316u);
  EXPECT_EQ(std::memcmp(block.data(), "cf4\0", 4), 0);
  EXPECT_EQ(Get<std::int32_t>(block, 4), 4);
  const std::vector<ChunkView> chunks = Walk(block);
  ASSERT_EQ(Tags(chunks), (std::vector<std::string>{"tmp", "trk", "sif", "img"}));
  const std::uint32_t sizes[] = {32, 60, 2124, 28};
  const std::size_t at[] = {8, 56, 132, 2272};
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(chunks[i].tag);
    EXPECT_EQ(chunks[i].size, sizes[i]);
    EXPECT_EQ(chunks[i].header_at, at[i]);
    EXPECT_EQ(block[chunks[i].header_at + 3], 0);                         // tag NUL
    EXPECT_EQ(Get<std::uint32_t>(block, chunks[i].header_at + 12), 0u);   // reserved
  }
  EXPECT_EQ(chunks[1].value, 0);
}

TEST(ComicBinaryLayout, ExtensionTracksAndTextStyleAddTheirChunksInOrder) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord();
  rec.Tracks[2] = rec.Tracks[0];
  rec.Tracks[2].KeyCount = 2;
  rec.HasExtInfo = 5;  // any non-zero value
  TestImage stamp, original;
  MakeImage(stamp, 2, 2, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGR24);
  const Block block = Save(rec, stamp.get(), original.get());

  // In order these are txt, tif, tiu and ori. tif is 46 bytes of fixed fields and 1020 of text,
  // tiu is 78 and 2048, and ori is a 12-byte picture header with one 3-byte pixel.
  const std::size_t text_part = (16 + 64) + (16 + 1066) + (16 + 2126) + (16 + 15);
  EXPECT_EQ(block.size(), 2316u + (16 + 40) + (16 + 168) + text_part);
  EXPECT_EQ(Get<std::int32_t>(block, 4), 10);
  const std::vector<ChunkView> chunks = Walk(block);
  EXPECT_EQ(Tags(chunks), (std::vector<std::string>{"tmp", "trk", "trk", "sif", "ext", "img",
                                                    "txt", "tif", "tiu", "ori"}));
  ASSERT_EQ(chunks.size(), 10u);
  // The value of a trk chunk is the index of its track. Tracks 1 and 3 hold no keys and get no
  // chunk, so the second trk chunk names track 2.
  EXPECT_EQ(chunks[1].value, 0);
  EXPECT_EQ(chunks[2].value, 2);
  EXPECT_EQ(chunks[2].size, 40u);
  EXPECT_EQ(chunks[7].size, 1066u);
  // The chunk after "tif" starts 1066 bytes into its payload.
  EXPECT_EQ(chunks[8].header_at, chunks[7].payload_at + 1066);
  EXPECT_EQ(chunks.back().payload_at + chunks.back().size, block.size());
}

// The original picture is stored only beside a text style; here it is passed and ignored, and the
// header's count leaves it out too. A record without keys has no trk chunk either.
TEST(ComicBinaryLayout, OriginalWithoutTextStyleIsNotWritten) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({});
  TestImage stamp, original;
  MakeImage(stamp, 1, 1, KV_FORMAT_GRAY8);
  MakeImage(original, 1, 1, KV_FORMAT_GRAY8);
  const Block block = Save(rec, stamp.get(), original.get());
  EXPECT_EQ(Tags(Walk(block)), (std::vector<std::string>{"tmp", "sif", "img"}));
  EXPECT_EQ(Get<std::int32_t>(block, 4), 3);
}

TEST(ComicBinaryLayout, HeadPayloadCarriesTheRecordWindows) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({1});
  std::memcpy(rec.Name, "ABCDEFGHIJKL", 12);  // no NUL of its own
  rec.TemplateID = 0xA1B2C3D4;
  rec.HeadParam2 = 0x1122;
  rec.Duration = 250;
  rec.HeadParam3 = 0x3344;
  rec.HeadParam4 = 0x5566;
  rec.Tracks[0].Keys[0].Time = 0x7788;
  const _JXDOMemComicTemplateExTbU before = rec;
  TestImage stamp;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  const Block block = Save(rec, stamp.get());

  const std::size_t p = Walk(block)[0].payload_at;
  // The twelfth byte of the name gives way to a NUL, so at most 11 characters survive.
  EXPECT_EQ(std::memcmp(block.data() + p, "ABCDEFGHIJK\0", 12), 0);
  EXPECT_EQ(Get<std::uint32_t>(block, p + 12), 0xA1B2C3D4u);
  EXPECT_EQ(Get<std::uint16_t>(block, p + 16), 0x1122);
  EXPECT_EQ(Get<std::uint16_t>(block, p + 18), 250);
  // The duration 250 is stored again as a count of 3 frames. The reader rebuilds Duration from
  // this count and gets 201, so a round trip does not keep the exact value.
  EXPECT_EQ(Get<std::int32_t>(block, p + 20), 3);
  // The last two fields overlap in the record. The one at 24 holds HeadParam3 and HeadParam4; the
  // one at 28 starts again with HeadParam4 and goes on with the Time of the first key in track 0.
  EXPECT_EQ(Get<std::uint32_t>(block, p + 24), 0x55663344u);
  EXPECT_EQ(Get<std::uint32_t>(block, p + 28), 0x77885566u);
  // The caller's record keeps its name: only the block carries the cut.
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

TEST(ComicBinaryLayout, KeysInFileFormDropTheirHundredthsAndReservedBytes) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({1});
  ComicKey& key = rec.Tracks[0].Keys[0];
  key.Time = 1234;
  for (int i = 0; i < 8; ++i) key.Attr[i] = static_cast<std::uint8_t>(0xA0 + i);
  key.Reserved[0] = key.Reserved[1] = 0xEE;
  key.SizeX = 0x0102;
  key.SizeY = 0x0304;
  key.PosX = -2;
  key.PosY = 0x0708;
  TestImage stamp;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  const Block block = Save(rec, stamp.get());

  const ChunkView trk = Walk(block)[1];
  ASSERT_EQ(trk.size, 20u);
  // Byte 0 is Time / 100, so 1234 becomes 12 and the 34 is lost. Attr fills bytes 1 to 8, and byte
  // 9 is padding. Sizes and positions follow from byte 10 as little-endian 16-bit values: 0x0102
  // as 02 01, and -2 as FE FF.
  const Block expected = {12,   0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0,
                          0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF, 0x08, 0x07, 0,    0};
  EXPECT_EQ(Block(block.begin() + trk.payload_at, block.begin() + trk.payload_at + 20), expected);
}

TEST(ComicBinaryLayout, TrackClaimingMoreThan64KeysWritesItsSixtyFour) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({});
  rec.Tracks[3].KeyCount = 70;
  for (int k = 0; k < 64; ++k) rec.Tracks[3].Keys[k].Time = static_cast<std::uint16_t>(k * 100);
  TestImage stamp;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  const Block block = Save(rec, stamp.get());
  const ChunkView trk = Walk(block)[1];
  EXPECT_EQ(trk.tag, "trk");
  EXPECT_EQ(trk.value, 3);
  // The count of 70 is cut to the 64 keys a track can hold. Key 63 has the time 6300, which
  // becomes 63 in its first byte, at offset 1260.
  ASSERT_EQ(trk.size, 64u * 20);
  EXPECT_EQ(block[trk.payload_at + 63 * 20], 63);
}

TEST(ComicBinaryLayout, TextStyleForms) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord(u"Hi \u00e9");
  TestImage stamp, original;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGR24);
  const Block block = Save(rec, stamp.get(), original.get());
  const std::vector<ChunkView> chunks = Walk(block);
  // Without extension data the chunks are tmp, trk, sif, img, txt, tif, tiu and ori, which puts
  // the three text forms at indexes 4 to 6.
  ASSERT_EQ(chunks.size(), 8u);

  const std::size_t txt = chunks[4].payload_at;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Get<std::int16_t>(block, txt + 2 * i), 100 + i);
  EXPECT_EQ(Get<std::int16_t>(block, txt + 12), 8);
  EXPECT_EQ(Get<std::int16_t>(block, txt + 14), 9);
  // The colour text is padded with zeros to 48 bytes. It has no place for the fourth component,
  // 40, which the tif and tiu forms carry.
  Block colour(48, 0);
  std::memcpy(colour.data(), "RGB(10, 20, 30)", 15);
  EXPECT_EQ(Block(block.begin() + txt + 16, block.begin() + txt + 64), colour);

  // "tif": narrow text in the host code page (UTF-8 under the C locale).
  const std::size_t tif = chunks[5].payload_at;
  EXPECT_EQ(std::memcmp(block.data() + tif, "Arial\0", 6), 0);
  EXPECT_EQ(Get<std::uint32_t>(block, tif + 32), 0x281E140Au);
  // TextParam8 is written twice, at 36 and at 40, with TextParam7 between them; the reader takes
  // it from 40.
  EXPECT_EQ(Get<std::int16_t>(block, tif + 36), 8);
  EXPECT_EQ(Get<std::int16_t>(block, tif + 38), 7);
  EXPECT_EQ(Get<std::int16_t>(block, tif + 40), 8);
  // StyleFlag1 is bit 0 and StyleFlag3 is bit 2, hence 1 + 4 = 5. Offset 42 is not a multiple of
  // four, so the field is read by a byte copy, as Get does.
  EXPECT_EQ(Get<std::int32_t>(block, tif + 42), 5);
  EXPECT_EQ(std::memcmp(block.data() + tif + 46, "Hi \xC3\xA9\0", 6), 0);

  const std::size_t tiu = chunks[6].payload_at;
  // tiu keeps the field order of tif, but its font name takes 64 bytes instead of 32, so the later
  // fields lie 32 bytes further on. The compared lengths include the terminating NUL unit.
  EXPECT_EQ(std::memcmp(block.data() + tiu, u"Arial", 12), 0);
  EXPECT_EQ(Get<std::uint32_t>(block, tiu + 64), 0x281E140Au);
  EXPECT_EQ(Get<std::int16_t>(block, tiu + 68), 8);
  EXPECT_EQ(Get<std::int16_t>(block, tiu + 70), 7);
  EXPECT_EQ(Get<std::int16_t>(block, tiu + 72), 8);
  EXPECT_EQ(Get<std::int32_t>(block, tiu + 74), 5);
  EXPECT_EQ(std::memcmp(block.data() + tiu + 78, u"Hi \u00e9", 10), 0);
}

TEST(ComicBinaryLayout, NarrowTextKeepsOnlyItsFirst1020Bytes) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord(std::u16string(1023, u'x'));
  TestImage stamp, original;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGR24);
  const Block block = Save(rec, stamp.get(), original.get());
  const std::vector<ChunkView> chunks = Walk(block);
  // The narrow text runs to the chunk's end, 46 + 1020 = 1066, without a NUL, so the tag of the
  // next chunk must follow its last character directly.
  const std::size_t text = chunks[5].payload_at + 46;
  EXPECT_EQ(std::string(block.begin() + text, block.begin() + text + 1020), std::string(1020, 'x'));
  EXPECT_EQ(std::memcmp(block.data() + chunks[6].header_at, "tiu", 4), 0);
}

TEST(ComicBinaryLayout, ImagePayloadIsHeaderAndPackedRows) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({});
  struct Case {
    int w, h;
    std::uint32_t format;
    bool align;
  };
  // The 3 x 2 BGR24 case asks for aligned rows in memory, yet its payload is 12 + 2 x 9 = 30
  // bytes. The picture of width 0 still counts as present and gives just the 12-byte header.
  for (const Case c : {Case{2, 2, KV_FORMAT_BGRA32, false}, Case{3, 2, KV_FORMAT_BGR24, true},
                       Case{2, 3, KV_FORMAT_RGBF, false}, Case{0, 2, KV_FORMAT_GRAY8, false}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
    TestImage stamp;
    MakeImage(stamp, c.w, c.h, c.format, 1, c.align);
    const Block block = Save(rec, stamp.get());
    // Without a text style img is the last chunk, so its pixels can be compared up to the end of
    // the block.
    const ChunkView img = Walk(block).back();
    EXPECT_EQ(img.tag, "img");
    const Block rows = RowBytes(stamp.rec);
    ASSERT_EQ(img.size, 12 + rows.size());
    EXPECT_EQ(Get<std::int32_t>(block, img.payload_at), c.w);
    EXPECT_EQ(Get<std::int32_t>(block, img.payload_at + 4), c.h);
    EXPECT_EQ(Get<std::uint32_t>(block, img.payload_at + 8), c.format);
    EXPECT_EQ(Block(block.begin() + img.payload_at + 12, block.end()), rows);
  }
}

TEST(ComicBinaryLayout, MissingArgumentsGiveZeroAndWriteNothing) {
  TestImage stamp, original, empty;
  MakeImage(stamp, 1, 1, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGRA32);
  _JXDOMemComicTemplateExTbU plain = MakeRecord();
  _JXDOMemComicTemplateExTbU text = MakeTextRecord();
  struct Case {
    const char* what;
    _JXDOMemComicTemplateExTbU* rec;
    _KVImage* stamp;
    _KVImage* original;
  };
  // The original matters only together with a text style. The first three cases fail on the record
  // or the stamp although a usable original is passed.
  const Case cases[] = {
      {"no record", nullptr, stamp.get(), original.get()},
      {"no stamp", &plain, nullptr, original.get()},
      {"stamp without pixels", &plain, empty.get(), original.get()},
      {"text style without original", &text, stamp.get(), nullptr},
      {"text style with an original without pixels", &text, stamp.get(), empty.get()},
  };
  CJXDOMemComic store(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length query and the real write must refuse alike, since a caller sizes its buffer from
    // the query. The 0xCD fill would reveal even a partial write.
    EXPECT_EQ(ComicBinaryAccess::Save(store, nullptr, c.rec, c.stamp, c.original), 0u);
    Block buf(4096, 0xCD);
    EXPECT_EQ(ComicBinaryAccess::Save(store, buf.data(), c.rec, c.stamp, c.original), 0u);
    EXPECT_EQ(buf, Block(4096, 0xCD));
  }
}

}  // namespace
