// Raw image payloads of the comic binary format: written from the caller's image, read
// into an image of our own that replaces the caller's only when the whole load succeeds.
#include "comic/comic_binary_image.h"

#include <algorithm>
#include <cstring>

#include "image/record/kv_image_fill.h"

namespace raruz::comic::binary {
namespace {

std::int64_t RowBytes(const _KVImage& image) {
  return std::int64_t{image.width} * image.bytesPerPixel;
}

// A borrowed buffer is never reallocated: it takes only an image of its own size,
// format and row layout, and only when it has rows to fill.
bool BorrowedCanTake(const _KVImage& target, const ImageHeader& header, std::int32_t stride) {
  return target.width == header.width && target.height == header.height &&
         target.format == header.format && target.stride == stride &&
         KVImageHasPixels(&target) && std::int64_t{stride} * header.height >= 1;
}

}  // namespace

std::optional<std::uint32_t> ImagePayloadSize(const _KVImage& image) {
  if (image.width < 0 || image.height < 0 || image.bytesPerPixel < 0) return std::nullopt;
  const std::int64_t size = kImageHeaderSize + RowBytes(image) * image.height;
  if (size > std::int64_t{0xFFFFFFFF}) return std::nullopt;
  return static_cast<std::uint32_t>(size);
}

void WriteImagePayload(const _KVImage& image, const std::uint8_t* pixels, std::byte* out) {
  Store(out, ImageHeader{image.width, image.height, image.format});
  out += kImageHeaderSize;
  const auto row_bytes = static_cast<std::size_t>(RowBytes(image));
  if (row_bytes == 0) return;
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::memcpy(out, pixels + static_cast<std::ptrdiff_t>(y) * image.stride, row_bytes);
    out += row_bytes;
  }
}

StagedImage::StagedImage(_KVImage* target) : target_(target) {
  std::memset(&staged_, 0, sizeof staged_);
  if (target_ == nullptr) return;
  // A borrowed buffer cannot be handed over: such a target is filled by copying.
  staged_.storage = target_->storage == KV_STORAGE_BORROWED ? KV_STORAGE_HEAP : target_->storage;
  staged_.alignRows = target_->alignRows;
}

StagedImage::~StagedImage() { KVImageFree(&staged_); }

bool StagedImage::Read(Bytes head, std::uint64_t payload_at, std::uint32_t payload_size,
                       std::uint32_t block_length) {
  if (head.size() < kImageHeaderSize || payload_size < kImageHeaderSize) return false;
  const auto header = Load<ImageHeader>(head.data());
  // A negative size is corrupt data, even where the spare bytes would make a buffer.
  if (header.width < 0 || header.height < 0) return false;
  // A block describes no image larger than itself: the image's rows, unpadded, fit in
  // the block's length. A target with padded rows takes at most 3 bytes a row more.
  std::int32_t stride = 0;
  std::int32_t buffer_size = 0;
  if (!KVImageBufferSize(header.width, header.height, header.format, false, &stride,
                         &buffer_size) ||
      buffer_size < 1 || static_cast<std::uint32_t>(buffer_size) > block_length) {
    return false;
  }
  if (!KVImageBufferSize(header.width, header.height, header.format, staged_.alignRows != 0,
                         &stride, &buffer_size)) {
    return false;
  }
  if (target_->storage == KV_STORAGE_BORROWED && !BorrowedCanTake(*target_, header, stride)) {
    return false;
  }
  // Only the last image of its kind reaches the target, so only that one is made: a
  // block of many image chunks costs the bytes of its chunks, not a picture for each.
  pending_ = Pending{header, payload_at + kImageHeaderSize, payload_size - kImageHeaderSize,
                     buffer_size};
  return true;
}

bool StagedImage::Decode(BlockSource& block) {
  if (!pending_) return true;
  const Pending pending = *pending_;
  pending_.reset();
  const ImageHeader& header = pending.header;
  // Packed rows are copied in one run and only what the block does not hold is cleared;
  // padded rows start from a cleared buffer.
  std::int32_t stride = 0;
  std::int32_t size = 0;
  const bool packed =
      KVImageBufferSize(header.width, header.height, header.format, staged_.alignRows != 0,
                        &stride, &size) &&
      std::int64_t{stride} == std::int64_t{header.width} * kKVBytesPerPixel[header.format];
  const KVResult created =
      packed ? KVImageCreateForFill(&staged_, header.width, header.height, header.format)
             : KVImageCreate(&staged_, header.width, header.height, header.format, &KVColorZero);
  if (created < 0) return false;
  const KVImagePixels pixels(staged_);
  if (pixels.data() == nullptr) return false;

  std::uint64_t at = pending.pixels_at;
  std::size_t left = pending.pixel_bytes;
  const auto row_bytes = static_cast<std::size_t>(RowBytes(staged_));
  if (row_bytes == static_cast<std::size_t>(staged_.stride)) {
    const auto size = static_cast<std::size_t>(pending.buffer_size);
    const std::size_t n = std::min(left, size);
    if (!block.Copy(at, pixels.data(), n)) return false;
    std::memset(pixels.data() + n, 0, size - n);
  } else {
    // Padded rows: the block holds them packed.
    for (std::int32_t y = 0; y < staged_.height && left > 0; ++y) {
      const std::size_t n = std::min(left, row_bytes);
      if (!block.Copy(at, pixels.row(staged_, y), n)) return false;
      at += n;
      left -= n;
    }
  }
  read_ = true;
  return true;
}

void StagedImage::Commit() {
  if (!read_) return;
  if (target_->storage == KV_STORAGE_BORROWED) {
    // Same size and format, checked on reading: the copy reuses the borrowed buffer.
    KVImageCopy(target_, &staged_);
    return;
  }
  KVImageFree(target_);
  target_->width = staged_.width;
  target_->height = staged_.height;
  target_->bytesPerPixel = staged_.bytesPerPixel;
  target_->format = staged_.format;
  target_->pixels = staged_.pixels;
  target_->stride = staged_.stride;
  target_->mmfHandle = staged_.mmfHandle;
  target_->lockCount = 0;
  // The buffer is the target's now; the destructor frees an empty record.
  const std::int16_t storage = staged_.storage;
  const std::int16_t align = staged_.alignRows;
  std::memset(&staged_, 0, sizeof staged_);
  staged_.storage = storage;
  staged_.alignRows = align;
  read_ = false;
}

}  // namespace raruz::comic::binary
