// The filtered zoom: the source-to-destination mapping, the per-axis filter scale, the
// weight tables, the pass-order rule, and the two-pass resampler over 8-bit BGR and
// float RGB pictures, behind KVZoomPixels.
#pragma once

#include <cstdint>
#include <vector>

#include "image/resample/filt.h"
#include "image/resample/kv_image_resize.h"
#include "image/resample/pic.h"

namespace raruz::image {

inline constexpr std::int32_t kWeightOne = 16384;  // 1.0 in 8-bit weight tables
inline constexpr double kZoomEpsilon = 1e-7;

// The filter's stretch along one axis, in source pixels.
struct AxisScale {
  double scale;
  double support;      // stretched support radius
  std::int32_t width;  // largest number of taps, ceil(2 x support)
};

// scale = max(1, 1/s) x blur, support = max(0.5, scale x filter support).
AxisScale ScaleAxis(const ResampleFilter& filter, double s);

// The weights of every destination position along one axis: taps first[p] ..
// first[p] + count[p] - 1, weights at p x stride. Weight is std::int16_t (14 fraction
// bits, summing to 16384) for 8-bit pixels, double (summing to 1) for float ones.
template <class Weight>
struct AxisWeights {
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> count;
  std::vector<Weight> weights;
  std::int32_t stride = 0;
  std::int32_t maxCount = 0;

  const Weight* at(std::int32_t p) const { return weights.data() + std::size_t(p) * stride; }
};

// One weight table: destination position p along an axis of n source pixels, with the
// mapping s (scale factor) and u (offset). Writes up to n weights to `w` and the taps'
// range; false when the table cannot be built (no taps, or an 8-bit weight outside the
// 16-bit range). Trimming drops zero weights at both ends.
bool BuildWeightTable(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p, std::int32_t n, bool trim, std::int16_t* w,
                      std::int32_t* first, std::int32_t* count);
bool BuildWeightTable(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p, std::int32_t n, bool trim, double* w, std::int32_t* first,
                      std::int32_t* count);

// Tables for destination positions p0 .. p1; false as above or when memory runs out.
template <class Weight>
bool BuildAxisWeights(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p0, std::int32_t p1, std::int32_t n, bool trim,
                      AxisWeights<Weight>& out);

// One axis of a planned zoom.
struct ZoomAxis {
  ResampleFilter filter;  // the given filter, or "point" after simplification
  AxisScale scale;
  double s;  // destination length / source length
  double t;  // translation of source pixel edges onto destination ones
  double u;  // offset of the mapping
  std::int32_t dstFirst, dstLast;  // destination window the stretched filter reaches
  bool point;
};

struct ZoomPlan {
  ZoomAxis x, y;
  bool horizontalFirst;
  bool pointCopy;  // both axes point: copy pixels without filtering
};

// The mapping, scales, clipping, point simplification and pass order of a zoom of the
// whole source onto the whole destination (all sizes at least 1).
ZoomPlan PlanZoom(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth,
                  std::int32_t dstHeight, const ResampleFilter& xFilter,
                  const ResampleFilter& yFilter);

// Runs a planned zoom from `src` into `dst` (same kind of picture); false when a
// weight table cannot be built. May throw std::bad_alloc.
bool RunZoom(const ZoomPlan& plan, const Picture& src, const Picture& dst);

// The whole zoom with the named filters; false for an unknown name or as RunZoom.
bool Zoom(const Picture& src, const Picture& dst, const char* xFilter, const char* yFilter);

}  // namespace raruz::image
