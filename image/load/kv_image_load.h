/// \file
/// image/load: image files read into records: the whole-file read, the checks on a
/// file's bytes, the direct JPEG and PNG decoders and the codec adapter (the one way to
/// the codec library). Uses image/record, image/rgbe and platform/.
///
/// Reading image files into a _KVImage: the file type from the path's extension, the
/// whole file into memory, and its decode (RGBE for ".hdr", the codec library for the
/// six other types, most JPEG and PNG files through libjpeg and libpng directly with the
/// very same result), with the resolution and the PNG transparency rules.
///
/// Status codes (KVResult, see kv_image.h) of the loading operations:
///   KV_OK             the picture was loaded
///   KV_E_INVALIDARG   null path or image, unknown file type, or a picture whose buffer
///                     does not fit a signed 32-bit count
///   KV_E_NOFILE       the file's attributes (its size) cannot be read: a missing file
///   KV_E_IO           the file cannot be opened or read whole, is no regular file, or
///                     its bytes do not decode (corrupt, cut short, or a header that
///                     claims far more pixels than the bytes can hold)
///   KV_E_OUTOFMEMORY  no memory for the file's bytes, the codec or the pixels, or a
///                     picture of more pixels than the pixel limit (checked on the
///                     header, before any pixel memory is taken)
///   (a ".hdr" file gives the RGBE decoder's own status, see rgbe.h)
#pragma once

#include <cstdint>

#include "image/record/kv_image.h"
#include "image/rgbe/rgbe.h"
#include "platform/export.h"

/// File types, chosen by the extension alone.
using KVFileType = std::int32_t;
inline constexpr KVFileType KV_FILETYPE_UNKNOWN = 0;  ///< an extension the loader does not read
inline constexpr KVFileType KV_FILETYPE_BMP = 1;   ///< "bmp", "dib"
inline constexpr KVFileType KV_FILETYPE_JPEG = 2;  ///< "jpg", "jpeg"
inline constexpr KVFileType KV_FILETYPE_PNG = 3;   ///< "png"
inline constexpr KVFileType KV_FILETYPE_TGA = 4;   ///< "tga"
inline constexpr KVFileType KV_FILETYPE_GIF = 5;   ///< "gif"
inline constexpr KVFileType KV_FILETYPE_TIFF = 6;  ///< "tif", "tiff"
// KV_FILETYPE_HDR = 7 ("hdr") comes with the RGBE decoder.

/// The most pixels (width x height) one picture of a BMP, JPEG, PNG, TGA, GIF or TIFF
/// file may have, so that a small file cannot claim gigabytes: 16384 x 16384 unless the
/// host sets another. The limit holds for the whole process, every thread, and for the
/// codec library's own pictures too (the BGRA resize included), and for ".hdr" pictures,
/// whose header is read first.
inline constexpr std::uint32_t KV_PIXEL_LIMIT_DEFAULT = 16384u * 16384u;

/// Sets the pixel limit for every later load and returns the one before. 0 sets no limit
/// of its own: then only the record's largest buffer (2^31 bytes) bounds a picture.
RARUZ_API std::uint32_t KVImageSetPixelLimit(std::uint32_t pixels);
/// The pixel limit loads are held to; 0 for none of its own.
RARUZ_API std::uint32_t KVImageGetPixelLimit();

/// Loads the file at `path` into `image`, replacing what it held. The JPEG and PNG files
/// the direct decoders take are decoded into new pixel memory of the image's kind (heap
/// or memory-mapped), which replaces the old memory once the whole file decoded; on the
/// codec library's path the buffer is reused when size and format match. Borrowed
/// memory is always reused, and must already have the picture's size and format. `fileType`, when not null, receives the type the path
/// gives. A picture with alpha becomes format 0 (BGRA), one without format 1 (BGR), an
/// ".hdr" picture format 6. Any failure before the decode leaves the image as it was;
/// a failure while the pixels are copied may leave it re-created with zero pixels.
RARUZ_API KVResult KVImageLoadFromFile(_KVImage* image, std::int32_t* fileType,
                                       const wchar_t* path);
