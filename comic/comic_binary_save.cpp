// SaveToBinary: lays out one template's chunks in their fixed order, counting the
// block's length, and with a buffer writes them there.
#include <cstring>
#include <optional>
#include <type_traits>

#include "comic/comic_binary_format.h"
#include "comic/comic_binary_image.h"
#include "comic/comic_counts.h"
#include "comic/comic_store.h"

namespace {

using namespace raruz::comic::binary;

// Emits chunks at increasing offsets from the file header on; without a buffer it only
// counts. Lengths are summed in 64 bits so that an oversized block is seen, not wrapped.
class BlockWriter {
 public:
  explicit BlockWriter(std::byte* buf) : buf_(buf) {}

  // `write` fills the payload's `size` bytes.
  template <class WritePayload>
  void Chunk(const Tag& tag, std::int32_t value, std::uint32_t size, WritePayload&& write) {
    if (buf_ != nullptr) {
      Store(buf_ + pos_, ChunkHeader{tag, value, size, 0});
      write(buf_ + pos_ + sizeof(ChunkHeader));
    }
    pos_ += sizeof(ChunkHeader) + std::uint64_t{size};
    ++count_;
  }

  // A payload that is the first `size` bytes of a plain struct.
  template <class T>
  void Plain(const Tag& tag, const T& payload, std::uint32_t size = sizeof(T)) {
    static_assert(std::is_trivially_copyable_v<T>);
    Chunk(tag, 0, size, [&](std::byte* out) { std::memcpy(out, &payload, size); });
  }

  void Finish() {
    if (buf_ != nullptr) Store(buf_, FileHeader{kFileTag, count_});
  }
  std::uint64_t length() const { return pos_; }

 private:
  std::byte* buf_;
  std::uint64_t pos_ = sizeof(FileHeader);
  std::int32_t count_ = 0;
};

void WriteTracks(BlockWriter& out, const _JXDOMemComicTemplateExTbU& rec) {
  for (std::int32_t t = 0; t < raruz::comic::kTrackCount; ++t) {
    // A count above 64 stands for the 64 keys the track has.
    const int keys = raruz::comic::KeysInTrack(rec.Tracks[t]);
    if (keys == 0) continue;
    out.Chunk(kTrkTag, t, static_cast<std::uint32_t>(keys) * sizeof(FileKey),
              [&](std::byte* payload) {
                for (int k = 0; k < keys; ++k)
                  Store(payload + k * sizeof(FileKey), KeyToFile(rec.Tracks[t].Keys[k]));
              });
  }
}

// The image chunk; `pixels` is null while only counting.
void WriteImage(BlockWriter& out, const Tag& tag, const _KVImage& image, std::uint32_t size,
                const std::uint8_t* pixels) {
  out.Chunk(tag, 0, size, [&](std::byte* payload) { WriteImagePayload(image, pixels, payload); });
}

std::uint64_t LayOut(std::byte* buf, const _JXDOMemComicTemplateExTbU& rec,
                     const _KVImage& stamp, std::uint32_t stamp_size, const std::uint8_t* stamp_px,
                     const _KVImage* original, std::uint32_t original_size,
                     const std::uint8_t* original_px) {
  BlockWriter out(buf);
  out.Plain(kTmpTag, TmpFromRecord(rec));
  WriteTracks(out, rec);
  out.Plain(kSifTag, rec.Stamp);
  if (rec.HasExtInfo != 0) out.Plain(kExtTag, rec.ExtInfo);
  WriteImage(out, kImgTag, stamp, stamp_size, stamp_px);
  if (rec.HasTextInfo == 1) {
    out.Plain(kTxtTag, TxtFromStyle(rec.TextInfo));
    out.Plain(kTifTag, TifFromStyle(rec.TextInfo), kTifSize);
    out.Plain(kTiuTag, TiuFromStyle(rec.TextInfo));
    WriteImage(out, kOriTag, *original, original_size, original_px);
  }
  out.Finish();
  return out.length();
}

}  // namespace

unsigned long CJXDOMemComic::SaveToBinary(unsigned char* buf, int /*ignored*/,
                                          _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                                          _KVImage* original) {
  if (rec == nullptr || stamp == nullptr || !KVImageHasPixels(stamp)) return 0;
  const bool with_text = rec->HasTextInfo == 1;
  // The original travels with the text style; its pixels are read like the stamp's.
  if (with_text && (original == nullptr || !KVImageHasPixels(original))) return 0;

  const std::optional<std::uint32_t> stamp_size = ImagePayloadSize(*stamp);
  const std::optional<std::uint32_t> original_size =
      with_text ? ImagePayloadSize(*original) : std::optional<std::uint32_t>(0);
  if (!stamp_size || !original_size) return 0;
  const std::uint64_t length =
      LayOut(nullptr, *rec, *stamp, *stamp_size, nullptr, original, *original_size, nullptr);
  if (length > 0xFFFFFFFFu) return 0;
  if (buf == nullptr) return static_cast<unsigned long>(length);

  // Both images stay locked while the block is written; one that cannot be reached
  // leaves the buffer untouched.
  const KVImagePixels stamp_pixels(*stamp);
  std::optional<KVImagePixels> original_pixels;
  if (with_text) original_pixels.emplace(*original);
  if (stamp_pixels.data() == nullptr) return 0;
  if (with_text && original_pixels->data() == nullptr) return 0;
  LayOut(reinterpret_cast<std::byte*>(buf), *rec, *stamp, *stamp_size, stamp_pixels.data(),
         original, *original_size, with_text ? original_pixels->data() : nullptr);
  return static_cast<unsigned long>(length);
}
