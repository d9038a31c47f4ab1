// Reading authored templates into the store: ".cft" with and without its ".sib"
// stamp file, and every refused pair of files adding nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comic/comic_store.h"
#include "comic_files_fixtures.h"

namespace {

using namespace comic_files_test;

// The header's count of 2 must match the chunks that follow; b.cft below claims two and has none,
// and is refused.
Bytes SampleCft() {
  Bytes b;
  b.Tag("jxf").I32(2);
  b.Chunk("tmp", 0, Tmp().Name("55x").Word12(0x01020304).Frames(2).Heads(1, 0, 2, 3).Payload());
  b.Chunk("trk", 0, NumberedKeys(4));
  return b;
}

class ComicAuthoredFiles : public ScratchDir {};

TEST_F(ComicAuthoredFiles, WithoutStampFile) {
  Write("a.cft", SampleCft().data);
  CJXDOMemComic store;
  // The three fillers take indexes 0 to 2, so the new record is at 3, which is also the
  // StampImageID expected below.
  FillStore(store, 3);
  ASSERT_EQ(store.AddFromFile(Path("a.cft").c_str(), nullptr), 0);
  ASSERT_EQ(store.m_nCount, 4);
  const auto rec = Record(store, 3);
  EXPECT_STREQ(rec.Name, "55x");
  // In this format the word at offset 12 of the "tmp" payload goes to HeadParam1, so TemplateID
  // stays 0.
  EXPECT_EQ(rec.TemplateID, 0u);
  EXPECT_EQ(rec.HeadParam1, 0x01020304u);
  // Two frames give 2 x 100 + 1 = 201. Key times use the same scale without the extra 1: key 3 has
  // frame 3 x 3 + 1 = 10, hence 1000.
  EXPECT_EQ(rec.Duration, 201);
  EXPECT_EQ(rec.Tracks[0].KeyCount, 4);
  EXPECT_EQ(rec.Tracks[0].Keys[3].Time, 1000);
  // With no stamp file the record gets a minimal stamp: its own index as identifier, a 1 x 1 grid,
  // and one sequence showing frame 0.
  EXPECT_EQ(rec.Stamp.StampImageID, 3);
  EXPECT_EQ(rec.Stamp.SubImageCount, 1);
  EXPECT_EQ(rec.Stamp.GridDim1, 1);
  EXPECT_EQ(rec.Stamp.GridDim2, 1);
  EXPECT_EQ(rec.Stamp.SequenceCount, 1);
  EXPECT_EQ(rec.Stamp.Sequences[0].Length, 1);
  EXPECT_EQ(rec.Stamp.Sequences[0].Frames[0], 0);
  EXPECT_EQ(rec.HasExtInfo, 0);
  EXPECT_EQ(rec.HasTextInfo, 0);
}

TEST_F(ComicAuthoredFiles, WithStampFile) {
  StampInfo sib;
  auto* raw = reinterpret_cast<std::uint8_t*>(&sib);
  // A repeating pattern of seven values makes a shifted or partial read of the structure show up
  // in the memcmp.
  for (std::size_t k = 0; k < sizeof sib; ++k) raw[k] = static_cast<std::uint8_t>(k % 7);
  sib.StampImageID = 99;
  sib.SequenceCount = 40;  // stored as read
  Write("a.cft", SampleCft().data);
  Bytes longer;
  // The 33 extra bytes show that a stamp file may be longer than the structure, and the name shows
  // that its extension may be in upper case.
  longer.Raw(&sib, sizeof sib).Zeros(33);
  Write("A.SIB", longer.data);

  CJXDOMemComic store;
  FillStore(store, 1);
  ASSERT_EQ(store.AddFromFile(Path("a.cft").c_str(), Path("A.SIB").c_str()), 0);
  ASSERT_EQ(store.m_nCount, 2);
  const auto rec = Record(store, 1);
  EXPECT_EQ(rec.Stamp.StampImageID, 1);
  // The identifier is the one field the store replaces, 99 becoming the new index 1, so the
  // expected copy is adjusted before comparing every byte.
  sib.StampImageID = 1;
  EXPECT_EQ(std::memcmp(&rec.Stamp, &sib, sizeof sib), 0);
  // Later walks stay inside the 16 sequences.
  EXPECT_EQ(store.IsExtAnimation(1), 1);
}

TEST_F(ComicAuthoredFiles, RefusedAddsNothing) {
  Write("a.cft", SampleCft().data);
  Write("a.txt", SampleCft().data);
  Write("b.cft", Bytes().Tag("jxf").I32(2).data);  // count past the chunks
  // A full stamp takes 12 + 16 x 132 = 2124 bytes, so s.sib is one byte short. s.txt has the full
  // size, which leaves its extension as the reason to refuse it.
  Write("s.sib", std::vector<std::uint8_t>(2123, 1));
  Write("s.txt", std::vector<std::uint8_t>(2124, 1));
  Write("a.cf4", SampleBlock().data);
  struct Case {
    const char* cft;
    const char* sib;
  };
  const Case cases[] = {
      {"a.txt", nullptr}, {"a.cf4", nullptr}, {"missing.cft", nullptr}, {"b.cft", nullptr},
      {"a.cft", "s.txt"}, {"a.cft", "s.sib"}, {"a.cft", "missing.sib"},
  };
  // Room for four with two used, so no refusal here can come from a full store.
  CJXDOMemComic store(4);
  FillStore(store, 2);
  // Covers the whole buffer, so a record half written behind the last one would be noticed even
  // with m_nCount unchanged.
  const auto before = Snapshot(store);
  for (const Case& c : cases) {
    // The named string keeps the buffer behind c_str() alive during the call. A case without a
    // stamp passes a null pointer, not an empty path.
    const std::wstring sib = c.sib ? Path(c.sib) : L"";
    EXPECT_EQ(store.AddFromFile(Path(c.cft).c_str(), c.sib ? sib.c_str() : nullptr), -1)
        << c.cft << " " << (c.sib ? c.sib : "");
    EXPECT_EQ(store.m_nCount, 2);
  }
  EXPECT_EQ(Snapshot(store), before);
  EXPECT_EQ(store.AddFromFile(nullptr, nullptr), -1);
}

// The file is the one accepted above, so the -1 comes from the lack of room alone.
TEST_F(ComicAuthoredFiles, FullStore) {
  Write("a.cft", SampleCft().data);
  CJXDOMemComic store(2);
  FillStore(store, 2);
  EXPECT_EQ(store.AddFromFile(Path("a.cft").c_str(), nullptr), -1);
  EXPECT_EQ(store.m_nCount, 2);
}

}  // namespace
