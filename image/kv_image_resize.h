// KVImageResize: scales an image to a new size. BGR and float RGB images go through
// the library's own filtered zoom ("triangle" both ways); BGRA images through the codec
// library's zoom, alpha included.
#pragma once

#include <cstdint>

#include "image/kv_image.h"
#include "platform/export.h"

// Scales `src` to width x height into `dst`, or into `src` itself when `dst` is null or
// the same record (the record keeps its storage kind). The same size gives a plain copy.
// Results:
//   KV_OK               scaled (an empty source leaves the zero-filled target)
//   KV_E_INVALIDARG     no source pixels, a size below 1, a format other than 0, 1 or 6,
//                       or the target could not take the new size (borrowed storage)
//   KV_E_OUTOFMEMORY    the target, a temporary or the codec library's zoom got no memory
//   KV_E_FAIL           the zoom failed, or the codec library could not wrap or hand back
//                       the pixels
RARUZ_API KVResult KVImageResize(_KVImage* src, std::int32_t width, std::int32_t height,
                                 _KVImage* dst);
