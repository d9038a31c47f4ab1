// Walks over many small headers cost the bytes they pass, not a system call each: a
// package with thousands of empty entries before its template, and blocks with
// thousands of empty chunks before their head, are read in a few reads. Counted through
// the I/O seam.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comic/comic_files_fixtures.h"
#include "comic/comic_store.h"
#include "expression/expression_store.h"
#include "io_seam.h"
#include "scratch.h"

namespace raruz::test {
namespace {

using comic_files_test::Bytes;

constexpr int kHeaders = 4096;  // 64 KiB of 16-byte headers to pass

// A package of kHeaders empty entries, then its "dat" entry.
FileBytes PackageAfterEmptyEntries(std::int32_t value, const std::vector<std::uint8_t>& text) {
  Bytes b;
  b.Tag("pak").I32(kHeaders + 1);
  for (int k = 0; k < kHeaders; ++k) b.Chunk("nil", 0, {});
  b.Chunk("dat", value, text);
  return b.data;
}

// A block (".cf4" or ".cft") of kHeaders empty chunks of no known kind, then its head.
FileBytes BlockAfterEmptyChunks(const char* tag) {
  Bytes b;
  b.Tag(tag).I32(kHeaders + 1);
  for (int k = 0; k < kHeaders; ++k) b.Chunk("nil", 0, {});
  b.Chunk("tmp", 0, comic_files_test::Tmp().Name("4321").Word12(77).Payload());
  b.Zeros(1);  // a chunk header of a block must leave a byte after it
  return b.data;
}

struct Walk {
  const char* what;
  const char* name;
  FileBytes bytes;
  std::function<bool(const std::wstring&)> reads;  // true: the file was read to its end
};

class HeaderWalks : public ScratchTest {};

TEST_F(HeaderWalks, ManySmallHeadersTakeFewReads) {
  const std::string text = "GUID:\n\t7\n";
  const Walk walks[] = {
      {"expression package", "face.pak",
       PackageAfterEmptyEntries(5, std::vector<std::uint8_t>(text.begin(), text.end() + 1)),
       [](const std::wstring& p) { return CJXDOMemExpression().GetGUID(p.c_str()) == 7; }},
      {"comic package", "comic.pak", PackageAfterEmptyEntries(2, comic_files_test::SampleBlock().data),
       [](const std::wstring& p) {
         CJXDOMemComic store;
         return store.AddFromFile(p.c_str(), nullptr, nullptr, 1) == 0;
       }},
      {"comic package identifier", "comic.pak",
       PackageAfterEmptyEntries(2, comic_files_test::SampleBlock().data),
       [](const std::wstring& p) { return CJXDOMemComic().GetGUID(p.c_str()) == 1234; }},
      {"block identifier", "block.cf4", BlockAfterEmptyChunks("cf4"),
       [](const std::wstring& p) { return CJXDOMemComic().GetGUID(p.c_str()) == 4321; }},
      {"template file", "walk.cft", BlockAfterEmptyChunks("jxf"),
       [](const std::wstring& p) { return CJXDOMemComic().AddFromFile(p.c_str(), nullptr) == 0; }},
  };
  for (const Walk& walk : walks) {
    Write(walk.name, walk.bytes);
    bool read = false;
    std::uint64_t reads = 0;
    {
      io::ScopedIoSeam seam;
      io::Arm(io::Plan{io::kRead, 0});
      read = walk.reads(WFile(walk.name));
      reads = io::Seen(io::kRead);
      io::Disarm();
    }
    EXPECT_TRUE(read) << walk.what;
    // 64 KiB of headers: a few reads of a window each, far fewer than one per header.
    EXPECT_LE(reads, 64u) << walk.what << ": " << reads << " reads for " << kHeaders << " headers";
  }
}

}  // namespace
}  // namespace raruz::test
