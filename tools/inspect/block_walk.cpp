// The comic store's walk over a template block, reading only chunk headers.
#include "inspect/block_walk.h"

#include <cstring>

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

}  // namespace

std::string WhereCut(const InputFile& in, std::uint64_t offset, std::uint64_t length, BlockForm form) {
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
    const std::string tag(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), 4));
    const std::uint32_t size = U32(header + 8);
    if (form == BlockForm::kBinary) {
      if (pos == length)
        return "the template ends right after the header of " + chunk + " (\"" + tag + "\") of " + std::to_string(count);
      if (!BinaryReaderTakes(header, static_cast<std::int32_t>(U32(header + 4)))) continue;
    }
    if (pos + size > length)
      return "the template ends inside " + chunk + " (\"" + tag + "\") of " + std::to_string(count) + ", at byte " +
             std::to_string(length - pos) + " of " + std::to_string(size);
    pos += size;
  }
  return {};
}

}  // namespace tpltool
