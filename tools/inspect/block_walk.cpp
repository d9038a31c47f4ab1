// The comic store's walks over a template block, reading only chunk headers and the
// first bytes of the payloads the loader checks.
#include "inspect/block_walk.h"

#include <cstring>

#include <RARUZezAvudad.h>

#include "text/template_text.h"

namespace tpltool {
namespace {

constexpr std::uint64_t kHeader = 8;
constexpr std::uint64_t kChunkHeader = 16;
constexpr std::uint32_t kImageHead = 12;     // width, height, format before the pixels
constexpr std::uint32_t kIdentifierBytes = 16;  // of the "tmp" payload

std::uint32_t U32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The chunks the binary reader takes; any other is passed over without its payload.
bool BinaryReaderTakes(const unsigned char* tag, std::int32_t value) {
  static const char* const kTags[] = {"tmp", "ext", "img", "ori", "sif", "fil", "txt", "tif", "tiu"};
  if (std::memcmp(tag, "trk", 4) == 0) return value >= 0 && value < 4;
  for (const char* t : kTags)
    if (std::memcmp(tag, t, 4) == 0) return true;
  return false;
}

// Whether the loader takes an image chunk into a heap image of packed rows: a payload
// that holds the image's head, no negative size, a known format, and a buffer (spare
// bytes included) of at least one byte and no larger than the whole block.
bool LoaderTakesImage(std::uint32_t payload_size, const unsigned char* head, std::uint64_t block_length) {
  if (payload_size < kImageHead) return false;
  const auto width = static_cast<std::int32_t>(U32(head));
  const auto height = static_cast<std::int32_t>(U32(head + 4));
  if (width < 0 || height < 0) return false;
  std::int32_t stride = 0, size = 0;
  return KVImageBufferSize(width, height, U32(head + 8), false, &stride, &size) && size >= 1 &&
         static_cast<std::uint64_t>(size) <= block_length;
}

bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The leading decimal number of the identifier bytes as the C run-time's strtoul reads
// it: white space and a sign allowed, the largest value on overflow, 0 for no number.
std::uint32_t GuidOf(const unsigned char (&head)[kIdentifierBytes]) {
  std::size_t at = 0;
  while (at < kIdentifierBytes && IsCSpace(head[at])) ++at;
  bool negative = false;
  if (at < kIdentifierBytes && (head[at] == '+' || head[at] == '-')) negative = head[at++] == '-';
  std::uint64_t value = 0;
  for (; at < kIdentifierBytes && head[at] >= '0' && head[at] <= '9'; ++at) {
    value = value * 10 + (head[at] - '0');
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  const auto low = static_cast<std::uint32_t>(value);
  return negative ? 0u - low : low;
}

}  // namespace

struct ComicBlock::Chunk {
  std::int32_t index, count;
  unsigned char tag[4];
  std::int32_t value;
  std::uint32_t size;
  std::uint64_t payload;  // block offset of the payload's first byte
};

ComicBlock::ComicBlock(const ReadWindow& file, std::uint64_t offset, std::uint64_t length)
    : file_(file), offset_(offset), length_(length) {}

bool ComicBlock::Read(std::uint64_t pos, void* out, std::size_t n) const {
  return pos <= length_ && n <= length_ - pos && file_.ReadAt(offset_ + pos, out, n) == n;
}

// The chunks as the store walks them, each given to `seen` with its place; where the
// block is cut, in words, or empty when it holds every chunk.
template <class Seen>
std::string ComicBlock::Walk(BlockForm form, Seen&& seen) const {
  unsigned char head[kHeader];
  if (!Read(0, head, sizeof head))
    return "the template ends inside its 8-byte header, at byte " + std::to_string(length_);
  const auto count = static_cast<std::int32_t>(U32(head + 4));
  std::uint64_t pos = kHeader;
  // The words are made only for the chunk where the block ends.
  const auto chunk = [&](std::int32_t i) { return "chunk " + std::to_string(i + 1); };
  const auto tag_of = [](const unsigned char* tag) { return TagForDisplay(reinterpret_cast<const char*>(tag), 4); };
  for (std::int32_t i = 0; i < count; ++i) {
    if (pos + kChunkHeader > length_)
      return "the template ends inside the header of " + chunk(i) + " of " + std::to_string(count) + ", at byte " +
             std::to_string(length_ - pos) + " of 16";
    unsigned char header[kChunkHeader];
    if (!Read(pos, header, sizeof header)) return "the file is shorter than it was";
    pos += kChunkHeader;
    Chunk c{i, count, {}, static_cast<std::int32_t>(U32(header + 4)), U32(header + 8), pos};
    std::memcpy(c.tag, header, sizeof c.tag);
    if (form == BlockForm::kBinary) {
      // The loader wants a byte after every chunk header.
      if (pos == length_)
        return "the template ends right after the header of " + chunk(i) + " (\"" + tag_of(c.tag) + "\") of " +
               std::to_string(count);
      if (!BinaryReaderTakes(header, c.value)) {
        seen(c);
        continue;
      }
    }
    if (pos + c.size > length_)
      return "the template ends inside " + chunk(i) + " (\"" + tag_of(c.tag) + "\") of " + std::to_string(count) +
             ", at byte " + std::to_string(length_ - pos) + " of " + std::to_string(c.size);
    seen(c);
    pos += c.size;
  }
  return {};
}

std::string ComicBlock::WhereCut(BlockForm form) const {
  return Walk(form, [](const Chunk&) {});
}

std::vector<std::string> ComicBlock::PassedOverChunks(BlockForm form) const {
  std::vector<std::string> out;
  Walk(form, [&](const Chunk& c) {
    if (std::memcmp(c.tag, "trk", 4) == 0 && (c.value < 0 || c.value >= 4))
      out.push_back("chunk " + std::to_string(c.index + 1) + " of " + std::to_string(c.count) + " (\"trk\") names track " +
                    std::to_string(static_cast<std::uint32_t>(c.value)) +
                    ", not 0 to 3: the library passes over it, and the keys it holds are not read");
  });
  return out;
}

BlockImages ComicBlock::Images() const {
  BlockImages out;
  // A walk cut short leaves a block the loader refuses whatever its images hold.
  Walk(BlockForm::kBinary, [&](const Chunk& c) {
    const bool stamp = std::memcmp(c.tag, "img", 4) == 0;
    if (!out.sound || (!stamp && std::memcmp(c.tag, "ori", 4) != 0)) return;
    unsigned char head[kImageHead] = {};
    if (c.size >= kImageHead && !Read(c.payload, head, sizeof head)) out.sound = false;
    if (!out.sound || !LoaderTakesImage(c.size, head, length_)) {
      out.sound = false;
      return;
    }
    const ImageShape shape{static_cast<std::int32_t>(U32(head)), static_cast<std::int32_t>(U32(head + 4)),
                           U32(head + 8)};
    (stamp ? out.stamp : out.original) = shape;
  });
  return out;
}

BlockIdentifiers ComicBlock::Identifiers() const {
  // Unlike the loader, the identifier readers skip every chunk's payload, and stop at
  // the first "tmp" chunk.
  unsigned char head[kHeader];
  if (!Read(0, head, sizeof head)) return {};
  const auto count = static_cast<std::int32_t>(U32(head + 4));
  std::uint64_t pos = kHeader;
  for (std::int32_t i = 0; i < count; ++i) {
    unsigned char header[kChunkHeader];
    if (!Read(pos, header, sizeof header)) return {};
    pos += kChunkHeader;
    const std::uint32_t size = U32(header + 8);
    if (std::memcmp(header, "tmp", 4) == 0) {
      unsigned char bytes[kIdentifierBytes];
      if (size < kIdentifierBytes || !Read(pos, bytes, sizeof bytes)) return {};
      return BlockIdentifiers{GuidOf(bytes), U32(bytes + 12)};
    }
    if (size > length_ - pos) return {};
    pos += size;
  }
  return {};
}

}  // namespace tpltool
