/// \file
/// image/resample: the resampler: the filter table (filt), the filtered zoom (zoom), its
/// row arithmetic (scanline), pictures over a caller's buffers (pic) and KVImageResize.
/// Uses image/record, and the codec adapter in image/load for the BGRA zoom.
///
/// The resampler's entry points. KVImageResize scales an image record: BGR and float RGB
/// images go through the library's own filtered zoom, KVZoomPixels ("triangle" both
/// ways); BGRA images through the codec library's zoom, alpha included.
#pragma once

#include <cstdint>

#include "image/record/kv_image.h"
#include "platform/export.h"

/// Scales `src` to width x height into `dst`, or into `src` itself when `dst` is null or
/// the same record (the record keeps its storage kind). The same size gives a plain copy.
/// Results:
///   KV_OK               scaled (an empty source leaves the zero-filled target)
///   KV_E_INVALIDARG     no source pixels, a size below 1, a format other than 0, 1 or 6,
///                       or the target could not take the new size (borrowed storage)
///   KV_E_OUTOFMEMORY    the target, a temporary or the codec library's zoom got no memory
///   KV_E_FAIL           the zoom failed, or the codec library could not wrap or hand back
///                       the pixels
RARUZ_API KVResult KVImageResize(_KVImage* src, std::int32_t width, std::int32_t height,
                                 _KVImage* dst);

/// The filtered zoom over two contiguous pixel buffers, rows of width x bytesPerPixel
/// bytes without padding; bytesPerPixel 3 (B, G, R bytes) or 12 (float R, G, B). Returns
/// 1 on success, 0 when a buffer is null, the pixel size is neither, a size is negative,
/// or the work memory cannot be had. An empty source or destination writes nothing and
/// succeeds.
RARUZ_API int KVZoomPixels(const void* srcPixels, int srcWidth, int srcHeight,
                           int bytesPerPixel, int dstWidth, int dstHeight, void* dstPixels);
