// The framing of a comic binary block, walked one way by the loader (over bytes in
// memory) and by the file readers (over chunk headers read from the file). Internal.
#pragma once

#include <cctype>
#include <cstdint>

#include "comic/comic_binary_chunks.h"

namespace raruz::comic::binary {

// "cf4" in any letter case, NUL-terminated inside the tag.
inline bool IsBlockTag(const Tag& tag) {
  for (std::size_t i = 0; i < sizeof tag.text; ++i) {
    const auto c = static_cast<unsigned char>(tag.text[i]);
    if (std::tolower(c) != static_cast<unsigned char>(kFileTag.text[i])) return false;
  }
  return true;
}

// Walks the `count` chunks that follow the file header of a block of `length` bytes.
// Every chunk header must leave at least one byte of the block after it; a chunk of a
// known kind must hold its payload inside the block and is then passed whole, any other
// passes only its header (the next header starts where its payload would).
// `header_at(pos, chunk)` fetches the 16 bytes at `pos` (false: they cannot be had);
// `payload(pos, chunk, read)` is given each known chunk (false refuses it).
// True when every chunk framed; `end` is then the offset past the last byte passed.
template <class HeaderAt, class Payload>
bool WalkChunks(std::uint32_t length, std::int32_t count, HeaderAt&& header_at,
                Payload&& payload, std::uint64_t& end) {
  std::uint64_t pos = sizeof(FileHeader);
  for (std::int32_t i = 0; i < count; ++i) {
    if (pos + sizeof(ChunkHeader) >= length) return false;
    ChunkHeader chunk;
    if (!header_at(pos, chunk)) return false;
    pos += sizeof(ChunkHeader);
    const ChunkReader read = FindChunkReader(chunk);
    if (read == nullptr) continue;
    if (pos + chunk.size > length || !payload(pos, chunk, read)) return false;
    pos += chunk.size;
  }
  end = pos;
  return true;
}

}  // namespace raruz::comic::binary
