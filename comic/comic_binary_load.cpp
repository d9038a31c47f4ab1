// LoadFromBinary: walks the chunks of a comic binary block, hands each to its reader,
// and only when every chunk has been read gives the record and the images to the caller.
#include <algorithm>
#include <array>
#include <cctype>

#include "comic/comic_binary_chunks.h"
#include "comic/comic_store.h"

namespace raruz::comic::binary {
namespace {

// "cf4" in any letter case, NUL-terminated inside the tag.
bool IsBlockTag(const Tag& tag) {
  for (std::size_t i = 0; i < sizeof tag.text; ++i) {
    const auto c = static_cast<unsigned char>(tag.text[i]);
    if (std::tolower(c) != static_cast<unsigned char>(kFileTag.text[i])) return false;
  }
  return true;
}

}  // namespace

int LoadBlock(CJXDOMemComic& store, ColorScan scan_color, BlockSource& block,
              std::uint32_t length, int stampID, _JXDOMemComicTemplateExTbU* rec,
              _KVImage* stamp, _KVImage* original) {
  FileHeader header;
  if (rec == nullptr || length < sizeof header || !block.Copy(0, &header, sizeof header) ||
      !IsBlockTag(header.tag)) {
    return 0;
  }

  LoadState state(length, stamp, original);
  // A reader is given only what it reads of its payload, so a chunk of any size costs
  // at most this much; an image's pixels are fetched when the last one is decoded.
  std::array<std::byte, kMostPayloadRead> head;
  std::uint64_t pos = sizeof(FileHeader);
  for (std::int32_t i = 0; i < header.count; ++i) {
    // A chunk header and at least one byte after it.
    if (pos + sizeof(ChunkHeader) >= length) return 0;
    ChunkHeader chunk;
    if (!block.Copy(pos, &chunk, sizeof chunk)) return 0;
    pos += sizeof(ChunkHeader);
    const ChunkRead kind = FindChunkReader(chunk);
    if (kind.read == nullptr) continue;  // the next header starts where this payload would
    if (pos + chunk.size > length) return 0;
    const std::uint32_t n = std::min(chunk.size, kind.bytes);
    state.payload_at = pos;
    state.payload_size = chunk.size;
    if (!block.Copy(pos, head.data(), n) || !kind.read(Bytes(head.data(), n), state)) return 0;
    if (state.color) {
      (store.*scan_color)(state.rec.TextInfo, state.color->text, state.color->last);
      state.color.reset();
    }
    pos += chunk.size;
  }

  if (!state.stamp.Decode(block) || !state.original.Decode(block)) return 0;
  state.rec.Stamp.StampImageID = static_cast<std::int16_t>(stampID);
  if (!state.valid_stamp) ApplyStampDefaults(state.rec.Stamp);
  *rec = state.rec;
  state.stamp.Commit();
  state.original.Commit();
  return 1;
}

}  // namespace raruz::comic::binary

int CJXDOMemComic::LoadFromBinary(const unsigned char* data, unsigned long length, int stampID,
                                  _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                                  _KVImage* original) {
  // Sizes of the format are 32 bits.
  const auto block_length = static_cast<std::uint32_t>(length);
  if (data == nullptr) return 0;
  raruz::comic::binary::SpanBlockSource block(
      {reinterpret_cast<const std::byte*>(data), block_length});
  return raruz::comic::binary::LoadBlock(*this, &CJXDOMemComic::String2Color, block, block_length,
                                         stampID, rec, stamp, original);
}
