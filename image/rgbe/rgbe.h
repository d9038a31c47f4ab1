/// \file
/// image/rgbe: the Radiance RGBE decoder, over bytes in memory. Uses image/record.
///
/// The Radiance RGBE picture decoder as a host and the image loader call it: bytes of a
/// ".hdr" file in memory become a float RGB image, and the decoder's diagnostic lines go
/// to a sink that the host chooses.
#pragma once

#include <cstdint>

#include "image/record/kv_image.h"
#include "platform/export.h"

/// The file type of ".hdr" files, the only one this decoder takes.
inline constexpr std::int32_t KV_FILETYPE_HDR = 7;

/// Decodes `size` bytes at `data` into `image` as format 6 (three floats R, G, B per
/// pixel, rows top to bottom, contiguous).
///   KV_OK             the whole picture was decoded
///   KV_E_INVALIDARG   `fileType` is not 7, or `data` or `image` is null
///   KV_E_IO           the header or the pixel data is bad, or the data ends too early
///   KV_E_OUTOFMEMORY  the image cannot be created for the header's size (a width or
///                     height below 1 included)
/// A failure in the pixel data leaves the image created and partly filled. Every failure
/// but the argument checks sends one report line to the report sink first.
RARUZ_API KVResult KVRgbeDecode(_KVImage* image, std::int32_t fileType, const std::uint8_t* data,
                                std::uint32_t size);

/// Diagnostic lines of the decoder, such as "RGBE bad file format: bad scanline data\n".
/// They say why a decode returned KV_E_IO, for a person reading a log; a program gets
/// everything it needs from the result.
///
/// By default each line is written to the process's standard error stream (stderr),
/// which a program without a console sends nowhere or to its session log. A host that
/// wants them elsewhere installs a sink; a null sink silences them. The sink is called
/// on the decoding thread with one whole line (ending in a line feed) and the `user`
/// value given with it; it may be replaced at any time from any thread, and a sink that
/// has been replaced is no longer called once this function returns.
using KVRgbeReportSink = void (*)(const char* line, void* user);
/// Installs `sink` (null: silence) for the diagnostic lines, with `user` passed to each call.
RARUZ_API void KVRgbeSetReportSink(KVRgbeReportSink sink, void* user);
/// Puts the standard-error sink back.
RARUZ_API void KVRgbeReportToStderr();
