// Fuzz target: bytes read as a ".cft" template, a ".sib" stamp file and a block whose
// identifiers are looked for. Every chunk size and count comes from the input; no read
// may pass its end, which the sanitizers judge.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comic/comic_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace raruz::comic::files;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

  _JXDOMemComicTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  SpanSource cft(bytes);
  if (ParseCft(cft, rec)) {
    for (const ComicTrack& track : rec.Tracks)
      if (track.KeyCount > 64) __builtin_trap();
  }

  SpanSource sib(bytes);
  ParseSib(sib, rec.Stamp);

  std::uint8_t head[kIdentifierBytes];
  SpanSource block(bytes);
  if (ReadIdentifierBytes(block, head)) {
    volatile std::uint32_t guid = GuidFromIdentifierBytes(head);
    volatile std::uint32_t custom = CustomIdFromIdentifierBytes(head);
    (void)guid;
    (void)custom;
  }
  return 0;
}
