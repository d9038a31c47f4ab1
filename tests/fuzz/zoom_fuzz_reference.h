// The plain reference zoom that zoom_fuzz holds the library's kernels against (all
// sizes at least 1).
#pragma once

#include <cstdint>
#include <vector>

namespace raruz::fuzz {

std::vector<std::uint8_t> ReferenceZoomBytes(const std::vector<std::uint8_t>& src, int sw, int sh,
                                             int dw, int dh);
std::vector<float> ReferenceZoomFloats(const std::vector<float>& src, int sw, int sh, int dw,
                                       int dh);

}  // namespace raruz::fuzz
