// Library images to RGBA, and RGBA to PNG through libpng.
#include "pictures/rgba_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "files/atomic_output.h"
#include "files/tool_error.h"
#include "pictures/png_pieces.h"

namespace tpltool {
namespace {

// Turns library images into 8-bit RGBA and encodes pixel rows as PNG. ToRgba refuses a format
// CanShow rejects, then converts pixel by pixel through PixelAt. EncodePng and EncodePngRows both
// describe their pixels as PngRows and meet in Encode, which sends large up-filtered pictures to
// the piecewise writer and the rest to libpng through EncodeRows. Output goes either to a stream
// or to the end of a string, and a failure comes back as false with its reason in a string.
// WritePng puts an atomic save around this, committing only after a successful encode.
std::uint8_t FloatTo8(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

Rgba PixelAt(const std::uint8_t* p, std::uint32_t format) {
  switch (format) {
    case KV_FORMAT_BGRA32: return {p[2], p[1], p[0], p[3]};
    case KV_FORMAT_BGR24: return {p[2], p[1], p[0], 255};
    case KV_FORMAT_RGB565: {
      // The low byte comes first: bytes 00 F8 make 0xF800, whose top five bits are 31, so red is
      // 255.
      const unsigned v = p[0] | (p[1] << 8);
      const auto expand = [](unsigned c, int bits) {
        // Scales to 0..255, rounding to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132, and 31
        // gives exactly 255.
        return static_cast<std::uint8_t>((c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
      };
      return {expand(v >> 11, 5), expand((v >> 5) & 0x3F, 6), expand(v & 0x1F, 5), 255};
    }
    case KV_FORMAT_GRAY8: return {p[0], p[0], p[0], 255};
    // Taken to be three floats, which holds only because ToRgba has already turned away the
    // formats CanShow refuses.
    default: {
      float f[3];
      std::memcpy(f, p, sizeof f);
      return {FloatTo8(f[0]), FloatTo8(f[1]), FloatTo8(f[2]), 255};
    }
  }
}

}  // namespace

const char* FileTypeName(std::int32_t file_type) {
  switch (file_type) {
    case KV_FILETYPE_BMP: return "BMP";
    case KV_FILETYPE_JPEG: return "JPEG";
    case KV_FILETYPE_PNG: return "PNG";
    case KV_FILETYPE_TGA: return "TGA";
    case KV_FILETYPE_GIF: return "GIF";
    case KV_FILETYPE_TIFF: return "TIFF";
    case KV_FILETYPE_HDR: return "Radiance HDR";
    default: return "unknown";
  }
}

// ToRgba also calls this for formats it refuses, so the 16-bit ones and unknown numbers need a
// name too.
const char* FormatName(std::uint32_t format) {
  switch (format) {
    case KV_FORMAT_BGRA32: return "BGRA";
    case KV_FORMAT_BGR24: return "BGR";
    case KV_FORMAT_RGB565: return "RGB565";
    case KV_FORMAT_16_3: return "16-bit (format 3)";
    case KV_FORMAT_16_4: return "16-bit (format 4)";
    case KV_FORMAT_GRAY8: return "gray";
    case KV_FORMAT_RGBF: return "RGB float";
    default: return "unknown";
  }
}

bool CanShow(std::uint32_t format) {
  // The upper bound also keeps ToRgba's index into kKVBytesPerPixel within the known formats.
  return format < kKVFormatCount && format != KV_FORMAT_16_3 && format != KV_FORMAT_16_4;
}

RgbaImage ToRgba(const _KVImage& image, const std::string& what) {
  if (!CanShow(image.format))
    FileError(what, std::string("pixel format ") + FormatName(image.format) + " cannot be shown");
  // A negative side becomes 0 here; converted to size_t for the pixel count it would be huge.
  RgbaImage out(std::max(image.width, 0), std::max(image.height, 0), Rgba{0, 0, 0, 0});
  out.alpha = image.format == KV_FORMAT_BGRA32;
  if (out.width == 0 || out.height == 0) return out;
  const KVImagePixels pixels(image);
  if (!pixels.data()) FileError(what, "the image has no pixels");
  const int bpp = kKVBytesPerPixel[image.format];
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* row = pixels.row(image, y);
    for (int x = 0; x < out.width; ++x) out.at(x, y) = PixelAt(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp), image.format);
  }
  return out;
}

namespace {

// A fixed array in Encode's frame, so the text needs no allocation and outlives the jump out of
// libpng.
struct PngFailure {
  char message[200];
};

// libpng requires that an error handler not return. The message is copied first, cut to 199
// characters if longer, then the jump lands at the setjmp in EncodeRows.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The one PNG encoder of the tool: to `file` when it is given, else to the end of `bytes`.
// Only plain data lives in this frame, so libpng's longjmp skips no destructor.
bool EncodeRows(const PngRows& rows, const PngSettings& settings, std::FILE* file, std::string* bytes,
                PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Any later libpng error comes back here as a second return from setjmp. Both pointers are set
  // before it and stay unchanged until the final destroy, so their values are still good for the
  // cleanup.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (file != nullptr)
    png_init_io(png, file);
  else
    png_set_write_fn(png, bytes, AppendToString, nullptr);
  const int type = rows.channels == 1                        ? PNG_COLOR_TYPE_GRAY
                   : rows.channels == 3 || rows.drop_alpha ? PNG_COLOR_TYPE_RGB
                                                             : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height), 8, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, settings.zlib_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_write_info(png, info);
  // Has to follow png_write_info, which gives the write struct the colour type this call depends
  // on. libpng then skips the fourth byte of each pixel.
  if (rows.drop_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows stay RGBA in memory
  if (rows.bgr) png_set_bgr(png);
  for (int y = 0; y < rows.height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.first + rows.stride * static_cast<std::size_t>(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// One row as PNG samples: R G B from B G R where the rows hold that order, alpha left
// out where it is dropped.
void CopyRow(const std::uint8_t* in, std::uint8_t* out, const PngRows& rows, int channels) {
  if (!rows.bgr && !rows.drop_alpha) {
    std::memcpy(out, in, static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(channels));
    return;
  }
  // Input and output advance separately: with alpha dropped, pixel 1 is read from byte 4 and
  // written at byte 3.
  const int step = rows.channels;
  for (int x = 0; x < rows.width; ++x, in += step, out += channels) {
    out[0] = in[rows.bgr ? 2 : 0];
    out[1] = in[1];
    out[2] = in[rows.bgr ? 0 : 2];
    if (channels == 4) out[3] = in[3];
  }
}

bool Encode(const PngRows& rows, const PngSettings& settings, std::FILE* file, std::string* bytes,
            std::string& why) {
  if (rows.width <= 0 || rows.height <= 0) {
    why = "an empty picture";
    return false;
  }
  const int channels = rows.drop_alpha ? 3 : rows.channels;
  const std::size_t row_bytes = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(channels);
  // The piecewise writer knows only the "up" filter, so the setting must be exactly that. The size
  // counts one filter byte per row: 2000 RGB pixels make 6001 bytes, so 1398 rows reach 8 MiB and
  // 1397 do not.
  if (settings.filters == PNG_FILTER_UP &&
      (row_bytes + 1) * static_cast<std::size_t>(rows.height) >= kPiecewisePngBytes) {
    // A large picture is deflated in pieces side by side.
    std::string png = WritePiecewisePng(rows.width, rows.height, channels, settings.zlib_level,
                                        settings.runs_only ? Z_RLE : Z_DEFAULT_STRATEGY,
                                        [&](std::int32_t y, std::uint8_t* out) {
                                          // Runs on several threads at once, so it only reads the
                                          // shared rows and writes to the buffer it was handed.
                                          const std::uint8_t* in = rows.first + rows.stride * static_cast<std::size_t>(y);
                                          CopyRow(in, out, rows, channels);
                                        });
    // Cleared after the encoding, so that a leftover value is not reported as the cause of a
    // failed fwrite.
    errno = 0;
    if (png.empty()) {
      why = "out of memory";
      return false;
    }
    if (bytes != nullptr) {
      bytes->append(png);
      return true;
    }
    if (std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
      why = ErrnoCause(errno ? errno : EIO);
      return false;
    }
    return true;
  }
  PngFailure failure{};
  errno = 0;
  if (!EncodeRows(rows, settings, file, bytes, &failure)) {
    // A stream failure is told by the system's cause, which says more than libpng's message; errno
    // was cleared above, so it dates from this encode.
    why = file != nullptr && std::ferror(file) && errno ? ErrnoCause(errno) : std::string(failure.message);
    return false;
  }
  return true;
}

}  // namespace

const PngSettings kToolPngSettings{4, PNG_FILTER_UP, true};
// Level -1 is zlib's default. With all filters allowed, Encode uses libpng at any size.
const PngSettings kLibpngDefaultSettings{-1, PNG_ALL_FILTERS, false};

bool EncodePng(std::FILE* out, const RgbaImage& image, const PngSettings& settings, std::string& why) {
  const PngRows rows{reinterpret_cast<const std::uint8_t*>(image.pixels.data()),
                     static_cast<std::size_t>(image.width) * sizeof(Rgba), image.width, image.height, 4,
                     settings.opaque_as_rgb && !image.alpha};
  return Encode(rows, settings, out, nullptr, why);
}

// Earlier content of the string is kept; if libpng fails midway, the part already appended stays
// too.
bool EncodePngRows(const PngRows& rows, const PngSettings& settings, std::string& png, std::string& why) {
  return Encode(rows, settings, nullptr, &png, why);
}

void WritePng(const std::string& path, const RgbaImage& image) {
  AtomicOutput out(path);
  std::string why;
  if (!EncodePng(out.stream(), image, kToolPngSettings, why)) {
    out.Discard();
    FileError(path, "cannot write the PNG file: " + why);
  }
  out.Commit();
}

}  // namespace tpltool
