// Animated GIF through giflib: each picture quantised to its own 256-colour table,
// shown for 1/fps seconds, looping forever.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "rgba_image.h"

namespace tpltool {

// Encodes the pictures (all opaque, all of the first one's size) into `out`; false with
// `why` set when giflib or the stream fails.
bool EncodeGif(std::FILE* out, const std::vector<RgbaImage>& frames, int fps, std::string& why);

}  // namespace tpltool
