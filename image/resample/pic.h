// Row access to a caller's contiguous pixel buffer: 8-bit pictures of B, G, R bytes and
// float pictures of R, G, B floats, three channels a pixel, rows without padding. The
// resampler works on the caller's rows in place; alpha, constant in both kinds, is
// never computed, since no output carries it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raruz::image {

inline constexpr int kPictureChannels = 3;

enum class PictureKind { kBytes, kFloats };

struct Picture {
  PictureKind kind;
  void* data;
  std::int32_t width;
  std::int32_t height;

  std::size_t elementSize() const { return kind == PictureKind::kBytes ? 1 : sizeof(float); }
  std::size_t rowElements() const { return std::size_t(width) * kPictureChannels; }
  std::size_t rowBytes() const { return rowElements() * elementSize(); }

  std::uint8_t* byteRow(std::int32_t y) const {
    return static_cast<std::uint8_t*>(data) + std::size_t(y) * rowBytes();
  }
  float* floatRow(std::int32_t y) const { return reinterpret_cast<float*>(byteRow(y)); }
};

// The picture over `pixels` for a pixel size of 3 (bytes) or 12 (floats); false for
// any other size.
bool MakePicture(void* pixels, std::int32_t width, std::int32_t height, int bytesPerPixel,
                 Picture* out);

}  // namespace raruz::image
