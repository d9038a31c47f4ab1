// LoadFromBinary: walks the chunks of a comic binary block, hands each to its reader,
// and only when every chunk has been read gives the record and the images to the caller.
#include <cctype>

#include "comic/comic_binary_chunks.h"
#include "comic/comic_store.h"

namespace {

using namespace raruz::comic::binary;

// "cf4" in any letter case, NUL-terminated inside the tag.
bool IsBlockTag(const Tag& tag) {
  for (std::size_t i = 0; i < sizeof tag.text; ++i) {
    const auto c = static_cast<unsigned char>(tag.text[i]);
    if (std::tolower(c) != static_cast<unsigned char>(kFileTag.text[i])) return false;
  }
  return true;
}

}  // namespace

int CJXDOMemComic::LoadFromBinary(const unsigned char* data, unsigned long length, int stampID,
                                  _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                                  _KVImage* original) {
  // Sizes of the format are 32 bits.
  const auto block_length = static_cast<std::uint32_t>(length);
  if (rec == nullptr || data == nullptr || block_length < sizeof(FileHeader)) return 0;
  const Bytes block(reinterpret_cast<const std::byte*>(data), block_length);
  const auto header = Load<FileHeader>(block.data());
  if (!IsBlockTag(header.tag)) return 0;

  LoadState state(block_length, stamp, original);
  std::uint64_t pos = sizeof(FileHeader);
  for (std::int32_t i = 0; i < header.count; ++i) {
    // A chunk header and at least one byte after it.
    if (pos + sizeof(ChunkHeader) >= block_length) return 0;
    const auto chunk = Load<ChunkHeader>(block.data() + pos);
    pos += sizeof(ChunkHeader);
    const ChunkReader read = FindChunkReader(chunk);
    if (read == nullptr) continue;  // the next header starts where this payload would
    if (pos + chunk.size > block_length) return 0;
    if (!read(block.subspan(pos, chunk.size), state)) return 0;
    if (state.color) {
      String2Color(state.rec.TextInfo, state.color->text, state.color->last);
      state.color.reset();
    }
    pos += chunk.size;
  }

  if (!state.stamp.Decode() || !state.original.Decode()) return 0;
  state.rec.Stamp.StampImageID = static_cast<std::int16_t>(stampID);
  if (!state.valid_stamp) ApplyStampDefaults(state.rec.Stamp);
  *rec = state.rec;
  state.stamp.Commit();
  state.original.Commit();
  return 1;
}
