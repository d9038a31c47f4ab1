// Images in the comic binary format ("img", "ori"): the raw payload written from a
// caller's image, and an image read from a block, held aside until the whole block has
// been read so that a failed load leaves the caller's image as it was. Internal.
#pragma once

#include <cstdint>
#include <optional>

#include "comic/comic_binary_format.h"
#include "comic/comic_binary_source.h"
#include "image/record/kv_image.h"

namespace raruz::comic::binary {

// Payload bytes of an image: the 12-byte header plus width x height x bytes per pixel.
// Empty for a negative size or a payload past 32 bits.
std::optional<std::uint32_t> ImagePayloadSize(const _KVImage& image);

// Writes the header and the rows one after the other, top row first, without the
// padding of padded rows. `pixels` is the image's locked pixel memory.
void WriteImagePayload(const _KVImage& image, const std::uint8_t* pixels, std::byte* out);

class StagedImage {
 public:
  // A null target skips its chunks.
  explicit StagedImage(_KVImage* target);
  ~StagedImage();
  StagedImage(const StagedImage&) = delete;
  StagedImage& operator=(const StagedImage&) = delete;

  bool wanted() const { return target_ != nullptr; }
  // Checks the image a payload describes (`head`: its first bytes, at least the image
  // header when the payload holds one) and keeps where the payload lies in the block
  // as the one to decode; a later payload replaces it. False for a corrupt payload (too
  // short, bad format or size, a buffer larger than the whole block) or an image the
  // target cannot take.
  bool Read(Bytes head, std::uint64_t payload_at, std::uint32_t payload_size,
            std::uint32_t block_length);
  // Creates the image of the last payload read and copies its pixel bytes in from the
  // block, as far as the buffer reaches; true with nothing to do. False when its pixel
  // memory cannot be made or the block's bytes cannot be had.
  bool Decode(BlockSource& block);
  // Hands the image decoded to the target, releasing the target's previous pixels.
  void Commit();

 private:
  struct Pending {
    ImageHeader header;
    std::uint64_t pixels_at;    // block offset of the pixel bytes
    std::uint32_t pixel_bytes;  // as many as the payload holds
    std::int32_t buffer_size;   // the whole buffer, spare bytes included
  };
  _KVImage* target_;
  _KVImage staged_;
  std::optional<Pending> pending_;
  bool read_ = false;
};

}  // namespace raruz::comic::binary
