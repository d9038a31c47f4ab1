// LoadFromBinary on blocks made byte by byte: the file header, each chunk kind, the stamp
// rule, the colour text variants, and corrupt or cut blocks, which must leave the
// caller's record and images as they were.
#include <gtest/gtest.h>

#include <string>

#include "comic_binary_fixtures.h"

namespace {

using namespace comic_binary_test;

// Builds the 32 bytes of a "tmp" chunk: 12 of name, then id, a zero word, the frame count and 8
// zero bytes. A name of 12 characters or more fills its field with no terminator, so ending the
// string is left to the loader.
Block TmpPayload(const char* name, std::uint32_t id, std::int32_t frames) {
  Block out(12, 0);
  std::memcpy(out.data(), name, std::min<std::size_t>(std::strlen(name), 12));
  Put(out, id);
  Put(out, std::uint32_t{0});
  Put(out, frames);
  Put(out, std::uint64_t{0});
  return out;
}

// Builds the 2124 bytes of a "sif" chunk: six 16-bit words, then sequences of 132 bytes each from
// byte 12 on, so (2124 - 12) / 132 = 16 of them fit. The leading 55 is the image id the file
// claims and the 9 lands in StampReserved, which tells a copied stamp from a default one.
Block SifPayload(std::uint16_t sub_images, std::int16_t dim1, std::int16_t dim2,
                 std::uint16_t sequences = 2) {
  Block out(2124, 0);
  const std::int16_t words[] = {55, static_cast<std::int16_t>(sub_images), dim1, dim2,
                                static_cast<std::int16_t>(sequences), 9};
  std::memcpy(out.data(), words, sizeof words);
  out[12] = 4;          // Sequences[0].Length
  out[16] = 3;          // Sequences[0].Frames[0]
  out[12 + 132] = 6;    // Sequences[1].Length
  return out;
}

// A record filled with 0x5A has no zero field by chance. After a good load any field the loader
// did not clear shows up, and after a refused one a memcmp against a second Garbage() proves that
// nothing was written.
_JXDOMemComicTemplateExTbU Garbage() {
  _JXDOMemComicTemplateExTbU rec;
  std::memset(&rec, 0x5A, sizeof rec);
  return rec;
}

TEST(ComicBinaryReader, FileTagIsCf4InAnyCase) {
  struct Case {
    const char* tag;
    int result;
  };
  // Upper and lower case may be mixed, but the tag is four bytes wide with the chunk count behind
  // it at byte 4. "cf4x" differs from a good tag just in the fourth byte, where "cf4" has its
  // zero.
  for (const Case c : {Case{"cf4", 1}, Case{"CF4", 1}, Case{"cF4", 1}, Case{"cf5", 0},
                       Case{"cf4x", 0}, Case{"jxf", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.tag);
    _JXDOMemComicTemplateExTbU rec = Garbage();
    EXPECT_EQ(Load(BlockBuilder().FileTag(c.tag).Build(), &rec), c.result);
  }
}

TEST(ComicBinaryReader, BlockWithoutChunksGivesAClearedRecordWithTheDefaultStamp) {
  // A count of zero or less means no chunks and is still a good block: the result is 1, not a
  // refusal.
  for (const std::int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    _JXDOMemComicTemplateExTbU rec = Garbage();
    ASSERT_EQ(Load(BlockBuilder().Count(count).Build(), &rec, nullptr, nullptr, 7), 1);
    // The expected record is zeroed with memset and compared whole, so bytes no field covers must
    // be cleared by the loader as well. The stamp id is the 7 passed to Load; the rest is one
    // sub-image in a 1 x 1 grid with one sequence of length 1.
    _JXDOMemComicTemplateExTbU expected;
    std::memset(&expected, 0, sizeof expected);
    expected.Stamp.StampImageID = 7;
    expected.Stamp.GridDim1 = expected.Stamp.GridDim2 = 1;
    expected.Stamp.SubImageCount = expected.Stamp.SequenceCount = 1;
    expected.Stamp.Sequences[0].Length = 1;
    EXPECT_EQ(std::memcmp(&rec, &expected, sizeof rec), 0);
  }
}

TEST(ComicBinaryReader, ShortBlocksAndMissingArgumentsAreRefused) {
  const Block block = BlockBuilder().Build();
  _JXDOMemComicTemplateExTbU rec = Garbage();
  // The file header is 8 bytes, tag and count, so lengths 0 to 7 cannot hold it even though the
  // block behind the pointer is whole.
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(Load(block, &rec, nullptr, nullptr, 0, n), 0);
  CJXDOMemComic store(1);
  // The record is required, and below so is the block, while a null for either image is accepted,
  // as the loads that pass no image show.
  EXPECT_EQ(ComicBinaryAccess::Load(store, block.data(), block.size(), 0, nullptr, nullptr,
                                    nullptr), 0);
  EXPECT_EQ(ComicBinaryAccess::Load(store, nullptr, 8, 0, &rec, nullptr, nullptr), 0);
}

TEST(ComicBinaryReader, HeadChunk) {
  _JXDOMemComicTemplateExTbU rec = Garbage();
  Block tmp = TmpPayload("ABCDEFGHIJKL", 0x01020304, 3);
  // Two pieces are laid over the payload: words 0 and 1 at bytes 16..19 and words 4 to 7 at bytes
  // 24..31. Words 2 and 3 are placeholders that are not copied, because bytes 20..23 must keep the
  // frame count of 3. Each word has its own value, so a field read from the wrong offset is
  // noticed.
  const std::int16_t head[] = {-7, 0x1111, 0, 0, 0x2222, 0x3333, 0x4444, 0x5555};
  std::memcpy(tmp.data() + 16, head, 4);
  std::memcpy(tmp.data() + 24, head + 4, 8);
  ASSERT_EQ(Load(BlockBuilder().Chunk("tmp", 0, tmp).Build(), &rec), 1);
  // All 12 name bytes are in use in the file. The last one, 'L', gives way to the terminator.
  EXPECT_EQ(std::memcmp(rec.Name, "ABCDEFGHIJK\0", 12), 0);
  EXPECT_EQ(rec.TemplateID, 0x01020304u);
  EXPECT_EQ(rec.HeadParam1, 0u);
  EXPECT_EQ(rec.HeadParam2, -7);
  EXPECT_EQ(rec.Duration, 201);  // from the frames, not from bytes 18..19
  EXPECT_EQ(rec.HeadParam3, 0x2222);
  EXPECT_EQ(rec.HeadParam4, 0x4444);  // bytes 28..29
  // No track chunk was given, so the tracks must come out zero although the record went in as
  // garbage.
  EXPECT_EQ(rec.Tracks[0].KeyCount, 0);
  EXPECT_EQ(rec.Tracks[0].Keys[0].Time, 0);
}

TEST(ComicBinaryReader, FrameCountsFromAFileWrapIn16Bits) {
  // The duration is (frames - 1) * 100 + 1, kept in 16 bits. 656 frames give 65501, which still
  // fits; 657 give 65601, and 65601 - 65536 = 65. 0 frames give -99, stored as 65437. At both ends
  // of the 32-bit range the product itself passes 32 bits, and just its low 16 bits matter.
  const std::pair<std::int32_t, std::uint16_t> cases[] = {
      {0, 65437}, {-5, 64937}, {656, 65501}, {657, 65}, {INT32_MAX, 65337}, {INT32_MIN, 65437}};
  for (const auto& [frames, duration] : cases) {
    SCOPED_TRACE(frames);
    _JXDOMemComicTemplateExTbU rec;
    ASSERT_EQ(Load(BlockBuilder().Chunk("tmp", 0, TmpPayload("x", 1, frames)).Build(), &rec), 1);
    EXPECT_EQ(rec.Duration, duration);
  }
}

TEST(ComicBinaryReader, TrackChunks) {
  Block keys;
  for (int k = 0; k < 2; ++k) {
    // One key in the file is 20 bytes: the time in frames, 8 attribute bytes, a byte that is
    // passed over, four 16-bit values for size and position, and two more unused bytes. The 0xFF
    // and 0xEE fillers sit in the unused places so that a leak into the record would be seen.
    const std::uint8_t key[20] = {static_cast<std::uint8_t>(5 + k), 1, 2, 3, 4, 5, 6, 7, 8, 0xFF,
                                  0x10, 0x00, 0x20, 0x00, 0xF0, 0xFF, 0x30, 0x00, 0xEE, 0xEE};
    keys.insert(keys.end(), key, key + 20);
  }
  keys.push_back(0x99);  // 41 bytes: two whole keys
  _JXDOMemComicTemplateExTbU rec = Garbage();
  ASSERT_EQ(Load(BlockBuilder().Chunk("trk", 2, keys).Build(), &rec), 1);
  EXPECT_EQ(rec.Tracks[2].KeyCount, 2);
  const ComicKey& key = rec.Tracks[2].Keys[1];
  // The key's time byte is 5 + 1 = 6 and is stored times 100. Unlike the duration of the head, it
  // has no frame subtracted and no 1 added.
  EXPECT_EQ(key.Time, 600);
  EXPECT_EQ(std::memcmp(key.Attr, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);
  // Reserved is cleared, not filled from the spare bytes 0xFF or 0xEE of the key.
  EXPECT_EQ(key.Reserved[0] | key.Reserved[1], 0);
  EXPECT_EQ(key.SizeX, 0x10);
  EXPECT_EQ(key.SizeY, 0x20);
  EXPECT_EQ(key.PosX, -16);
  EXPECT_EQ(key.PosY, 0x30);
  // The chunk's value picks the track, 2 here; the other three are cleared, not left as garbage.
  for (int t : {0, 1, 3}) EXPECT_EQ(rec.Tracks[t].KeyCount, 0);

  // A track has room for 64 keys. A chunk of 1280 bytes fills it exactly, and one more key refuses
  // the whole block instead of being cut off, with the record keeping its earlier contents.
  EXPECT_EQ(Load(BlockBuilder().Chunk("trk", 0, Bytes(64 * 20)).Build(), &rec), 1);
  EXPECT_EQ(rec.Tracks[0].KeyCount, 64);
  const _JXDOMemComicTemplateExTbU before = rec;
  EXPECT_EQ(Load(BlockBuilder().Chunk("trk", 0, Bytes(65 * 20)).Build(), &rec), 0);
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

// Only the header of an unknown chunk, or of a "trk" chunk naming no track, is passed:
// the next header is read where its payload would begin.
TEST(ComicBinaryReader, ChunksReadAsHeadersOnly) {
  // Values 4 and -1 lie on either side of the tracks 0 to 3. "TMP" is here because chunk tags are
  // matched with their case, unlike the file tag.
  for (const auto& [tag, value] : {std::pair{"trk", 4}, std::pair{"trk", -1},
                                   std::pair{"xyz", 0}, std::pair{"TMP", 0}}) {
    SCOPED_TRACE(testing::Message() << tag << " " << value);
    // Dropping the first 8 bytes, the inner block's file header, leaves a bare "tmp" chunk that
    // serves as the payload of the outer one.
    const Block inner = BlockBuilder().Chunk("tmp", 0, TmpPayload("inner", 42, 1)).Build();
    _JXDOMemComicTemplateExTbU rec;
    // The claimed size of 0x7FFFFFFF would run far past the block, so the load succeeds just
    // because the size of such a chunk is not used. The count is 2 because the inner chunk is then
    // met as a chunk in its own right.
    ASSERT_EQ(Load(BlockBuilder()
                       .Raw(tag, value, 0x7FFFFFFF, Block(inner.begin() + 8, inner.end()))
                       .Count(2)
                       .Build(),
                   &rec),
              1);
    EXPECT_EQ(rec.TemplateID, 42u);
  }
}

// A "fil" chunk is stepped over by its size, payload included. The payload is itself a valid head
// with id 9, and the record must take its id from the chunk behind it.
TEST(ComicBinaryReader, FillerChunkIsSkipped) {
  _JXDOMemComicTemplateExTbU rec;
  ASSERT_EQ(Load(BlockBuilder()
                     .Chunk("fil", 0, TmpPayload("hidden", 9, 1))
                     .Chunk("tmp", 0, TmpPayload("seen", 8, 1))
                     .Build(),
                 &rec),
            1);
  EXPECT_EQ(rec.TemplateID, 8u);
}

// A chunk header must be followed by at least one more byte, even for an empty payload.
TEST(ComicBinaryReader, ChunkHeaderAtTheVeryEndIsRefused) {
  _JXDOMemComicTemplateExTbU rec;
  for (const char* tag : {"fil", "xyz", "trk"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Load(BlockBuilder().Chunk(tag, 0, {}).Build(), &rec), 0);
    // The same empty chunk is accepted once another follows. That last chunk carries one payload
    // byte so that its own header does not end the block.
    EXPECT_EQ(Load(BlockBuilder().Chunk(tag, 0, {}).Chunk("fil", 0, {1}).Build(), &rec), 1);
  }
}

struct SifCase {
  const char* what;
  std::uint16_t sub_images;
  std::int16_t dim1, dim2;
  bool valid;
};
class ComicBinarySif : public testing::TestWithParam<SifCase> {};

// The stamp rule compares the sub-image count with the product of the grid in 16 bits and also
// caps it. 2 x 3 = 6 and -2 x -2 = 4 match; 256 x 256 wraps to 0 and matches a count of 0; 4 x 5 =
// 20 matches but is over the cap; 0 x 0 does not match 1.
TEST_P(ComicBinarySif, GridThatHoldsItsSubImagesIsKept) {
  const SifCase& c = GetParam();
  _JXDOMemComicTemplateExTbU rec;
  ASSERT_EQ(Load(BlockBuilder().Chunk("sif", 0, SifPayload(c.sub_images, c.dim1, c.dim2)).Build(),
                 &rec, nullptr, nullptr, 3),
            1);
  const StampInfo& s = rec.Stamp;
  // The id is the index handed to Load, here 3, and not the 55 in the payload, whether the grid is
  // valid or not.
  EXPECT_EQ(s.StampImageID, 3);
  // An invalid stamp is first copied and then has the defaults written over its front, so the
  // second sequence keeps the length 6 it had in the file.
  EXPECT_EQ(s.Sequences[1].Length, 6);  // never part of the defaults
  if (c.valid) {
    EXPECT_EQ(s.SubImageCount, c.sub_images);
    EXPECT_EQ(s.GridDim1, c.dim1);
    EXPECT_EQ(s.GridDim2, c.dim2);
    EXPECT_EQ(s.SequenceCount, 2);
    EXPECT_EQ(s.StampReserved, 9);
    EXPECT_EQ(s.Sequences[0].Length, 4);
    EXPECT_EQ(s.Sequences[0].Frames[0], 3);
  } else {
    EXPECT_EQ(s.SubImageCount, 1);
    EXPECT_EQ(s.GridDim1, 1);
    EXPECT_EQ(s.GridDim2, 1);
    EXPECT_EQ(s.SequenceCount, 1);
    EXPECT_EQ(s.StampReserved, 0);
    EXPECT_EQ(s.Sequences[0].Length, 1);
    EXPECT_EQ(s.Sequences[0].Frames[0], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, ComicBinarySif,
    testing::Values(SifCase{"six in two by three", 6, 2, 3, true},
                    SifCase{"sixteen in four by four", 16, 4, 4, true},
                    SifCase{"twenty is too many", 20, 4, 5, false},
                    SifCase{"grid too small", 4, 2, 3, false},
                    SifCase{"product wraps to zero in 16 bits", 0, 256, 256, true},
                    SifCase{"negative dimensions", 4, -2, -2, true},
                    SifCase{"no grid", 1, 0, 0, false}),
    comic_test::CaseName());

// The defaults stand in only for a block that never held a valid stamp: a later
// chunk that breaks the grid is kept as read, as a lone invalid one is not.
TEST(ComicBinaryReader, AValidStampChunkAnywhereKeepsTheStampAsLastRead) {
  struct Case {
    const char* what;
    std::uint16_t first, second;  // sub-images of each chunk; grids of 2 x 3
    std::uint16_t sub_images;     // what the record holds
  };
  // Every grid here is 2 x 3, so a count of 6 is valid and 20 or 21 is not. With 6 then 20 the
  // record ends up with 20 over a 2 x 3 grid; with 20 then 21 no valid chunk was seen and the
  // single default sub-image takes over.
  for (const Case c : {Case{"valid then invalid", 6, 20, 20}, Case{"invalid then valid", 20, 6, 6},
                       Case{"both invalid", 20, 21, 1}}) {
    SCOPED_TRACE(c.what);
    _JXDOMemComicTemplateExTbU rec;
    ASSERT_EQ(Load(BlockBuilder()
                       .Chunk("sif", 0, SifPayload(c.first, 2, 3))
                       .Chunk("sif", 0, SifPayload(c.second, 2, 3))
                       .Build(),
                   &rec),
              1);
    EXPECT_EQ(rec.Stamp.SubImageCount, c.sub_images);
    EXPECT_EQ(rec.Stamp.GridDim1, c.sub_images == 1 ? 1 : 2);
    EXPECT_EQ(rec.Stamp.SequenceCount, c.sub_images == 1 ? 1 : 2);
  }
}

TEST(ComicBinaryReader, StampTakenAsReadKeepsAnOversizedSequenceCount) {
  _JXDOMemComicTemplateExTbU rec;
  // The stamp rule looks at the grid and the sub-image count, not at the number of sequences. 40
  // is therefore kept, although the payload has room for 16.
  ASSERT_EQ(Load(BlockBuilder().Chunk("sif", 0, SifPayload(6, 2, 3, 40)).Build(), &rec), 1);
  EXPECT_EQ(rec.Stamp.SequenceCount, 40);
}

TEST(ComicBinaryReader, ExtensionChunk) {
  Block ext(168);
  // Each byte holds its own offset, 0 to 167, so the comparison fails if the extension is copied
  // shifted or cut.
  for (std::size_t i = 0; i < ext.size(); ++i) ext[i] = static_cast<std::uint8_t>(i);
  _JXDOMemComicTemplateExTbU rec;
  ASSERT_EQ(Load(BlockBuilder().Chunk("ext", 0, ext).Build(), &rec), 1);
  EXPECT_EQ(rec.HasExtInfo, 1);
  EXPECT_EQ(std::memcmp(&rec.ExtInfo, ext.data(), 168), 0);
}

// A "txt" payload: TextParams 1..6, TextParam8 at 12, then `tail` from byte 14 on.
Block TxtPayload(const std::string& tail, std::size_t size = 64) {
  Block out;
  for (std::int16_t v = 1; v <= 6; ++v) Put(out, v);
  Put(out, std::int16_t{80});
  out.resize(size, 0);
  // The tail is cut to what lies behind byte 14; a shorter one is followed by the zeros from the
  // resize.
  std::memcpy(out.data() + 14, tail.data(), std::min(tail.size(), size - 14));
  return out;
}

TEST(ComicBinaryReader, TextChunkColourVariants) {
  struct Case {
    const char* what;
    std::string tail;  // bytes from 14 on
    std::int16_t param9;
    std::uint8_t r, g, b;
  };
  // Bytes 14..15 are TextParam9 unless the colour text already starts there, in which case the
  // parameter reads 0. In "99RGB(1, 2, 3)" the two digits become 0x3939 and stay out of red.
  // Colour values keep their low 8 bits: 300 gives 44 and 256 gives 0. Strings that start with
  // zero bytes are built with an explicit length, since they would otherwise end at the first
  // zero.
  const Case cases[] = {
      {"parameter then colour", std::string("\x09\x01", 2) + "RGB(12, 34, 56)", 0x0109, 12, 34,
       56},
      {"colour at byte 14", "RGB(1, 2, 3)", 0, 1, 2, 3},
      {"digits in the parameter bytes are not colour", "99RGB(1, 2, 3)", 0x3939, 1, 2, 3},
      {"values wrap", std::string("\0\0", 2) + "RGB(300, 256, 7)", 0, 44, 0, 7},
      {"no digits", std::string("\0\0", 2) + "none", 0, 0, 0, 0},
      // The colour text from byte 14 runs to the payload's end: digits in its last two
      // bytes still count.
      {"colour to the last byte", "RGB(1, 2," + std::string(39, ' ') + "57", 0, 1, 2, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stamp chunk has to come before the text chunk, because the text chunk copies stamp
    // fields into the extension when it is read.
    Block stamp = SifPayload(6, 2, 3);
    _JXDOMemComicTemplateExTbU rec = Garbage();
    ASSERT_EQ(Load(BlockBuilder()
                       .Chunk("sif", 0, stamp)
                       .Chunk("txt", 0, TxtPayload(c.tail))
                       .Build(),
                   &rec),
              1);
    const _JXDOMemComicTextInfoU& s = rec.TextInfo;
    EXPECT_EQ(rec.HasTextInfo, 1);
    // The text chunk fills part of ExtInfo, yet HasExtInfo stays 0; it is set by an "ext" chunk.
    EXPECT_EQ(rec.HasExtInfo, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.TextParams[i], i + 1);
    EXPECT_EQ(s.TextParam8, 80);
    EXPECT_EQ(s.TextParam9, c.param9);
    EXPECT_EQ(s.Color[0], c.r);
    EXPECT_EQ(s.Color[1], c.g);
    EXPECT_EQ(s.Color[2], c.b);
    // The text holds three numbers at most, so the fourth colour byte is set to 255, even when no
    // digits were found.
    EXPECT_EQ(s.Color[3], 255);
    // The extension's sub-image fields come from the stamp read before.
    EXPECT_EQ(rec.ExtInfo.StampImageID, 55);
    EXPECT_EQ(rec.ExtInfo.SubImageCount, 6);
    EXPECT_EQ(rec.ExtInfo.GridDim1, 2);
    EXPECT_EQ(rec.ExtInfo.GridDim2, 3);
  }
}

// The colour text ends with the 64 bytes of the short form, even inside a longer payload.
TEST(ComicBinaryReader, ColourTextEndsWithTheShortForm) {
  for (const bool at_14 : {false, true}) {
    SCOPED_TRACE(at_14);
    // The third number has no closing bracket, so the six '9' bytes from 64 on are the next digits
    // behind it, and blue must still come out as 3. Both places where the colour can start are
    // tried, as the limit is byte 64 of the payload and not a length counted from the start of the
    // text.
    Block txt = TxtPayload(at_14 ? "RGB(1, 2, 3" : std::string("\0\0RGB(1, 2, 3", 13), 70);
    std::memset(txt.data() + 64, '9', 6);
    _JXDOMemComicTemplateExTbU rec;
    ASSERT_EQ(Load(BlockBuilder().Chunk("txt", 0, txt).Build(), &rec), 1);
    EXPECT_EQ(rec.TextInfo.Color[2], 3);
  }
}

// A "tif" payload: font "Mono", colour 1..4, TextParam7 70 / TextParam8 80 at 38..41,
// style flags, then `text` from byte 46.
Block TifPayload(std::int32_t flags, const std::string& text, std::size_t size = 1066) {
  // The default size is 46 bytes of style followed by 1020 bytes of text.
  Block out(size, 0);
  std::memcpy(out.data(), "Mono", 4);
  const std::uint8_t colour[4] = {1, 2, 3, 4};
  std::memcpy(out.data() + 32, colour, 4);
  // The leading -1 goes to bytes 36..37, which places 70 at byte 38 and 80 at byte 40.
  const std::int16_t params[] = {-1, 70, 80};
  std::memcpy(out.data() + 36, params, sizeof params);
  // Byte 42 is not aligned for a 32-bit value, hence the memcpy.
  std::memcpy(out.data() + 42, &flags, 4);
  std::memcpy(out.data() + 46, text.data(), std::min(text.size(), size - 46));
  return out;
}

TEST(ComicBinaryReader, NarrowTextChunk) {
  _JXDOMemComicTemplateExTbU rec;
  // Flags 5 is binary 101, which sets the first and third style flag. The bytes are UTF-8 and come
  // out as UTF-16. The literal is split before the "e" because it would otherwise be read as
  // another hex digit of the escape.
  ASSERT_EQ(Load(BlockBuilder().Chunk("tif", 0, TifPayload(5, "Gr\xC3\xBC\xC3\x9F" "e")).Build(),
                 &rec),
            1);
  const _JXDOMemComicTextInfoU& s = rec.TextInfo;
  // HasTextInfo belongs to the "txt" chunk: "tif" fills the same structure and leaves the mark at
  // 0.
  EXPECT_EQ(rec.HasTextInfo, 0);
  EXPECT_EQ(std::u16string(s.FontName), u"Mono");
  EXPECT_EQ(std::u16string(s.Text), u"Gr\u00fc\u00dfe");
  EXPECT_EQ(std::memcmp(s.Color, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(s.TextParam7, 70);
  EXPECT_EQ(s.TextParam8, 80);
  EXPECT_EQ(s.StyleFlag1, 1);
  EXPECT_EQ(s.StyleFlag2, 0);
  EXPECT_EQ(s.StyleFlag3, 1);
}

TEST(ComicBinaryReader, NarrowTextIsAtMost1020Bytes) {
  // Behind the 46 bytes of style these sizes leave 1020, 1024 and 1154 bytes, and each must give
  // the same 1020 characters. None of the three has a zero within those 1020 bytes, so the loader
  // has to end the string itself.
  for (const std::size_t size : {1066u, 1070u, 1200u}) {
    SCOPED_TRACE(size);
    _JXDOMemComicTemplateExTbU rec;
    ASSERT_EQ(Load(BlockBuilder().Chunk("tif", 0, TifPayload(0, std::string(1100, 'y'), size))
                       .Build(),
                   &rec),
              1);
    EXPECT_EQ(std::u16string(rec.TextInfo.Text), std::u16string(1020, u'y'));
  }
}

TEST(ComicBinaryReader, WideTextChunkAndFlagsThatOnlySet) {
  // The wide form has 64 bytes of font name, the colour at 64, three words at 68, the flags at 74
  // and the text from 78 on, which leaves 2048 bytes or 1024 UTF-16 units. The zero fill ends both
  // strings.
  Block tiu(2126, 0);
  std::memcpy(tiu.data(), u"Serif", 10);
  const std::uint8_t colour[4] = {9, 8, 7, 6};
  std::memcpy(tiu.data() + 64, colour, 4);
  const std::int16_t params[] = {-1, 71, 81};
  std::memcpy(tiu.data() + 68, params, sizeof params);
  const std::int32_t flags = 2;
  std::memcpy(tiu.data() + 74, &flags, 4);
  std::memcpy(tiu.data() + 78, u"wide", 8);
  _JXDOMemComicTemplateExTbU rec;
  // The narrow chunk comes first with flag bit 1 and the wide one second with bit 2. Font, text,
  // colour and parameters are replaced by the later chunk, while the style flags add up.
  ASSERT_EQ(Load(BlockBuilder().Chunk("tif", 0, TifPayload(1, "narrow")).Chunk("tiu", 0, tiu)
                     .Build(),
                 &rec),
            1);
  const _JXDOMemComicTextInfoU& s = rec.TextInfo;
  EXPECT_EQ(std::u16string(s.FontName), u"Serif");
  EXPECT_EQ(std::u16string(s.Text), u"wide");
  EXPECT_EQ(std::memcmp(s.Color, colour, 4), 0);
  EXPECT_EQ(s.TextParam7, 71);
  EXPECT_EQ(s.TextParam8, 81);
  EXPECT_EQ(s.StyleFlag1, 1);  // set by "tif"; a clear bit of "tiu" leaves it
  EXPECT_EQ(s.StyleFlag2, 1);
  EXPECT_EQ(s.StyleFlag3, 0);
  EXPECT_EQ(rec.HasTextInfo, 0);
}

TEST(ComicBinaryReader, ImageChunkPixels) {
  struct Case {
    const char* what;
    std::int32_t w, h;
    std::uint32_t format;
    std::size_t pixel_bytes;
    Block rows;
  };
  // A 2 x 1 BGR24 picture needs 2 * 3 = 6 bytes per row. With 4 in the payload the load still
  // succeeds and the last two are zero. A GRAY8 picture of zero width is a valid image with no row
  // bytes.
  const Case cases[] = {
      {"exact", 2, 1, KV_FORMAT_BGR24, 6, {1, 2, 3, 4, 5, 6}},
      {"short payload leaves zeros", 2, 1, KV_FORMAT_BGR24, 4, {1, 2, 3, 4, 0, 0}},
      {"zero width", 0, 3, KV_FORMAT_GRAY8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage stamp;
    _JXDOMemComicTemplateExTbU rec;
    ASSERT_EQ(Load(BlockBuilder().Chunk("img", 0, ImagePayload(c.w, c.h, c.format, c.pixel_bytes))
                       .Build(),
                   &rec, stamp.get()),
              1);
    EXPECT_EQ(stamp.rec.width, c.w);
    EXPECT_EQ(stamp.rec.height, c.h);
    EXPECT_EQ(stamp.rec.format, c.format);
    EXPECT_EQ(RowBytes(stamp.rec), c.rows);
    // What the payload does not hold is zero, up to the buffer's spare bytes.
    std::int32_t stride = 0, size = 0;
    // RowBytes gives just the visible bytes of each row, so the full buffer size is worked out
    // here in order to check the padding as well.
    ASSERT_TRUE(KVImageBufferSize(c.w, c.h, c.format, false, &stride, &size));
    for (auto k = static_cast<std::int32_t>(c.pixel_bytes); k < size; ++k)
      EXPECT_EQ(stamp.rec.pixels[k], 0) << "byte " << k;
  }
  // A long payload is copied as far as the buffer reaches, spare bytes included.
  TestImage stamp;
  _JXDOMemComicTemplateExTbU rec;
  ASSERT_EQ(Load(BlockBuilder().Chunk("img", 0, ImagePayload(1, 1, KV_FORMAT_GRAY8, 9)).Build(),
                 &rec, stamp.get()),
            1);
  // The picture has a single visible byte. The next three come from the payload's extra bytes, and
  // the comparison stops at 4 of the 9 given.
  EXPECT_EQ(std::memcmp(stamp.rec.pixels, "\x01\x02\x03\x04", 4), 0);
}

// Corrupt blocks and chunks: each returns 0 and leaves the record and both images as
// they were (a buffer created on the way is released, which the sanitizer build checks).
struct CorruptCase {
  const char* what;
  Block block;
};

std::vector<CorruptCase> CorruptBlocks() {
  const Block img = ImagePayload(1, 1, KV_FORMAT_BGRA32, 4);
  // Two good images come before the bad chunk, so the loader already holds new buffers for both
  // when it fails. This is what shows that results reach the caller at the very end and not chunk
  // by chunk.
  auto after_img = [&](const char* tag, const Block& payload) {
    return BlockBuilder().Chunk("img", 0, img).Chunk("ori", 0, img).Chunk(tag, 0, payload).Build();
  };
  // Each short case is one byte under the fixed size of its chunk, such as 31 of 32 or 2123 of
  // 2124. The large pictures fail on their size: 20000 x 20000 x 4 is 1.6 billion bytes in a tiny
  // block, and 0x7FFFFFFF x 2 x 4 does not fit in 32 bits. A zero width is refused in BGRA32,
  // although GRAY8 accepts it.
  return {
      {"short head", after_img("tmp", Bytes(31))},
      {"short extension", after_img("ext", Bytes(167))},
      {"short stamp", after_img("sif", Bytes(2123))},
      {"short text", after_img("txt", Bytes(63))},
      {"short narrow style", after_img("tif", Bytes(1065))},
      {"short wide style", after_img("tiu", Bytes(2125))},
      {"65 keys", after_img("trk", Bytes(65 * 20))},
      {"short image header", after_img("img", Bytes(11))},
      {"short original header", after_img("ori", Bytes(11))},
      {"image format 7", after_img("img", ImagePayload(1, 1, 7, 4))},
      {"negative height", after_img("img", ImagePayload(1, -1, KV_FORMAT_GRAY8, 4))},
      {"negative width", after_img("ori", ImagePayload(-1, 1, KV_FORMAT_GRAY8, 4))},
      {"zero-size format 0", after_img("img", ImagePayload(0, 1, KV_FORMAT_BGRA32, 4))},
      {"image larger than the block", after_img("img", ImagePayload(20000, 20000, 0, 4))},
      {"image size past 32 bits", after_img("img", ImagePayload(0x7FFFFFFF, 2, 0, 4))},
      {"payload past the end",
       BlockBuilder().Chunk("img", 0, img).Raw("fil", 0, 100, Bytes(99)).Build()},
      {"count says one more",
       BlockBuilder().Chunk("img", 0, img).Chunk("tmp", 0, TmpPayload("a", 1, 1)).Count(3).Build()},
  };
}

class ComicBinaryCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(ComicBinaryCorrupt, RefusedWithNothingChanged) {
  _JXDOMemComicTemplateExTbU rec = Garbage();
  // The two images start in different states, the stamp with a 2 x 2 picture of its own and the
  // original as constructed, so both an owned buffer and an untouched record are checked.
  TestImage stamp, original;
  MakeImage(stamp, 2, 2, KV_FORMAT_GRAY8, 70);
  const std::uint8_t* stamp_pixels = stamp.rec.pixels;
  const _KVImage stamp_before = stamp.rec;
  const _KVImage original_before = original.rec;
  EXPECT_EQ(Load(GetParam().block, &rec, stamp.get(), original.get()), 0);
  const _JXDOMemComicTemplateExTbU garbage = Garbage();
  EXPECT_EQ(std::memcmp(&rec, &garbage, sizeof rec), 0);
  EXPECT_EQ(std::memcmp(&stamp.rec, &stamp_before, sizeof stamp.rec), 0);
  EXPECT_EQ(stamp.rec.pixels, stamp_pixels);
  // Reading the pixels through the old pointer shows that the buffer was neither overwritten nor
  // released.
  EXPECT_EQ(RowBytes(stamp.rec), (Block{70, 71, 72, 73}));
  EXPECT_EQ(std::memcmp(&original.rec, &original_before, sizeof original.rec), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ComicBinaryCorrupt, testing::ValuesIn(CorruptBlocks()),
                         comic_test::CaseName());

// Every cut of a written block: at each chunk boundary, inside each chunk header, right
// after it and inside each payload. Only the whole block loads.
TEST(ComicBinaryReader, EveryCutOfAWrittenBlockIsRefused) {
  _JXDOMemComicTemplateExTbU rec = MakeTextRecord();
  // The mark makes the writer add an "ext" chunk; together with the text and both images this
  // gives the nine chunks asserted below, each of which is then cut.
  rec.HasExtInfo = 1;
  TestImage stamp, original;
  MakeImage(stamp, 2, 2, KV_FORMAT_BGRA32);
  MakeImage(original, 1, 1, KV_FORMAT_BGR24);
  const Block block = Save(rec, stamp.get(), original.get());
  const std::vector<ChunkView> chunks = Walk(block);
  ASSERT_EQ(chunks.size(), 9u);

  // A cut at 8 leaves the file header alone, whose count still promises nine chunks.
  std::vector<std::size_t> cuts = {8};
  for (const ChunkView& c : chunks) {
    // The offsets fall inside the 16-byte chunk header, at its last byte, at the first and second
    // payload byte, and at the payload's last byte and end. For a payload of one byte some
    // coincide, which merely repeats a cut.
    for (const std::size_t at : {c.header_at + 1, c.header_at + 4, c.header_at + 8,
                                 c.header_at + 15, c.payload_at, c.payload_at + 1,
                                 c.payload_at + c.size - 1, c.payload_at + c.size}) {
      // The end of the last chunk is the whole block, which does load, so it is left out.
      if (at < block.size()) cuts.push_back(at);
    }
  }
  const _JXDOMemComicTemplateExTbU garbage = Garbage();
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    _JXDOMemComicTemplateExTbU out = Garbage();
    TestImage stamp_out, original_out;
    EXPECT_EQ(Load(block, &out, stamp_out.get(), original_out.get(), 0, cut), 0);
    EXPECT_EQ(std::memcmp(&out, &garbage, sizeof out), 0);
    EXPECT_EQ(stamp_out.rec.pixels, nullptr);
    EXPECT_EQ(original_out.rec.pixels, nullptr);
  }
  _JXDOMemComicTemplateExTbU out;
  // The uncut block loads, so the refusals above are due to the cut and not to the block.
  EXPECT_EQ(Load(block, &out), 1);
}

// The file readers hold a block only up to the end of its last chunk: bytes behind it
// are not at hand, yet they still count for the block's length (a picture may be as large
// as the whole block), and a block whose chunks need more than is held is refused.
TEST(ComicBinaryReader, ABlockHeldToItsLastChunkLoadsAsTheWholeBlock) {
  constexpr std::uint32_t kTail = 300;
  // A 16 x 16 picture is larger than the chunks, not than the chunks and the tail.
  const Block chunks = BlockBuilder()
                           .Chunk("tmp", 0, Bytes(32, 7))
                           .Chunk("img", 0, ImagePayload(16, 16, KV_FORMAT_GRAY8, 4))
                           .Build();
  // The chunks take 8 + (16 + 32) + (16 + 16) = 88 bytes, below the 256 the picture needs; with
  // the tail of 300 the block has 388. The test has no point unless 256 lies between the two.
  ASSERT_LT(chunks.size(), 256u);
  Block whole = chunks;
  whole.resize(chunks.size() + kTail);
  const auto length = static_cast<std::uint32_t>(whole.size());

  CJXDOMemComic store(1);
  _JXDOMemComicTemplateExTbU from_whole, from_held;
  TestImage stamp_whole, stamp_held;
  ASSERT_EQ(Load(whole, &from_whole, stamp_whole.get()), 1);
  // LoadHeld is given the 88 bytes at hand together with the length of 388, and must give the same
  // record and picture as the load that had every byte.
  ASSERT_EQ(ComicBinaryAccess::LoadHeld(store, chunks, length, &from_held, stamp_held.get()), 1);
  EXPECT_EQ(std::memcmp(&from_whole, &from_held, sizeof from_held), 0);
  ASSERT_EQ(stamp_held.rec.width, 16);
  ASSERT_EQ(stamp_held.rec.height, 16);
  EXPECT_EQ(std::memcmp(stamp_whole.rec.pixels, stamp_held.rec.pixels, 256), 0);
  // Without the tail the same chunks claim a picture larger than the block.
  _JXDOMemComicTemplateExTbU out;
  // Here the length is 88 itself, so the 256 bytes of the picture exceed it. The temporary image
  // lives until the end of the statement.
  EXPECT_EQ(Load(chunks, &out, TestImage().get()), 0);

  const _JXDOMemComicTemplateExTbU garbage = Garbage();
  for (std::size_t cut = 8; cut < chunks.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Each cut gets a vector of its own size, so reading behind the held bytes leaves its
    // allocation instead of landing in the rest of the block. The claimed length stays the same,
    // which leaves the missing bytes as the reason for the refusal.
    const Block held(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(cut));
    _JXDOMemComicTemplateExTbU refused = Garbage();
    TestImage stamp;
    EXPECT_EQ(ComicBinaryAccess::LoadHeld(store, held, length, &refused, stamp.get()), 0);
    EXPECT_EQ(std::memcmp(&refused, &garbage, sizeof refused), 0);
    EXPECT_EQ(stamp.rec.pixels, nullptr);
  }
}

TEST(ComicBinaryReader, WorkedBlockWithOneChunkTooManyIsRefused) {
  _JXDOMemComicTemplateExTbU rec = MakeRecord({3});
  TestImage stamp;
  MakeImage(stamp, 2, 2, KV_FORMAT_BGRA32);
  Block block = Save(rec, stamp.get());
  // 8 for the file header, 48 for the head, 16 + 3 * 20 = 76 for the track, 2140 for the stamp and
  // 16 + 12 + 16 = 44 for the image make 2316, in four chunks.
  ASSERT_EQ(block.size(), 2316u);
  const std::int32_t five = 5;
  // The count sits at byte 4. Set to 5 it asks for a chunk header where the block has already
  // ended.
  std::memcpy(block.data() + 4, &five, 4);
  _JXDOMemComicTemplateExTbU out;
  EXPECT_EQ(Load(block, &out), 0);
}

}  // namespace
