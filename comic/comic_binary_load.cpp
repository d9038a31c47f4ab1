// LoadFromBinary: walks the chunks of a comic binary block, hands each to its reader,
// and only when every chunk has been read gives the record and the images to the caller.
#include "comic/comic_binary_walk.h"
#include "comic/comic_store.h"

namespace raruz::comic::binary {

int LoadBlock(CJXDOMemComic& store, ColorScan scan_color, Bytes held, std::uint32_t length,
              int stampID, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
              _KVImage* original) {
  if (rec == nullptr || held.data() == nullptr || length < sizeof(FileHeader) ||
      held.size() < sizeof(FileHeader) || held.size() > length) {
    return 0;
  }
  const auto header = Load<FileHeader>(held.data());
  if (!IsBlockTag(header.tag)) return 0;

  LoadState state(length, stamp, original);
  // The framing is checked against the block's length; the bytes read lie in `held`,
  // which a file reader has cut to what its own walk of the same framing accepted.
  const auto header_at = [&](std::uint64_t pos, ChunkHeader& chunk) {
    if (pos + sizeof chunk > held.size()) return false;
    chunk = Load<ChunkHeader>(held.data() + pos);
    return true;
  };
  const auto payload = [&](std::uint64_t pos, const ChunkHeader& chunk, ChunkReader read) {
    if (pos + chunk.size > held.size() || !read(held.subspan(pos, chunk.size), state)) {
      return false;
    }
    if (state.color) {
      (store.*scan_color)(state.rec.TextInfo, state.color->text, state.color->last);
      state.color.reset();
    }
    return true;
  };
  std::uint64_t end = 0;
  if (!WalkChunks(length, header.count, header_at, payload, end)) return 0;

  if (!state.stamp.Decode() || !state.original.Decode()) return 0;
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
  const raruz::comic::binary::Bytes block(reinterpret_cast<const std::byte*>(data),
                                          data == nullptr ? 0 : block_length);
  return raruz::comic::binary::LoadBlock(*this, &CJXDOMemComic::String2Color, block, block_length,
                                         stampID, rec, stamp, original);
}
