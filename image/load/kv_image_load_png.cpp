// The direct PNG decoder: every colour type and bit depth through libpng, set up as the
// codec library sets it up (CRC errors passed over, benign errors as warnings, the same
// chunks set aside), with the codec library's alpha decision and its 16-bit rule
// (floor(v / 257)). Declined: a grey or colour file with a transparent colour, a file
// with a private chunk (which the codec library may read itself), and a palette index
// past the palette.
//
// libpng reports errors by a jump out of its own frames. The functions that set the
// jump target own nothing with a destructor, and everything the decode touches lives
// in plain records outside them, so the jump skips no C++ clean-up.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "image/load/kv_image_load_checks.h"
#include "image/load/kv_image_load_direct.h"

namespace raruz::image_load {
namespace {

// One decode's libpng state and input, as plain data.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  bool declined = false;  // the file holds what only the codec library reads
  // Image data read after the last row's (libpng inflates it all before it returns
  // that row), counted while the rows are read.
  bool readingRows = false;
  bool interlaced = false;
  std::uint32_t height = 0;
  std::uint64_t trailing = 0;
};

class PngJobOwner {
 public:
  explicit PngJobOwner(PngJob* job) : job_(job) {}
  ~PngJobOwner() { png_destroy_read_struct(&job_->png, &job_->info, nullptr); }
  PngJobOwner(const PngJobOwner&) = delete;
  PngJobOwner& operator=(const PngJobOwner&) = delete;

 private:
  PngJob* job_;
};

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings (a bad CRC, a malformed ancillary chunk) do not fail the codec library's
// decode either.
void OnWarning(png_structp, png_const_charp) {}

// True once every row of every pass is in: what libpng reads then is image data that
// runs on past the picture.
bool RowsDone(png_structp png, const PngJob& job) {
  return job.interlaced ? png_get_current_pass_number(png) >= 7
                        : png_get_current_row_number(png) >= job.height;
}

void ReadInput(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->size - job->offset < length) png_error(png, "file cut short");
  if (job->readingRows && RowsDone(png, *job)) {
    job->trailing += length;
    if (job->trailing > kPngTrailingData) png_error(png, "image data runs on");
  }
  std::memcpy(out, job->data + job->offset, length);
  job->offset += length;
}

// Known chunks the codec library sets aside unread; libpng hands them here.
constexpr png_byte kSetAside[] = "hIST\0iTXt\0pCAL\0sCAL\0sPLT\0tIME";
constexpr int kSetAsideCount = 6;
constexpr png_byte kCanvas[] = "caNv";

// Any other chunk libpng does not know may be one the codec library reads itself (page
// and canvas geometry): such files go to it.
int OnUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  for (int i = 0; i < kSetAsideCount; ++i) {
    if (std::memcmp(chunk->name, kSetAside + 5 * i, 4) == 0) return 0;
  }
  static_cast<PngJob*>(png_get_user_chunk_ptr(png))->declined = true;
  png_error(png, "declined");
}

bool ReadInfo(PngJob* job) {
  png_structp png = job->png;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_benign_errors(png, 1);
  png_set_user_limits(png, 0x0FFFFFFF, 0x0FFFFFFF);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, kCanvas, 1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSetAside, kSetAsideCount);
  png_set_read_user_chunk_fn(png, job, OnUnknownChunk);
  png_set_check_for_invalid_index(png, 0);
  png_set_read_fn(png, job, ReadInput);
  png_read_info(png, job->info);
  return true;
}

// The picture's layout after the transforms DecodeRows sets.
struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colorType = 0;
  bool palette = false;    // rows of one index a byte, mapped afterwards
  bool sixteen = false;    // rows of 16-bit samples, reduced afterwards
  std::size_t rowBytes = 0;  // what libpng writes per row
};

// Decodes all rows (every pass of an interlaced file) and reads on to the end.
bool DecodeRows(PngJob* job, const PngLayout& layout, png_bytep* rows) {
  png_structp png = job->png;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  if (layout.palette) {
    png_set_packing(png);
  } else {
    png_set_expand(png);  // low-bit grey to 8 bits
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, job->info);
  if (png_get_rowbytes(png, job->info) != layout.rowBytes) return false;
  job->interlaced = png_get_interlace_type(png, job->info) != PNG_INTERLACE_NONE;
  job->height = layout.height;
  job->readingRows = true;
  png_read_image(png, rows);
  job->readingRows = false;
  png_read_end(png, job->info);
  return true;
}

// Palette indices, one a byte at the start of each picture row, become B, G, R (, A)
// in place, from the right. False when an index lies past the palette.
bool MapPalette(const PngJob& job, DirectPicture* picture) {
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(job.png, job.info, &colors, &count) == 0) return false;
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  if (picture->alpha) png_get_tRNS(job.png, job.info, &alphas, &alphaCount, nullptr);
  std::uint8_t table[256][4] = {};
  for (int i = 0; i < count && i < 256; ++i) {
    table[i][0] = colors[i].blue;
    table[i][1] = colors[i].green;
    table[i][2] = colors[i].red;
    table[i][3] = (alphas != nullptr && i < alphaCount) ? alphas[i] : 255;
  }
  const std::size_t bpp = picture->BytesPerPixel();
  for (std::uint32_t y = 0; y < picture->height; ++y) {
    std::uint8_t* row = picture->Row(y);
    for (std::uint32_t x = picture->width; x-- > 0;) {
      const std::uint8_t index = row[x];
      if (index >= count) return false;
      std::memcpy(row + x * bpp, table[index], bpp);
    }
  }
  return true;
}

