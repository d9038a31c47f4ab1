// SaveToBinary: lays out one template's chunks in their fixed order, counting the
// block's length, and with a buffer writes them there; WriteBlock writes the same bytes
// straight onto a file.
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "comic/comic_binary_format.h"
#include "comic/comic_binary_image.h"
#include "comic/comic_counts.h"
#include "comic/comic_store.h"
#include "platform/file.h"

namespace {

using namespace raruz::comic::binary;

// Emits chunks at increasing offsets from the file header on: into a buffer, or onto a
// file, or (with neither) it only counts. Lengths are summed in 64 bits so that an
// oversized block is seen, not wrapped. On a file the header goes first, so the chunk
// count must be known: it comes from a counting pass.
class BlockWriter {
 public:
  explicit BlockWriter(std::byte* buf) : buf_(buf) {}
  BlockWriter(CFile& file, std::int32_t count) : file_(&file) {
    std::byte header[sizeof(FileHeader)];
    Store(header, FileHeader{kFileTag, count});
    file_->Write(header, sizeof header);
  }

  // `write` fills the payload's `size` bytes.
  template <class WritePayload>
  void Chunk(const Tag& tag, std::int32_t value, std::uint32_t size, WritePayload&& write) {
    if (buf_ != nullptr) {
      Store(buf_ + pos_, ChunkHeader{tag, value, size, 0});
      write(buf_ + pos_ + sizeof(ChunkHeader));
    } else if (file_ != nullptr) {
      // Only the small chunks are staged; image chunks go through Image.
      staged_.resize(sizeof(ChunkHeader) + std::size_t{size});
      Store(staged_.data(), ChunkHeader{tag, value, size, 0});
      write(staged_.data() + sizeof(ChunkHeader));
      file_->Write(staged_.data(), static_cast<std::uint32_t>(staged_.size()));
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

  // An image chunk; `pixels` is null while only counting. Onto a file the rows are
  // written from the image's own memory, not copied first.
  void Image(const Tag& tag, const _KVImage& image, std::uint32_t size, const std::uint8_t* pixels) {
    if (file_ == nullptr) {
      Chunk(tag, 0, size, [&](std::byte* payload) { WriteImagePayload(image, pixels, payload); });
      return;
    }
    std::byte head[sizeof(ChunkHeader) + kImageHeaderSize];
    Store(head, ChunkHeader{tag, 0, size, 0});
    Store(head + sizeof(ChunkHeader), ImageHeader{image.width, image.height, image.format});
    file_->Write(head, sizeof head);
    // Sizes checked by ImagePayloadSize: the rows fit 32 bits.
    const std::uint32_t bytes = size - kImageHeaderSize;
    const auto row = static_cast<std::uint32_t>(image.width) *
                     static_cast<std::uint32_t>(image.bytesPerPixel);
    if (bytes != 0 && std::int64_t{row} == image.stride) {
      file_->Write(pixels, bytes);
    } else if (bytes != 0) {
      for (std::int32_t y = 0; y < image.height; ++y)
        file_->Write(pixels + static_cast<std::ptrdiff_t>(y) * image.stride, row);
    }
    pos_ += sizeof(ChunkHeader) + std::uint64_t{size};
    ++count_;
  }

  void Finish() {
    if (buf_ != nullptr) Store(buf_, FileHeader{kFileTag, count_});
  }
  std::uint64_t length() const { return pos_; }
  std::int32_t count() const { return count_; }

 private:
  std::byte* buf_ = nullptr;
  CFile* file_ = nullptr;
  std::vector<std::byte> staged_;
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

// Where the images' bytes come from: their sizes, and their locked pixels once the
// block is written (null while only counting).
struct BlockImages {
  const _KVImage& stamp;
  std::uint32_t stamp_size;
  const std::uint8_t* stamp_px;
  const _KVImage* original;
  std::uint32_t original_size;
  const std::uint8_t* original_px;
};

void LayOut(BlockWriter& out, const _JXDOMemComicTemplateExTbU& rec, const BlockImages& images) {
  out.Plain(kTmpTag, TmpFromRecord(rec));
  WriteTracks(out, rec);
  out.Plain(kSifTag, rec.Stamp);
  if (rec.HasExtInfo != 0) out.Plain(kExtTag, rec.ExtInfo);
  out.Image(kImgTag, images.stamp, images.stamp_size, images.stamp_px);
  if (rec.HasTextInfo == 1) {
    out.Plain(kTxtTag, TxtFromStyle(rec.TextInfo));
    out.Plain(kTifTag, TifFromStyle(rec.TextInfo), kTifSize);
    out.Plain(kTiuTag, TiuFromStyle(rec.TextInfo));
    out.Image(kOriTag, *images.original, images.original_size, images.original_px);
  }
  out.Finish();
}

// A block's image sizes, length and chunk count, from a counting pass.
struct BlockPlan {
  std::uint32_t stamp_size;
  std::uint32_t original_size;
  std::uint64_t length;
  std::int32_t count;
};

// Empty for an image that has no payload a block can hold, or a block past 32 bits.
std::optional<BlockPlan> PlanBlock(const _JXDOMemComicTemplateExTbU& rec, const _KVImage& stamp,
                                   const _KVImage* original) {
  const std::optional<std::uint32_t> s = ImagePayloadSize(stamp);
  const std::optional<std::uint32_t> o =
      rec.HasTextInfo == 1 ? ImagePayloadSize(*original) : std::optional<std::uint32_t>(0);
  if (!s || !o) return std::nullopt;
  BlockWriter count(nullptr);
  LayOut(count, rec, {stamp, *s, nullptr, original, *o, nullptr});
  if (count.length() > 0xFFFFFFFFu) return std::nullopt;
  return BlockPlan{*s, *o, count.length(), count.count()};
}

// Both images stay locked while the block is written through the writer `make` gives;
// one that cannot be reached writes nothing and gives false.
template <class MakeWriter>
bool WriteLocked(const _JXDOMemComicTemplateExTbU& rec, const _KVImage& stamp,
                 const _KVImage* original, const BlockPlan& plan, MakeWriter&& make) {
  const bool with_text = rec.HasTextInfo == 1;
  const KVImagePixels stamp_pixels(stamp);
  std::optional<KVImagePixels> original_pixels;
  if (with_text) original_pixels.emplace(*original);
  if (stamp_pixels.data() == nullptr) return false;
  if (with_text && original_pixels->data() == nullptr) return false;
  BlockWriter out = make();
  LayOut(out, rec, {stamp, plan.stamp_size, stamp_pixels.data(), original, plan.original_size,
                    with_text ? original_pixels->data() : nullptr});
  return true;
}

}  // namespace

namespace raruz::comic::binary {

bool WriteBlock(CFile& file, const _JXDOMemComicTemplateExTbU& rec, const _KVImage& stamp,
                const _KVImage* original) {
  const std::optional<BlockPlan> plan = PlanBlock(rec, stamp, original);
  return plan && WriteLocked(rec, stamp, original, *plan,
                             [&] { return BlockWriter(file, plan->count); });
}

}  // namespace raruz::comic::binary

unsigned long CJXDOMemComic::SaveToBinary(unsigned char* buf, int /*ignored*/,
                                          _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                                          _KVImage* original) {
  if (rec == nullptr || stamp == nullptr || !KVImageHasPixels(stamp)) return 0;
  // The original travels with the text style; its pixels are read like the stamp's.
  if (rec->HasTextInfo == 1 && (original == nullptr || !KVImageHasPixels(original))) return 0;
  const std::optional<BlockPlan> plan = PlanBlock(*rec, *stamp, original);
  if (!plan) return 0;
  if (buf == nullptr) return static_cast<unsigned long>(plan->length);
  // An image that cannot be reached leaves the buffer untouched.
  const bool written = WriteLocked(*rec, *stamp, original, *plan, [&] {
    return BlockWriter(reinterpret_cast<std::byte*>(buf));
  });
  return written ? static_cast<unsigned long>(plan->length) : 0;
}
