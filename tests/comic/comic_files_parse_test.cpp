// The comic file readers over bytes: ".cft" chunks and their cuts, ".sib" stamp
// information, the identifier walk and the GUID text, the thumbnail fit, extensions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comic/comic_files.h"
#include "comic_files_fixtures.h"
#include "comic_fixtures.h"

namespace {

using comic_files_test::Bytes;
using comic_files_test::FileKey;
using comic_files_test::Keys;
using comic_files_test::NumberedKeys;
using comic_files_test::Tmp;
using namespace raruz::comic::files;

// A ".cft" with a head, two tracks, a chunk of an unknown kind and a track chunk whose
// index is out of range between them.
Bytes SampleCft() {
  const Tmp tmp = Tmp().Name("12ab").Word12(0xA1B2C3D4).Frames(2).Heads(-7, 999, 300, -2);
  Bytes b;
  b.Tag("jxf").I32(5);
  b.Chunk("tmp", 0, tmp.Payload());
  b.Chunk("trk", 1, NumberedKeys(3));
  b.Chunk("zzz", 0, {1, 2, 3, 4, 5});
  b.Chunk("trk", 4, NumberedKeys(2, 50));
  b.Chunk("TRK", 3, NumberedKeys(64, 9));
  return b;
}

_JXDOMemComicTemplateEx Zeroed() {
  _JXDOMemComicTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  return rec;
}

bool Parse(const Bytes& b, _JXDOMemComicTemplateEx& rec) {
  SpanSource src(b.span());
  return ParseCft(src, rec);
}

TEST(ComicCftParse, HeadAndTracks) {
  auto rec = Zeroed();
  ASSERT_TRUE(Parse(SampleCft(), rec));
  EXPECT_STREQ(rec.Name, "12ab");
  EXPECT_EQ(rec.TemplateID, 0u);  // a ".cft" carries none
  EXPECT_EQ(rec.HeadParam1, 0xA1B2C3D4u);
  EXPECT_EQ(rec.HeadParam2, -7);
  EXPECT_EQ(rec.Duration, 201);  // from the frames, not the stored field
  EXPECT_EQ(rec.HeadParam3, 300);
  EXPECT_EQ(rec.HeadParam4, -2);

  EXPECT_EQ(rec.Tracks[0].KeyCount, 0);
  EXPECT_EQ(rec.Tracks[2].KeyCount, 0);
  ASSERT_EQ(rec.Tracks[1].KeyCount, 3);
  ASSERT_EQ(rec.Tracks[3].KeyCount, 64);
  for (int k = 0; k < 3; ++k) {
    const ComicKey& key = rec.Tracks[1].Keys[k];
    EXPECT_EQ(key.Time, (3 * k + 1) * 100);
    for (int a = 0; a < 8; ++a) EXPECT_EQ(key.Attr[a], k + a + 1);
    EXPECT_EQ(key.Reserved[0] | key.Reserved[1], 0);
    EXPECT_EQ(key.SizeX, 100 + k);
    EXPECT_EQ(key.SizeY, 900 - k);
    EXPECT_EQ(key.PosX, -500 + k);
    EXPECT_EQ(key.PosY, k * 7);
  }
  EXPECT_EQ(rec.Tracks[3].Keys[63].SizeX, 100 + 63 + 9);
  // The out-of-range track chunk wrote nowhere; the stamp stays as the caller left it.
  EXPECT_EQ(rec.Tracks[0].Keys[0].SizeX, 0);
  EXPECT_EQ(rec.Stamp.SequenceCount, 0);
}

TEST(ComicCftParse, NameTakesAllTwelveBytes) {
  Bytes b;
  b.Tag("JXF").I32(1).Chunk("tmp", 0, Tmp().Name("ABCDEFGHIJKL").Payload());
  auto rec = Zeroed();
  ASSERT_TRUE(Parse(b, rec));
  EXPECT_EQ(std::string(rec.Name, 12), "ABCDEFGHIJKL");
}

TEST(ComicCftParse, DurationFromFrames) {
  struct Case {
    std::uint32_t frames;
    std::uint16_t duration;
  };
  // frames x 100 + 1, wrapping in 16 bits like the field
  for (const Case& c : {Case{0, 1}, Case{1, 101}, Case{655, 65501}, Case{656, 65},
                        Case{0xFFFFFFFFu, static_cast<std::uint16_t>(0xFFFFFFFFu * 100u + 1u)}}) {
    Bytes b;
    b.Tag("jxf").I32(1).Chunk("tmp", 0, Tmp().Frames(c.frames).Payload());
    auto rec = Zeroed();
    ASSERT_TRUE(Parse(b, rec)) << c.frames;
    EXPECT_EQ(rec.Duration, c.duration) << c.frames;
  }
}

TEST(ComicCftParse, KeyTimeKeepsWholeFrames) {
  const FileKey last(255);
  Bytes b;
  b.Tag("jxf").I32(1).Chunk("trk", 0, Keys({FileKey(0), last}));
  auto rec = Zeroed();
  ASSERT_TRUE(Parse(b, rec));
  EXPECT_EQ(rec.Tracks[0].Keys[0].Time, 0);
  EXPECT_EQ(rec.Tracks[0].Keys[1].Time, 25500);
}

// Results of whole files that differ from the sample in one respect.
struct CftCase {
  const char* what;
  Bytes file;
  bool ok;
};

std::vector<CftCase> CftCases() {
  std::vector<CftCase> cases;
  auto header = [](const char* tag, std::int32_t count) {
    Bytes b;
    b.Tag(tag).I32(count);
    return b;
  };
  cases.push_back({"no chunks", header("jxf", 0), true});
  cases.push_back({"negative count", header("jxf", -3), true});
  cases.push_back({"other file tag", header("jxg", 0), false});
  {
    Bytes b;
    b.U8('j').U8('x').U8('f').U8('!').I32(0);  // no NUL after the letters
    cases.push_back({"tag without NUL", b, false});
  }
  cases.push_back({"short tmp payload",
                   header("jxf", 1).Chunk("tmp", 0, std::vector<std::uint8_t>(31, '1')), false});
  {
    auto payload = Tmp().Name("5").Payload();
    payload.resize(40, 0xEE);
    cases.push_back({"long tmp payload", header("jxf", 1).Chunk("tmp", 0, payload), true});
  }
  cases.push_back({"65 keys", header("jxf", 1).Chunk("trk", 2, NumberedKeys(65)), false});
  {
    auto payload = NumberedKeys(64);
    payload.resize(payload.size() + 19, 0xEE);  // a partial 65th key is not a key
    cases.push_back({"64 keys and a partial one", header("jxf", 1).Chunk("trk", 2, payload), true});
  }
  cases.push_back({"65 keys out of range index",
                   header("jxf", 1).Chunk("trk", -1, NumberedKeys(65)), true});
  cases.push_back({"count past the chunks",
                   header("jxf", 3).Chunk("tmp", 0, Tmp().Payload()).Chunk("trk", 0, NumberedKeys(1)),
                   false});
  {
    // A chunk size that claims far more than the file holds.
    Bytes b = header("jxf", 1);
    b.Tag("abc").I32(0).U32(0xFFFFFFF0u).U32(0).Zeros(8);
    cases.push_back({"size past the end", b, false});
  }
  return cases;
}

class ComicCftCases : public ::testing::TestWithParam<CftCase> {};

TEST_P(ComicCftCases, Result) {
  auto rec = Zeroed();
  EXPECT_EQ(Parse(GetParam().file, rec), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Files, ComicCftCases, ::testing::ValuesIn(CftCases()),
                         comic_test::CaseName());

// Every cut of a whole file, in its header, a chunk header or a payload, is refused.
TEST(ComicCftParse, EveryCutFails) {
  const Bytes whole = SampleCft();
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes part;
    part.data.assign(whole.data.begin(), whole.data.begin() + static_cast<std::ptrdiff_t>(cut));
    auto rec = Zeroed();
    EXPECT_FALSE(Parse(part, rec)) << "cut at " << cut;
  }
}

TEST(ComicSibParse, StampTakenAsRead) {
  StampInfo want;
  auto* raw = reinterpret_cast<std::uint8_t*>(&want);
  for (std::size_t k = 0; k < sizeof want; ++k) raw[k] = static_cast<std::uint8_t>(k * 31 + 7);
  want.SequenceCount = 40;  // beyond the 16 sequences: kept, the store limits its walks
  want.SubImageCount = 300;

  for (std::size_t extra : {std::size_t{0}, std::size_t{100}}) {
    Bytes b;
    b.Raw(&want, sizeof want).Zeros(extra);
    StampInfo got;
    std::memset(&got, 0, sizeof got);
    SpanSource src(b.span());
    ASSERT_TRUE(ParseSib(src, got)) << extra;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << extra;
  }

  Bytes short_file;
  short_file.Raw(&want, sizeof want - 1);
  StampInfo untouched{};
  SpanSource src(short_file.span());
  EXPECT_FALSE(ParseSib(src, untouched));
  EXPECT_EQ(untouched.SequenceCount, 0);
}

// A block with `before` chunks ahead of its "tmp", whose payload is the 16+ bytes given.
Bytes IdentifierBlock(const std::vector<std::uint8_t>& tmp, int before = 0) {
  Bytes b;
  b.Tag("xyz").I32(before + 2);  // the walk does not examine the file tag
  for (int k = 0; k < before; ++k) b.Chunk(k % 2 ? "img" : "tmq", 0, std::vector<std::uint8_t>(k * 9, 0x33));
  b.Chunk("tmp", 0, tmp).Chunk("trk", 0, NumberedKeys(1));
  return b;
}

std::uint32_t Guid(const Bytes& b, bool* found = nullptr) {
  std::uint8_t head[kIdentifierBytes];
  SpanSource src(b.span());
  const bool ok = ReadIdentifierBytes(src, head);
  if (found != nullptr) *found = ok;
  return ok ? GuidFromIdentifierBytes(head) : 0;
}

TEST(ComicIdentifiers, GuidText) {
  struct Case {
    std::string name;  // up to 12 bytes of Name
    std::uint32_t word12;
    std::uint32_t guid;
  };
  const std::uint32_t digits34 = '3' | ('4' << 8);  // "34" then NUL bytes
  const Case cases[] = {
      {"1234", 77, 1234},
      {"  \t+12ab", 0, 12},
      {"-5", 0, 0u - 5u},
      {"abc", 0, 0},
      {"", 0, 0},
      {"- 5", 0, 0},
      {"4294967295", 0, 4294967295u},
      {"4294967296", 0, 4294967295u},
      {"-4294967296", 0, 4294967295u},
      {"000000000012", digits34, 1234},  // a Name without NUL runs into the next bytes
      {"999999999999", 0x39393939u, 4294967295u},  // 16 digits and no end
  };
  for (const Case& c : cases) {
    bool found = false;
    EXPECT_EQ(Guid(IdentifierBlock(Tmp().Name(c.name).Word12(c.word12).Payload()), &found),
              c.guid)
        << c.name;
    EXPECT_TRUE(found);
  }
}

TEST(ComicIdentifiers, WalkToTheFirstTmp) {
  auto payload = Tmp().Name("4321").Word12(0xDEADBEEF).Payload();
  const Bytes block = IdentifierBlock(payload, 3);
  std::uint8_t head[kIdentifierBytes];
  SpanSource src(block.span());
  ASSERT_TRUE(ReadIdentifierBytes(src, head));
  EXPECT_EQ(GuidFromIdentifierBytes(head), 4321u);
  EXPECT_EQ(CustomIdFromIdentifierBytes(head), 0xDEADBEEFu);

  // Only 16 payload bytes are needed.
  payload.resize(16);
  EXPECT_EQ(Guid(IdentifierBlock(payload)), 4321u);

  bool found = true;
  payload.resize(15);
  Guid(IdentifierBlock(payload), &found);
  EXPECT_FALSE(found) << "tmp payload of 15 bytes";

  Bytes no_tmp;
  no_tmp.Tag("cf4").I32(1).Chunk("trk", 0, NumberedKeys(2));
  Guid(no_tmp, &found);
  EXPECT_FALSE(found) << "no tmp chunk";

  Bytes skip_past_end;
  skip_past_end.Tag("cf4").I32(2).Tag("img").I32(0).U32(1000).U32(0).Zeros(10);
  skip_past_end.Chunk("tmp", 0, Tmp().Name("9").Payload());
  Guid(skip_past_end, &found);
  EXPECT_FALSE(found) << "chunk size past the end";

  Bytes count_short;  // the tmp chunk lies beyond the count
  count_short.Tag("cf4").I32(1).Chunk("trk", 0, {}).Chunk("tmp", 0, Tmp().Name("9").Payload());
  Guid(count_short, &found);
  EXPECT_FALSE(found) << "tmp beyond the count";
}

TEST(ComicThumbnailFit, BothDirections) {
  struct Case {
    std::int32_t w, h, fw, fh;
  };
  const Case cases[] = {
      {130, 65, 65, 33}, {40, 20, 65, 33}, {65, 65, 65, 65}, {65, 130, 33, 65},
      {20, 40, 33, 65},  {1, 1, 65, 65},   {64, 65, 64, 65}, {512, 512, 65, 65},
      {1000, 1, 65, 1},  {1, 1000, 1, 65}, {100000, 3, 65, 1},
  };
  for (const Case& c : cases) {
    ThumbnailSize fit{};
    ASSERT_TRUE(FitThumbnail(c.w, c.h, fit)) << c.w << "x" << c.h;
    EXPECT_EQ(fit.width, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.fh) << c.w << "x" << c.h;
  }
  ThumbnailSize fit{};
  EXPECT_FALSE(FitThumbnail(0, 10, fit));
  EXPECT_FALSE(FitThumbnail(10, -1, fit));
}

TEST(ComicFileKinds, ExtensionRule) {
  struct Case {
    const wchar_t* path;
    const char* ext;
    bool match;
  };
  const Case cases[] = {
      {L"a.cft", ".cft", true},          {L"dir/A.CfT", ".cft", true},
      {L".cft", ".cft", true},           {L"d.pak/a.cft", ".cft", true},
      {L"d.cft/a", ".cft", false},       {L"a.cft.bak", ".cft", false},
      {L"a.cf", ".cft", false},          {L"a.cftx", ".cft", false},
      {L"a", ".cft", false},             {L"a.", ".cft", false},
      {L"a.c\u0192t", ".cft", false},    {nullptr, ".cft", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasExtension(c.path, c.ext), c.match) << (c.path ? std::wstring(c.path) : L"null").size();
}

}  // namespace