// 16-bit samples (big-endian) become floor(v / 257), as the codec library exports them.
void ReduceSixteen(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned v = (unsigned{samples[2 * i]} << 8) | samples[2 * i + 1];
    out[i] = static_cast<std::uint8_t>(v / 257);
  }
}

void ReadResolution(const PngJob& job, DirectPicture* picture) {
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  picture->units = imgrt::kUnitsUndefined;
  if (png_get_pHYs(job.png, job.info, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER) return;
  picture->xResolution = x / 100.0;
  picture->yResolution = y / 100.0;
  picture->units = imgrt::kUnitsPerCentimeter;
}

// Rows for libpng: into the picture itself, or into `wide` for 16-bit samples.
DirectOutcome DecodeInto(PngJob* job, const PngLayout& layout, DirectPicture* picture,
                         KVResult* status) {
  std::unique_ptr<std::uint8_t[]> wide;
  std::uint8_t* target = picture->pixels;
  if (layout.sixteen) {
    const std::uint64_t size = std::uint64_t{layout.rowBytes} * layout.height;
    if (size <= std::numeric_limits<std::size_t>::max()) {
      wide.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    }
    target = wide.get();
  }
  const std::size_t stride = layout.sixteen ? layout.rowBytes : picture->stride;
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[layout.height]);
  if (target == nullptr || rows == nullptr) {
    *status = KV_E_OUTOFMEMORY;
    return DirectOutcome::kFailed;
  }
  for (std::uint32_t y = 0; y < layout.height; ++y) rows[y] = target + stride * y;
  if (!DecodeRows(job, layout, rows.get())) {
    if (job->declined) return DirectOutcome::kDeclined;
    *status = KV_E_IO;
    return DirectOutcome::kFailed;
  }
  if (layout.palette && !MapPalette(*job, picture)) return DirectOutcome::kDeclined;
  if (layout.sixteen) {
    const std::size_t samples = std::size_t{layout.width} * picture->BytesPerPixel();
    for (std::uint32_t y = 0; y < layout.height; ++y) {
      ReduceSixteen(wide.get() + layout.rowBytes * y, samples, picture->Row(y));
    }
  }
  ReadResolution(*job, picture);
  *status = KV_OK;
  return DirectOutcome::kDecoded;
}

}  // namespace

DirectOutcome DecodePngDirect(std::span<const std::uint8_t> bytes, const _KVImage& target,
                              DirectPicture* picture, KVResult* status) {
  const bool alignRows = target.alignRows != 0;
  // As on the codec library's path, the header's claim is checked on the bytes first:
  // libpng would refuse some claims itself, with another code.
  *status = CheckPngHeader(bytes, alignRows);
  if (*status < 0) return DirectOutcome::kFailed;
  PngJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (job.png != nullptr) job.info = png_create_info_struct(job.png);
  const PngJobOwner owner(&job);
  if (job.info == nullptr) return DirectOutcome::kDeclined;
  if (!ReadInfo(&job)) {
    if (job.declined) return DirectOutcome::kDeclined;
    *status = KV_E_IO;
    return DirectOutcome::kFailed;
  }
  PngLayout layout;
  layout.width = png_get_image_width(job.png, job.info);
  layout.height = png_get_image_height(job.png, job.info);
  *status = CheckPictureSize(layout.width, layout.height, KV_FILETYPE_PNG, bytes.size(), alignRows);
  if (*status < 0) return DirectOutcome::kFailed;

  layout.colorType = png_get_color_type(job.png, job.info);
  layout.palette = layout.colorType == PNG_COLOR_TYPE_PALETTE;
  const bool keyed = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
  // The codec library gives a grey or colour file with a transparent colour an alpha
  // channel but leaves the keyed pixels opaque; that is its own to give.
  if (keyed && !layout.palette) return DirectOutcome::kDeclined;
  layout.sixteen = png_get_bit_depth(job.png, job.info) == 16;
  picture->width = layout.width;
  picture->height = layout.height;
  picture->alpha = (layout.colorType & PNG_COLOR_MASK_ALPHA) != 0 || keyed;
  layout.rowBytes = layout.palette ? layout.width
                                   : std::size_t{layout.width} * picture->BytesPerPixel() *
                                         (layout.sixteen ? 2 : 1);
  if (!AllocatePicturePixels(target, picture)) {
    *status = KV_E_OUTOFMEMORY;
    return DirectOutcome::kFailed;
  }
  return DecodeInto(&job, layout, picture, status);
}

}  // namespace raruz::image_load
