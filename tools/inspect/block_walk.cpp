// The comic store's walk over a template block, reading only chunk headers.
#include "inspect/block_walk.h"

#include <cstring>
#include <functional>

#include "text/template_text.h"

namespace tpltool {
namespace {

constexpr std::uint64_t kHeader = 8;
constexpr std::uint64_t kChunkHeader = 16;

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

// The chunks as the store walks them, each given to `seen` (when set) with its place;
// where the block is cut, in words, or empty when it holds every chunk.
struct Chunk {
  std::int32_t index, count;
  std::string tag;
  std::int32_t value;
};
std::string Walk(const InputFile& in, std::uint64_t offset, std::uint64_t length, BlockForm form,
                 const std::function<void(const Chunk&)>& seen) {
  unsigned char head[kHeader];
  if (length < kHeader || in.ReadAt(offset, head, sizeof head) < sizeof head)
    return "the template ends inside its 8-byte header, at byte " + std::to_string(length);
  const auto count = static_cast<std::int32_t>(U32(head + 4));
  std::uint64_t pos = kHeader;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string chunk = "chunk " + std::to_string(i + 1);
    if (pos + kChunkHeader > length)
      return "the template ends inside the header of " + chunk + " of " + std::to_string(count) + ", at byte " +
             std::to_string(length - pos) + " of 16";
    unsigned char header[kChunkHeader];
    if (in.ReadAt(offset + pos, header, sizeof header) < sizeof header) return "the file is shorter than it was";
    pos += kChunkHeader;
    const std::string tag = TagForDisplay(reinterpret_cast<const char*>(header), 4);
    const std::uint32_t size = U32(header + 8);
    const auto value = static_cast<std::int32_t>(U32(header + 4));
    if (seen) seen(Chunk{i, count, tag, value});
    if (form == BlockForm::kBinary) {
      if (pos == length)
        return "the template ends right after the header of " + chunk + " (\"" + tag + "\") of " + std::to_string(count);
      if (!BinaryReaderTakes(header, value)) continue;
    }
    if (pos + size > length)
      return "the template ends inside " + chunk + " (\"" + tag + "\") of " + std::to_string(count) + ", at byte " +
             std::to_string(length - pos) + " of " + std::to_string(size);
    pos += size;
  }
  return {};
}

}  // namespace

std::string WhereCut(const InputFile& in, std::uint64_t offset, std::uint64_t length, BlockForm form) {
  return Walk(in, offset, length, form, nullptr);
}

std::vector<std::string> PassedOverChunks(const InputFile& in, std::uint64_t offset, std::uint64_t length,
                                          BlockForm form) {
  std::vector<std::string> out;
  Walk(in, offset, length, form, [&](const Chunk& c) {
    if (c.tag == "trk" && (c.value < 0 || c.value >= 4))
      out.push_back("chunk " + std::to_string(c.index + 1) + " of " + std::to_string(c.count) + " (\"trk\") names track " +
                    std::to_string(static_cast<std::uint32_t>(c.value)) +
                    ", not 0 to 3: the library passes over it, and the keys it holds are not read");
  });
  return out;
}

}  // namespace tpltool
