// A comic template's chunks walked as the comic store walks them (an 8-byte header
// {tag, count}, then 16-byte chunk headers {tag, value, size, 0}): where a file is cut
// when the store refused it, what the store passed over, the images a binary block
// holds and the identifiers the library reads from it, all from chunk headers alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/read_window.h"

namespace tpltool {

enum class BlockForm {
  kBinary,    // ".cf4", or a comic package's "dat" entry: unknown chunks skip no payload
  kAuthored,  // ".cft": every chunk is followed by its payload
};

// Size and pixel format of an image, as its chunk's head gives them.
struct ImageShape {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The images of a binary block as the loader would give them: the last "img" and the
// last "ori" chunk it reads (a later one replaces an earlier one).
struct BlockImages {
  // Every image chunk the loader reaches passes the checks it makes before it reads
  // pixels, so that a load without the images is refused exactly when one with them
  // is. False leaves nothing to trust in `stamp` and `original`.
  bool sound = true;
  std::optional<ImageShape> stamp;
  std::optional<ImageShape> original;
};

// The GUID and custom identifier of a binary block, read as GetGUID and GetCustomGUID
// read them; 0 where those return 0.
struct BlockIdentifiers {
  std::uint32_t guid = 0;
  std::uint32_t custom_id = 0;
};

// A block of `length` bytes at `offset` of a file, read through a window so that the
// chunk headers of a small block cost one read (none when the window already holds
// them), and those of a large one a read each only where pixels lie between them.
class ComicBlock {
 public:
  ComicBlock(const ReadWindow& file, std::uint64_t offset, std::uint64_t length);
  ComicBlock(const ComicBlock&) = delete;
  ComicBlock& operator=(const ComicBlock&) = delete;

  // "the template ends inside chunk 3 ("img") at byte 180 of 240"; empty when the
  // block holds all the chunks its header counts.
  std::string WhereCut(BlockForm form) const;
  // The chunks the store reads past without taking what they hold, in words: a "trk"
  // chunk that names a track outside 0 to 3.
  std::vector<std::string> PassedOverChunks(BlockForm form) const;
  BlockImages Images() const;
  BlockIdentifiers Identifiers() const;

 private:
  struct Chunk;
  template <class Seen>
  std::string Walk(BlockForm form, Seen&& seen) const;
  // `n` bytes from `pos` of the block; false when the block or the file ends first.
  bool Read(std::uint64_t pos, void* out, std::size_t n) const;

  const ReadWindow& file_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

}  // namespace tpltool
