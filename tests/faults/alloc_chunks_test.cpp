// Repeated chunks of a comic block cost their own bytes: a block of many image chunks,
// each claiming a picture as large as the block, makes one picture (the last one's),
// whatever their number. Counted through the allocation seam.
#include <gtest/gtest.h>

#include <cstring>

#include "alloc_seam.h"
#include "comic/comic_files_fixtures.h"
#include "scratch.h"

namespace raruz::test {
namespace {

class RepeatedChunks : public ScratchTest {};

// `claims` image chunks whose pictures alternate between two sizes of about the whole
// block (so that no buffer could simply be reused), then a 3 x 2 picture: the stamp.
FileBytes BlockOfImageChunks(int claims) {
  constexpr std::int32_t kHeight = 4;
  comic_files_test::Bytes b;
  b.Tag("cf4").I32(claims + 1);
  const std::int32_t block = 8 + (claims + 1) * 28 + 6;
  for (int i = 0; i < claims; ++i) {
    comic_files_test::Bytes head;
    head.I32(block / kHeight - 1 - i % 2).I32(kHeight).U32(KV_FORMAT_GRAY8);
    b.Chunk("img", 0, head.data);
  }
  comic_files_test::Bytes last;
  last.I32(3).I32(2).U32(KV_FORMAT_GRAY8).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6);
  b.Chunk("img", 0, last.data);
  return b.data;
}

TEST_F(RepeatedChunks, ManyImageChunksMakeOnePicture) {
  std::uint64_t one_chunk = 0;
  for (int claims : {0, 1, 2, 300}) {
    Write("many.cf4", BlockOfImageChunks(claims));
    _KVImage stamp{};
    int loaded;
    std::uint64_t allocations;
    {
      alloc::ScopedCount count;
      loaded = CJXDOMemComic().LoadStampFromFile(WFile("many.cf4").c_str(), &stamp);
      allocations = alloc::Seen();
    }
    ASSERT_EQ(loaded, 0) << claims;
    EXPECT_EQ(stamp.width, 3);
    EXPECT_EQ(stamp.height, 2);
    ASSERT_NE(stamp.pixels, nullptr);
    const std::uint8_t want[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(stamp.pixels, want, sizeof want), 0) << claims;
    KVImageFree(&stamp);
    if (claims == 0) one_chunk = allocations;
    EXPECT_EQ(allocations, one_chunk) << claims << " earlier image chunks";
  }
}

}  // namespace
}  // namespace raruz::test
