// A comic block (a ".cf4", a package's "dat" entry) costs what its chunks use, not the
// length the file or entry claims: zeros, a chunk claiming more than the file, chunks
// without end, a good template before a long hole, and chunks that reach to the end of
// the file but are read only in their first bytes, are refused or read without a buffer
// of the claimed size. Seen through the allocation seam's largest request.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "alloc_seam.h"
#include "comic/comic_files_fixtures.h"
#include "comic/comic_store.h"
#include "expression/expression_store.h"
#include "file_ops.h"
#include "scratch.h"

namespace raruz::test {
namespace {

using comic_files_test::Bytes;

// Every file is this long, its tail a hole: far more than any template holds.
constexpr std::uint64_t kClaimed = std::uint64_t{64} << 20;
// More than this for one allocation means a buffer sized from the claim (a comic
// store's own record block is 1.2 MB).
constexpr std::size_t kMostOneAllocation = std::size_t{4} << 20;

struct Block {
  const char* what;
  Bytes bytes;  // the block's first bytes; the file's hole follows them
  bool loads;
  std::uint32_t guid, custom;  // its identifiers
};

// A chunk of `tag` whose payload reaches to the end of a block of `length` bytes.
Bytes SpanningChunk(std::uint64_t length, const char* tag, const std::vector<std::uint8_t>& head) {
  Bytes b;
  b.Tag("cf4").I32(1);
  b.Tag(tag).I32(0).U32(static_cast<std::uint32_t>(length - 24)).U32(0).Raw(head);
  return b;
}

// The block as the first bytes of a block of `length` bytes.
Block Blocks(int k, std::uint64_t length) {
  switch (k) {
    case 0: return {"zeros", Bytes{}, false, 0, 0};
    case 1: {
      Bytes b;
      b.Tag("cf4").I32(1);
      b.Tag("tmp").I32(0).U32(0xF0000000u).U32(0);  // claiming 3.75 GiB
      return {"a chunk claiming more than the file", b, false, 0, 0};
    }
    case 2: {
      Bytes b;
      b.Tag("cf4").I32(0x7FFFFFFF);  // chunks of no kind, 16 zero bytes each, to the end
      return {"chunks without end", b, false, 0, 0};
    }
    case 3: return {"a good template, then a hole", comic_files_test::SampleBlock(), true, 1234, 77};
    // Chunks the block holds, but whose readers need only their first bytes.
    case 4: return {"a filler chunk to the end", SpanningChunk(length, "fil", {}), true, 0, 0};
    case 5:
      return {"a head chunk to the end",
              SpanningChunk(length, "tmp", comic_files_test::Tmp().Name("4321").Word12(88).Payload()),
              true, 4321, 88};
    default:
      return {"an image chunk to the end, of a 2 x 2 picture",
              SpanningChunk(length, "img",
                            comic_files_test::ImagePayload(2, 2, KV_FORMAT_GRAY8, {1, 2, 3, 4})),
              true, 0, 0};
  }
}
constexpr int kBlocks = 7;

// A ".cf4" is the block; a package holds it as a "dat" entry reaching to the file's end.
constexpr std::uint64_t kEntryBlock = kClaimed - 24;
Bytes AsPackage(const Bytes& block) {
  Bytes b;
  b.Tag("pak").I32(1);
  b.Tag("dat").U32(2).U32(static_cast<std::uint32_t>(kEntryBlock)).U32(0);
  b.Raw(block.data);
  return b;
}

struct Reader {
  const char* what;
  const char* file;  // "comic.cf4" or "comic.pak": which form of the block it reads
  long (*want)(const Block& block);
  std::function<long(const std::wstring&)> read;
};

long Loaded(const Block& b) { return b.loads ? 0 : -1; }
long Guid(const Block& b) { return b.guid; }
long Custom(const Block& b) { return b.custom; }

long AddComic(const std::wstring& path) {
  CJXDOMemComic store;
  _KVImage stamp{};
  const int result = store.AddFromFile(path.c_str(), &stamp, nullptr, 1);
  KVImageFree(&stamp);
  return result;
}
long LoadStamp(const std::wstring& path) {
  _KVImage stamp{};
  const int result = CJXDOMemComic().LoadStampFromFile(path.c_str(), &stamp);
  KVImageFree(&stamp);
  return result;
}
long ComicGuid(const std::wstring& path) {
  return static_cast<long>(CJXDOMemComic().GetGUID(path.c_str()));
}
long ComicCustomGuid(const std::wstring& path) {
  return static_cast<long>(CJXDOMemComic().GetCustomGUID(path.c_str()));
}

const Reader kReaders[] = {
    {"comic AddFromFile .cf4", "comic.cf4", Loaded, AddComic},
    {"comic LoadStampFromFile .cf4", "comic.cf4", Loaded, LoadStamp},
    {"comic GetGUID .cf4", "comic.cf4", Guid, ComicGuid},
    {"comic AddFromFile .pak", "comic.pak", Loaded, AddComic},
    {"comic LoadStampFromFile .pak", "comic.pak", Loaded, LoadStamp},
    {"comic GetGUID .pak", "comic.pak", Guid, ComicGuid},
    {"comic GetCustomGUID .pak", "comic.pak", Custom, ComicCustomGuid},
    // An expression package's text is the entry to the file's end: more than a text holds.
    {"expression AddFromFile .pak", "comic.pak", [](const Block&) { return -1L; },
     [](const std::wstring& p) { return static_cast<long>(CJXDOMemExpression().AddFromFile(p.c_str())); }},
    {"expression GetGUID .pak", "comic.pak", [](const Block&) { return 0L; },
     [](const std::wstring& p) { return static_cast<long>(CJXDOMemExpression().GetGUID(p.c_str())); }},
};

class ClaimedSizes : public ScratchTest {
 protected:
  void WriteSparse(const std::string& name, const Bytes& head) {
    Write(name, head.data);
    std::filesystem::resize_file(File(name), kClaimed);
  }
};

TEST_F(ClaimedSizes, NoBufferIsSizedFromWhatTheFileClaims) {
  for (int k = 0; k < kBlocks; ++k) {
    const Block block = Blocks(k, kClaimed);
    WriteSparse("comic.cf4", block.bytes);
    WriteSparse("comic.pak", AsPackage(Blocks(k, kEntryBlock).bytes));
    for (const Reader& reader : kReaders) {
      long result;
      std::size_t largest;
      {
        alloc::ScopedCount count;
        result = reader.read(WFile(reader.file));
        largest = alloc::Largest();
      }
      EXPECT_EQ(result, reader.want(block)) << reader.what << ", " << block.what;
      EXPECT_LT(largest, kMostOneAllocation) << reader.what << ", " << block.what;
    }
  }
}

// A stamp file is its record: a long sparse one beside a good template is read in its
// first 2124 bytes only.
TEST_F(ClaimedSizes, ALongStampFileIsReadInItsRecordOnly) {
  Write("comic.cft", AuthoredTemplate());
  WriteSparse("comic.sib", Bytes{}.Raw(AuthoredStamp()));
  CJXDOMemComic store;
  int result;
  std::size_t largest;
  {
    alloc::ScopedCount count;
    result = store.AddFromFile(WFile("comic.cft").c_str(), WFile("comic.sib").c_str());
    largest = alloc::Largest();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(store.m_nCount, 1);
  EXPECT_LT(largest, kMostOneAllocation);
}

}  // namespace
}  // namespace raruz::test
