// Animated GIF through giflib: each picture quantised to its own 256-colour table,
// shown for 1/fps seconds, looping forever.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "pictures/rgba_image.h"

namespace tpltool {

// Encodes `count` pictures of `width` x `height` into `out`, asking for each when it
// is written (so one picture at a time is held); false with `why` set when giflib or
// the stream fails.
bool EncodeGif(std::FILE* out, int width, int height, int count, const std::function<RgbaImage(int)>& frame,
               int fps, std::string& why);

}  // namespace tpltool
