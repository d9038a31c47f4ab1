// The direct JPEG decoder: YCbCr and grey files through libjpeg with the settings the
// codec library decodes them with (the library's defaults: accurate integer IDCT,
// fancy upsampling, block smoothing), so the pixels are the same to the bit. Other
// colour spaces (CMYK, YCCK, RGB, anything unusual) are declined.
//
// libjpeg reports errors by a jump out of its own frames. The functions that set the
// jump target own nothing with a destructor, and everything the decode touches lives
// in plain records outside them, so the jump skips no C++ clean-up.
#include <csetjmp>
#include <cstddef>
#include <new>
#include <cstdio>  // libjpeg's header needs FILE and size_t declared first

#include <jpeglib.h>

#include "image/load/kv_image_load_checks.h"
#include "image/load/kv_image_load_direct.h"

namespace raruz::image_load {
namespace {

struct JpegError {
  jpeg_error_mgr manager;  // first: libjpeg hands callbacks a pointer to it
  std::jmp_buf exit;
};

[[noreturn]] void ExitOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->exit, 1);
}

// A warning means corrupt data (a file cut short, bytes where a marker belongs, a bad
// code): the load fails, as the codec library fails it. Trace messages are dropped.
void EmitMessage(j_common_ptr info, int level) {
  if (level < 0) std::longjmp(reinterpret_cast<JpegError*>(info->err)->exit, 1);
}

// One decode's libjpeg state, as plain data.
struct JpegJob {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_progress_mgr progress;
};

// libjpeg reports progress before it reads on after each row and each scan header: a
// file with more scans than the codec library allows fails at the first one too many,
// as it does there.
void CountScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > imgrt::kMaxJpegScans) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->exit, 1);
  }
}

// Releases libjpeg's memory whatever way the decode ended.
class JpegJobOwner {
 public:
  JpegJobOwner() : job_(new (std::nothrow) JpegJob{}) {}
  ~JpegJobOwner() {
    if (job_ != nullptr) {
      jpeg_destroy_decompress(&job_->info);  // safe on a half-made or never-made record
      delete job_;
    }
  }
  JpegJobOwner(const JpegJobOwner&) = delete;
  JpegJobOwner& operator=(const JpegJobOwner&) = delete;
  JpegJob* get() const { return job_; }

 private:
  JpegJob* job_;
};

// Reads the markers up to the first scan. False on any error or warning.
bool ReadHeader(JpegJob* job, const std::uint8_t* data, std::size_t size) {
  job->info.err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = ExitOnError;
  job->error.manager.emit_message = EmitMessage;
  if (setjmp(job->error.exit) != 0) return false;
  jpeg_create_decompress(&job->info);
  job->progress.progress_monitor = CountScans;
  job->info.progress = &job->progress;
  jpeg_mem_src(&job->info, data, static_cast<unsigned long>(size));
  return jpeg_read_header(&job->info, TRUE) == JPEG_HEADER_OK;
}

// Decodes every row as B, G, R into the picture's rows, and reads on to the end of the
// file. False on any error or warning.
bool DecodeRows(JpegJob* job, const DirectPicture& picture) {
  if (setjmp(job->error.exit) != 0) return false;
  jpeg_decompress_struct* info = &job->info;
  info->out_color_space = JCS_EXT_BGR;
  if (!jpeg_start_decompress(info)) return false;
  if (info->output_components != 3 || info->output_width != picture.width ||
      info->output_height != picture.height) {
    return false;
  }
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = picture.Row(info->output_scanline);
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  return jpeg_finish_decompress(info) != 0;
}

// The kinds of file whose decode matches the codec library's to the bit.
bool IsPlainJpeg(const jpeg_decompress_struct& info) {
  if (info.data_precision != 8) return false;
  return (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
         (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1);
}

// The resolution as the codec library reads it: from a JFIF marker only, and only when
// neither density is 1 (a density of 1 x 1 states only the pixel aspect).
void ReadResolution(const jpeg_decompress_struct& info, DirectPicture* picture) {
  picture->units = imgrt::kUnitsUndefined;
  if (!info.saw_JFIF_marker || info.X_density == 1 || info.Y_density == 1) return;
  picture->xResolution = info.X_density;
  picture->yResolution = info.Y_density;
  if (info.density_unit == 1) picture->units = imgrt::kUnitsPerInch;
  if (info.density_unit == 2) picture->units = imgrt::kUnitsPerCentimeter;
}

}  // namespace

DirectOutcome DecodeJpegDirect(std::span<const std::uint8_t> bytes, const _KVImage& target,
                               DirectPicture* picture, KVResult* status) {
  // As on the codec library's path, the frame's size and the scans' work are checked
  // on the bytes first.
  *status = CheckJpegScans(bytes, target.alignRows != 0);
  if (*status < 0) return DirectOutcome::kFailed;
  const JpegJobOwner owner;
  JpegJob* job = owner.get();
  if (job == nullptr) return DirectOutcome::kDeclined;
  if (!ReadHeader(job, bytes.data(), bytes.size())) {
    *status = KV_E_IO;
    return DirectOutcome::kFailed;
  }
  if (!IsPlainJpeg(job->info)) return DirectOutcome::kDeclined;
  *status = CheckPictureSize(job->info.image_width, job->info.image_height, KV_FILETYPE_JPEG,
                             bytes.size(), target.alignRows != 0);
  if (*status < 0) return DirectOutcome::kFailed;

  picture->width = job->info.image_width;
  picture->height = job->info.image_height;
  picture->alpha = false;
  ReadResolution(job->info, picture);
  if (!AllocatePicturePixels(target, picture)) {
    *status = KV_E_OUTOFMEMORY;
    return DirectOutcome::kFailed;
  }
  if (!DecodeRows(job, *picture)) {
    *status = KV_E_IO;
    return DirectOutcome::kFailed;
  }
  *status = KV_OK;
  return DirectOutcome::kDecoded;
}

}  // namespace raruz::image_load
