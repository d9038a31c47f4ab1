// Fitting a picture into a box: the largest size within it that keeps the picture's
// aspect, for resize --fit and the preview's thumbnail panel.
#pragma once

#include <algorithm>
#include <cmath>

namespace tpltool {

struct Size {
  int width, height;
};

// The largest size within the box with the aspect of w x h (both at least 1), at least
// 1 x 1.
inline Size FitInto(int w, int h, Size box) {
  const double scale = std::min(double(box.width) / w, double(box.height) / h);
  return {std::clamp(static_cast<int>(std::lround(w * scale)), 1, box.width),
          std::clamp(static_cast<int>(std::lround(h * scale)), 1, box.height)};
}

}  // namespace tpltool
