// Creating an image that its caller fills at once: the buffer is not cleared first,
// since every byte of it is written next. Internal: the loaders' fast path.
#pragma once

#include <cstdint>

#include "image/record/kv_image.h"

// KVImageCreate without the clear of a new heap buffer: the caller writes all `size`
// bytes that KVImageBufferSize gives for the image (rows and spare bytes) before the
// pixels are read. A reused buffer, or a new memory-mapped block, is as KVImageCreate
// leaves it.
KVResult KVImageCreateForFill(_KVImage* image, std::int32_t width, std::int32_t height,
                              std::uint32_t format);
