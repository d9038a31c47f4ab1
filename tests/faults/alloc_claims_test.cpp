// What a file claims costs nothing before its content is checked: a comic block (a
// ".cf4", a package's "dat" entry) of zeros, of a chunk claiming more than the file, of
// chunks without end, or a good template followed by a long sparse tail, is refused, or
// read, without a buffer of the size the file or entry claims. Seen through the
// allocation seam's largest request.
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
  bool loads;   // a good template: loaded, with its identifiers
};

Block Blocks(int k) {
  switch (k) {
    case 0: return {"zeros", Bytes{}, false};
    case 1: {
      Bytes b;
      b.Tag("cf4").I32(1);
      b.Tag("tmp").I32(0).U32(0xF0000000u).U32(0);  // claiming 3.75 GiB
      return {"a chunk claiming more than the file", b, false};
    }
    case 2: {
      Bytes b;
      b.Tag("cf4").I32(0x7FFFFFFF);  // chunks of no kind, 16 zero bytes each, to the end
      return {"chunks without end", b, false};
    }
    default: return {"a good template, then a hole", comic_files_test::SampleBlock(), true};
  }
}
constexpr int kBlocks = 4;

// A ".cf4" is the block; a package holds it as a "dat" entry reaching to the file's end.
Bytes AsPackage(const Bytes& block) {
  Bytes b;
  b.Tag("pak").I32(1);
  b.Tag("dat").U32(2).U32(static_cast<std::uint32_t>(kClaimed - 24)).U32(0);
  b.Raw(block.data);
  return b;
}

struct Reader {
  const char* what;
  const char* file;  // "comic.cf4" or "comic.pak": which form of the block it reads
  // The result for a block that loads and for one that does not.
  long good;
  long bad;
  std::function<long(const std::wstring&)> read;
};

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
    {"comic AddFromFile .cf4", "comic.cf4", 0, -1, AddComic},
    {"comic LoadStampFromFile .cf4", "comic.cf4", 0, -1, LoadStamp},
    {"comic GetGUID .cf4", "comic.cf4", 1234, 0, ComicGuid},
    {"comic AddFromFile .pak", "comic.pak", 0, -1, AddComic},
    {"comic LoadStampFromFile .pak", "comic.pak", 0, -1, LoadStamp},
    {"comic GetGUID .pak", "comic.pak", 1234, 0, ComicGuid},
    {"comic GetCustomGUID .pak", "comic.pak", 77, 0, ComicCustomGuid},
    // An expression package's text is the entry to the file's end: more than a text holds.
    {"expression AddFromFile .pak", "comic.pak", -1, -1,
     [](const std::wstring& p) { return static_cast<long>(CJXDOMemExpression().AddFromFile(p.c_str())); }},
    {"expression GetGUID .pak", "comic.pak", 0, 0,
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
    const Block block = Blocks(k);
    WriteSparse("comic.cf4", block.bytes);
    WriteSparse("comic.pak", AsPackage(block.bytes));
    for (const Reader& reader : kReaders) {
      long result;
      std::size_t largest;
      {
        alloc::ScopedCount count;
        result = reader.read(WFile(reader.file));
        largest = alloc::Largest();
      }
      EXPECT_EQ(result, block.loads ? reader.good : reader.bad) << reader.what << ", " << block.what;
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
