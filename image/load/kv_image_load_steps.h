// The steps of image file loading, for the library itself, its tests and fuzzers: the
// file type of a path, the whole-file read, the codec decode of bytes in memory and the
// resolution rule. Status codes as in kv_image_load.h. Not exported.
#pragma once

#include <cstdint>
#include <span>

#include "image/load/kv_image_load.h"

// The type of the text after the last "." of the whole path, in any letter case;
// KV_FILETYPE_UNKNOWN for a null path, no ".", or an extension of more than 7
// characters or not in the list.
KVFileType KVGetFileType(const wchar_t* path);

// Reads the whole file into a new array that the caller releases with delete[];
// `*size` receives its byte count. A file of 4 GiB or more cannot be counted in 32
// bits and fails with KV_E_IO. On failure `*size` and `*data` are left alone.
KVResult KVReadFileToMemory(const wchar_t* path, std::uint32_t* size, std::uint8_t** data);

// The codec library's decode of a file's bytes of type 1 to 6 into `image`, for the
// loader, tests and fuzzers. The coder is the one whose signature the bytes start
// with, else the type's own; no other can be reached.
KVResult KVImageDecodeWithCodec(_KVImage* image, KVFileType type,
                                std::span<const std::uint8_t> bytes);

// The direct decoders' decode of the same bytes: true when one of them took the file
// (a JPEG or PNG of a kind whose pixels, resolution and codes it gives exactly as the
// codec library does), with `*status` the result; false, with the image untouched, when
// the bytes are left to the codec library.
bool KVImageDecodeDirect(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes,
                         KVResult* status);

// The loader's decode: the direct decoders where they take the file, else the codec.
KVResult KVImageDecode(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes);

// The resolution rule: pixels per centimetre become dots per inch (x 2.54, rounded),
// undefined units 300 dpi, anything else is kept; truncated, and held to int32's range.
std::int32_t KVResolutionToDpi(double resolution, int units);
