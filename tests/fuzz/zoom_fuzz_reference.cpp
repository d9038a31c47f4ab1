// The plain reference zoom for zoom_fuzz, in a file of its own: it is built without
// the fuzzer's coverage feedback, so the campaign spends its time and its corpus on the
// library's paths, not on the reference's.
#include "zoom_fuzz_reference.h"

#include "../image/resample/resample_reference.h"

namespace raruz::fuzz {

std::vector<std::uint8_t> ReferenceZoomBytes(const std::vector<std::uint8_t>& src, int sw, int sh,
                                             int dw, int dh) {
  return resample_ref::ZoomBytes(src, sw, sh, dw, dh);
}

std::vector<float> ReferenceZoomFloats(const std::vector<float>& src, int sw, int sh, int dw,
                                       int dh) {
  return resample_ref::ZoomFloats(src, sw, sh, dw, dh);
}

}  // namespace raruz::fuzz
