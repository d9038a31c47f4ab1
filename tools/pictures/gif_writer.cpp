// GIF frames: GifQuantizeBuffer per picture, a local colour table each, the delays
// spread so that they add up to the frame rate's times exactly.
#include "pictures/gif_writer.h"

#include <gif_lib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tpltool {
namespace {

// Writes an animated GIF to an open stream: EncodeGif puts out the screen, the loop extension and
// then one picture at a time through PutFrame, while giflib hands its bytes to WriteToStream. The
// order of the calls is the order of the blocks in the file. The first failure ends the work with
// its reason in why.
int WriteToStream(GifFileType* gif, const GifByteType* bytes, int n) {
  // giflib compares the returned count with the one it asked for, so a short write surfaces as an
  // error of the call that caused it.
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(gif->UserData)));
}

// Frees the giflib handle on the early returns; its error is dropped because why already holds the
// first cause.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

// The centiseconds from the start to frame k at `fps`.
int StartOf(int k, int fps) { return static_cast<int>(std::lround(k * 100.0 / fps)); }

bool PutFrame(GifFileType* gif, const RgbaImage& frame, int delay, std::string& why) {
  const auto w = static_cast<unsigned>(frame.width), h = static_cast<unsigned>(frame.height);
  const std::size_t n = std::size_t(w) * h;
  // The quantiser takes separate colour planes, so the pixels are split; alpha is not carried
  // over.
  std::vector<GifByteType> r(n), g(n), b(n), indices(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = frame.pixels[i].r, g[i] = frame.pixels[i].g, b[i] = frame.pixels[i].b;
  // In and out: the most colours allowed, then the number used. The map below is still made with
  // 256 entries, as giflib accepts only powers of two.
  int colours = 256;
  GifColorType table[256];
  if (GifQuantizeBuffer(w, h, &colours, r.data(), g.data(), b.data(), indices.data(), table) == GIF_ERROR) {
    why = "the colours of a picture cannot be reduced to 256";
    return false;
  }
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, table), GifFreeMapObject);
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const std::size_t ext_len = EGifGCBToExtension(&gcb, ext);
  // The graphic control block applies to the image that follows it, so it must be written before
  // the descriptor.
  if (!map || EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(ext_len), ext) == GIF_ERROR ||
      EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map.get()) == GIF_ERROR) {
    why = GifErrorString(gif->Error);
    return false;
  }
  for (unsigned y = 0; y < h; ++y)
    if (EGifPutLine(gif, indices.data() + std::size_t(y) * w, frame.width) == GIF_ERROR) {
      why = GifErrorString(gif->Error);
      return false;
    }
  return true;
}

}  // namespace

bool EncodeGif(std::FILE* out, int width, int height, int count, const std::function<RgbaImage(int)>& frame,
               int fps, std::string& why) {
  // GIF stores width and height in 16 bits, hence the limit of 65535.
  if (count <= 0 || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    why = "no picture of a size a GIF can hold";
    return false;
  }
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(out, WriteToStream, &error));
  if (!gif) {
    why = GifErrorString(error);
    return false;
  }
  // Must come before the screen descriptor, which writes the version; the extensions used here
  // belong to GIF89a.
  EGifSetGifVersion(gif.get(), true);
  // No global colour table, since each picture brings its own.
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) {
    why = GifErrorString(gif->Error);
    return false;
  }
  // Loop forever: the application extension browsers and viewers know.
  static const GifByteType kNetscape[] = "NETSCAPE2.0";
  // Sub-block number 1, then the repeat count as a 16-bit number, where 0 means without end.
  static const GifByteType kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif.get(), 11, kNetscape) == GIF_ERROR ||
      EGifPutExtensionBlock(gif.get(), 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR) {
    why = GifErrorString(gif->Error);
    return false;
  }
  for (int k = 0; k < count; ++k) {
    // The difference of rounded start times, so rounding errors do not pile up: at 30 fps the
    // starts 0, 3, 7, 10 give delays of 3, 4 and 3 centiseconds, where a fixed 3 would run fast.
    const int delay = StartOf(k + 1, fps) - StartOf(k, fps);
    if (!PutFrame(gif.get(), frame(k), delay, why)) return false;
  }
  // Closing writes the trailer and can fail, so it is done by hand here. Ownership is released
  // first, or GifCloser would close the handle a second time.
  GifFileType* done = gif.release();
  if (EGifCloseFile(done, &error) == GIF_ERROR) {
    why = GifErrorString(error);
    return false;
  }
  // Catches an error the stream has recorded; flushing and closing it stay with the caller.
  if (std::ferror(out)) {
    why = "the write failed";
    return false;
  }
  return true;
}

}  // namespace tpltool
