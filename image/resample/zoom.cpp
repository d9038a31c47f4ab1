// Mapping, weight tables, pass order and the two passes of the filtered zoom.
#include "image/resample/zoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "image/resample/scanline.h"

namespace raruz::image {
namespace {

// trunc of a double known to lie well inside the 64-bit range.
std::int64_t Trunc(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

// The tolerance absorbs rounding in quotients of doubles: 2.99999999 is 1e-8 away from 3 and
// counts as whole, while 2.999 does not.
bool NearInteger(double v) { return std::fabs(v - std::round(v)) <= kZoomEpsilon; }

// Samples the filter around the position's centre, normalises the samples, then repairs what
// rounding left over. Positions are in source edge coordinates, where pixel i spans i to i + 1 and
// is sampled at i + 0.5. With s = 2, u = 0.5 and a triangle of support 1, p = 1 gives c = 0.75,
// taps 0 and 1, samples 0.75 and 0.25, and 8-bit weights 12288 and 4096.
template <class Weight>
bool BuildTable(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                std::int32_t p, std::int32_t n, bool trim, Weight* w, std::int32_t* first,
                std::int32_t* count) {
  constexpr bool kFixed = std::is_integral_v<Weight>;
  const double c = (p + u) / s;
  const std::int64_t lo = std::max<std::int64_t>(Trunc(c - axis.support + 0.5), 0);
  const std::int64_t hi = std::min<std::int64_t>(Trunc(c + axis.support + 0.5), n);
  // The range is half open, so equal ends mean that no source pixel is left after clamping to
  // 0..n.
  if (lo >= hi) return false;
  const auto i0 = static_cast<std::int32_t>(lo);
  const auto i1 = static_cast<std::int32_t>(hi);

  // A first pass over the same samples finds their total, so that edge positions with fewer taps
  // still sum to one. A total of zero would divide by zero, so the samples then keep plain scale.
  double den = 0.0;
  for (std::int32_t i = i0; i < i1; ++i) den += filter((i + 0.5 - c) / axis.scale);
  const double one = kFixed ? double(kWeightOne) : 1.0;
  const double k = den == 0.0 ? one : one / den;

  std::int32_t kept = i0;  // first stored tap
  std::int32_t lastNonZero = i0 - 1;
  std::int32_t stored = 0;
  double sum = 0.0;  // exact for the 8-bit weights, which are small integers
  for (std::int32_t i = i0; i < i1; ++i) {
    double v = k * filter((i + 0.5 - c) / axis.scale);
    if constexpr (kFixed) {
      // The test comes before rounding and narrowing; a value that passes it still fits 16 bits
      // after floor(v + 0.5).
      if (v < -32768.0 || v > 32767.0) return false;
      v = std::floor(v + 0.5);
    }
    // Only leading zeros are skipped here, so w[0] belongs to source pixel `kept`. A zero between
    // two non-zero taps must be stored, because taps are addressed as one consecutive run.
    if (trim && stored == 0 && v == 0.0) {
      kept = i + 1;
      continue;
    }
    w[stored++] = static_cast<Weight>(v);
    sum += v;
    // Trailing zeros are still written to w; they are cut later by ending the count at this index.
    if (v != 0.0) lastNonZero = i;
  }

  // When the weights cancel or all round to zero, one full-weight tap in the middle of the range
  // stands in. Returning here also protects the code below: with trimming and all zeros, begin
  // would lie past end and the clamp would have no valid range.
  if (sum == 0.0) {
    w[0] = static_cast<Weight>(one);
    *first = (i0 + i1) >> 1;
    *count = 1;
    return true;
  }
  const std::int32_t end = trim ? lastNonZero + 1 : i1;
  const std::int32_t begin = trim ? kept : i0;
  // Integer weights must hit 16384 exactly, or a uniform area would shift in value; doubles need
  // only come within the epsilon.
  const bool off = kFixed ? sum != one : std::fabs(sum - 1.0) >= kZoomEpsilon;
  if (off) {
    // The whole rounding error goes to the tap nearest the centre. Three equal taps of 5461.33
    // round to 5461 each and sum to 16383, so the middle one becomes 5462. The clamp keeps the
    // index inside the stored taps when the centre was trimmed or lies off the edge.
    const std::int64_t centre = std::clamp<std::int64_t>(Trunc(c + 0.5), begin, end - 1);
    Weight& tap = w[centre - begin];
    if constexpr (kFixed) {
      // The addition is done in 32 bits so that a result outside the 16-bit range is seen before
      // it is narrowed.
      const std::int32_t corrected = tap + static_cast<std::int32_t>(one - sum);
      if (corrected < -32768 || corrected > 32767) return false;
      tap = static_cast<Weight>(corrected);
    } else {
      tap += 1.0 - sum;
    }
  }
  *first = begin;
  *count = end - begin;
  return true;
}

// a * b as a size, or length_error when it does not fit.
std::size_t CheckedProduct(std::size_t a, std::size_t b) {
  // Dividing the limit avoids doing the multiplication that could wrap; the test of b keeps zero
  // out of the division.
  if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) {
    throw std::length_error("zoom buffer size");
  }
  return a * b;
}

}  // namespace

AxisScale ScaleAxis(const ResampleFilter& filter, double s) {
  AxisScale a;
  a.scale = std::max(1.0, 1.0 / s) * filter.blur;
  a.support = std::max(0.5, a.scale * filter.support);
  a.width = static_cast<std::int32_t>(std::ceil(2.0 * a.support));
  return a;
}

// The type of `w` selects the arithmetic: here weights are rounded to integers and checked against
// the 16-bit range.
bool BuildWeightTable(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p, std::int32_t n, bool trim, std::int16_t* w,
                      std::int32_t* first, std::int32_t* count) {
  return BuildTable(filter, axis, s, u, p, n, trim, w, first, count);
}

// With doubles there is no rounding or range check, so a false result here means an empty tap
// range.
bool BuildWeightTable(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p, std::int32_t n, bool trim, double* w, std::int32_t* first,
                      std::int32_t* count) {
  return BuildTable(filter, axis, s, u, p, n, trim, w, first, count);
}

// Tables are stored from index 0 for position p0, so readers must add p0 back to find the
// destination pixel. After a false return `out` is only partly filled and must not be used.
template <class Weight>
bool BuildAxisWeights(const ResampleFilter& filter, const AxisScale& axis, double s, double u,
                      std::int32_t p0, std::int32_t p1, std::int32_t n, bool trim,
                      AxisWeights<Weight>& out) {
  const std::int32_t positions = p1 - p0 + 1;
  // Rounding can put one tap more than the axis width into a range. A multiple of 4
  // with zeros past each table's taps lets the kernels read weights in whole groups.
  out.stride = (std::min<std::int32_t>(axis.width + 2, n) + 3) & ~3;
  out.first.assign(positions, 0);
  out.count.assign(positions, 0);
  // The zero fill matters beyond initialisation: it supplies the zeros after each table's taps.
  out.weights.assign(CheckedProduct(positions, out.stride), Weight{});
  out.maxCount = 0;
  // A table may write up to n weights, trailing zeros included, which can exceed the stride.
  // Building in scratch and checking the count before copying keeps one position from overwriting
  // the next.
  std::vector<Weight> scratch(n);
  for (std::int32_t p = p0; p <= p1; ++p) {
    const std::int32_t q = p - p0;
    if (!BuildWeightTable(filter, axis, s, u, p, n, trim, scratch.data(), &out.first[q],
                          &out.count[q]) ||
        out.count[q] > out.stride) {
      return false;
    }
    std::copy_n(scratch.data(), out.count[q], out.weights.data() + std::size_t(q) * out.stride);
    out.maxCount = std::max(out.maxCount, out.count[q]);
  }
  return true;
}

// The header only declares the template, so both weight types are instantiated here for callers in
// other source files.
template bool BuildAxisWeights(const ResampleFilter&, const AxisScale&, double, double,
                               std::int32_t, std::int32_t, std::int32_t, bool,
                               AxisWeights<std::int16_t>&);
template bool BuildAxisWeights(const ResampleFilter&, const AxisScale&, double, double,
                               std::int32_t, std::int32_t, std::int32_t, bool,
                               AxisWeights<double>&);

namespace {

// Maps the whole source length onto the whole destination length. Since the support is at least
// 0.5, the window comes out as 0 .. dstLength - 1 and u as 0.5, so position p is centred at (p +
// 0.5) / s in the source.
ZoomAxis PlanAxis(std::int32_t srcLength, std::int32_t dstLength, const ResampleFilter& filter) {
  ZoomAxis a{};
  a.filter = filter;
  a.s = double(dstLength) / double(srcLength);
  a.t = -0.5 + 0.5 * a.s;
  a.scale = ScaleAxis(filter, a.s);
  // Only the destination pixels the stretched filter reaches from the source window.
  const double srcFirst = 0.0;
  const double srcLast = srcLength - 1.0;
  // The epsilon pulls both ends inward, so a pixel that the filter touches only through rounding
  // error is not counted.
  const double first = std::ceil((srcFirst - a.scale.support) * a.s + a.t + kZoomEpsilon);
  const double last = std::floor((srcLast + a.scale.support) * a.s + a.t - kZoomEpsilon);
  a.dstFirst = static_cast<std::int32_t>(std::max(first, 0.0));
  a.dstLast = static_cast<std::int32_t>(std::min(last, dstLength - 1.0));
  a.u = a.dstFirst - (srcFirst - 0.5) * a.s - a.t;

  const double scale = a.scale.scale;
  // Filtering can be skipped when just one source pixel would get weight. That holds for a support
  // of half a pixel, and for a cardinal filter, which is zero at whole numbers other than 0, when
  // the samples fall on whole numbers. At equal sizes with blur 1 the three values are 1, 1 and 0,
  // so the axis is a plain copy.
  a.point = a.scale.support <= 0.5 ||
            (filter.cardinal && NearInteger(1.0 / scale) && NearInteger(1.0 / (a.s * scale)) &&
             NearInteger(((a.u / a.s) - 0.5) / scale));
  if (a.point) {
    // Filter and scale are replaced together, because tables are still built from them when only
    // the other axis needs filtering. The width of 1 also enters the cost comparison in PlanZoom.
    a.filter = *KVFindFilter("point");
    a.scale = AxisScale{1.0, 0.5, 1};
  }
  return a;
}

}  // namespace

ZoomPlan PlanZoom(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth,
                  std::int32_t dstHeight, const ResampleFilter& xFilter,
                  const ResampleFilter& yFilter) {
  ZoomPlan plan{};
  plan.x = PlanAxis(srcWidth, dstWidth, xFilter);
  plan.y = PlanAxis(srcHeight, dstHeight, yFilter);
  plan.pointCopy = plan.x.point && plan.y.point;
  // The order with fewer multiplications; ties go vertical first.
  const double xw = plan.x.scale.width, yw = plan.y.scale.width;
  // Doubles keep these products of three sizes from overflowing 32-bit integers.
  const double sw = srcWidth, sh = srcHeight, dw = dstWidth, dh = dstHeight;
  // Each side counts taps times pixels for its two passes. For 100 x 100 to 50 x 200 with widths 4
  // and 2, horizontal first costs 50 * (400 + 400) = 40000 and vertical first 200 * (200 + 200) =
  // 80000, so horizontal goes first.
  plan.horizontalFirst = dw * (sh * xw + dh * yw) < dh * (dw * xw + sw * yw);
  return plan;
}

namespace {

// The result only borrows the vectors' storage, so `w` must outlive it and not be resized
// meanwhile.
template <class Weight>
TapTables<Weight> Taps(const AxisWeights<Weight>& w) {
  return {w.first.data(), w.count.data(), w.weights.data(), w.stride,
          static_cast<std::int32_t>(w.first.size())};
}

// Destination (x, y) takes source (trunc((x + ux) / sx), trunc((y + uy) / sy)).
void PointCopy(const ZoomPlan& plan, const Picture& src, const Picture& dst) {
  const std::size_t pixelBytes = src.elementSize() * kPictureChannels;
  // The column mapping is the same for every row, so it is worked out once. Enlarging 4 pixels to
  // 8, x = 5 gives 5.5 / 2 = 2.75 and takes source column 2.
  std::vector<std::int32_t> column(dst.width);
  for (std::int32_t x = 0; x < dst.width; ++x) {
    column[x] = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(Trunc((x + plan.x.u) / plan.x.s), 0, src.width - 1));
  }
  for (std::int32_t y = 0; y < dst.height; ++y) {
    const auto sy = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(Trunc((y + plan.y.u) / plan.y.s), 0, src.height - 1));
    const std::uint8_t* in = src.byteRow(sy);
    std::uint8_t* out = dst.byteRow(y);
    for (std::int32_t x = 0; x < dst.width; ++x) {
      // Copying whole pixels as bytes serves both picture kinds, provided source and destination
      // have the same element size.
      std::memcpy(out + x * pixelBytes, in + column[x] * pixelBytes, pixelBytes);
    }
  }
}

// Horizontal first: each source row is filtered once into a ring slot, tagged with
// the row it holds; each destination row sums its slots vertically.
template <class Weight, class SrcSample, class Mid, class Out, class Filter, class Sum>
void HorizontalFirst(const ZoomPlan& plan, const Picture& src, const Picture& dst,
                     const AxisWeights<Weight>& wx, const AxisWeights<Weight>& wy,
                     Filter filterRow, Sum sumRows) {
  const std::size_t rowLen = std::size_t(wx.first.size()) * kPictureChannels;
  const std::size_t slotLen = rowLen + kRowPadding;
  // The taps of one destination row are consecutive source rows, at most maxCount of them, so j %
  // slots never puts two of them in the same slot. With 4 slots, rows 3 to 6 use slots 3, 0, 1 and
  // 2.
  const std::int32_t slots = wy.maxCount;
  std::vector<Mid> ring(CheckedProduct(slotLen, slots));
  // Source rows are numbered from 0, so -1 marks a slot that holds nothing yet.
  std::vector<std::int32_t> tag(slots, -1);
  std::vector<const Mid*> rows(slots);
  const TapTables<Weight> taps = Taps(wx);
  for (std::size_t q = 0; q < wy.first.size(); ++q) {
    const std::int32_t j0 = wy.first[q];
    for (std::int32_t k = 0; k < wy.count[q]; ++k) {
      const std::int32_t j = j0 + k;
      const std::int32_t slot = j % slots;
      Mid* row = ring.data() + std::size_t(slot) * slotLen;
      // Neighbouring destination rows share most taps when enlarging. Moving from rows 3..6 to
      // 4..7 filters only row 7, which replaces row 3 in slot 3.
      if (tag[slot] != j) {
        filterRow(reinterpret_cast<const SrcSample*>(src.byteRow(j)), taps, row,
                  src.rowElements());
        tag[slot] = j;
      }
      rows[k] = row;
    }
    // Table index q counts from the start of the window, so both window offsets are added to reach
    // the output pixel.
    Out* out = reinterpret_cast<Out*>(dst.byteRow(plan.y.dstFirst + std::int32_t(q))) +
               std::size_t(plan.x.dstFirst) * kPictureChannels;
    sumRows(rows.data(), wy.at(std::int32_t(q)), wy.count[q], out, rowLen);
  }
}

// Vertical first: the source rows of each destination row are summed into an
// accumulator row of the source width, which is then filtered horizontally.
template <class Weight, class SrcSample, class Acc, class Out, class Sum, class Filter>
void VerticalFirst(const ZoomPlan& plan, const Picture& src, const Picture& dst,
                   const AxisWeights<Weight>& wx, const AxisWeights<Weight>& wy, Sum sumRows,
                   Filter filterRow) {
  const std::size_t rowLen = src.rowElements();
  // One accumulator is enough, because it is overwritten and consumed within each destination row;
  // the sums depend on that row's weights and cannot be reused.
  std::vector<Acc> acc(rowLen + kRowPadding);
  std::vector<const SrcSample*> rows(wy.maxCount);
  const TapTables<Weight> taps = Taps(wx);
  for (std::size_t q = 0; q < wy.first.size(); ++q) {
    for (std::int32_t k = 0; k < wy.count[q]; ++k) {
      // These point straight into the source picture, so the vertical pass copies no rows.
      rows[k] = reinterpret_cast<const SrcSample*>(src.byteRow(wy.first[q] + k));
    }
    sumRows(rows.data(), wy.at(std::int32_t(q)), wy.count[q], acc.data(), rowLen);
    Out* out = reinterpret_cast<Out*>(dst.byteRow(plan.y.dstFirst + std::int32_t(q))) +
               std::size_t(plan.x.dstFirst) * kPictureChannels;
    filterRow(acc.data(), taps, out, rowLen);
  }
}

template <class Weight>
bool BuildPlanWeights(const ZoomPlan& plan, const Picture& src, AxisWeights<Weight>& wx,
                      AxisWeights<Weight>& wy) {
  // Horizontal tables drop zero taps at both ends; vertical ones keep every tap.
  return BuildAxisWeights(plan.x.filter, plan.x.scale, plan.x.s, plan.x.u, plan.x.dstFirst,
                          plan.x.dstLast, src.width, true, wx) &&
         BuildAxisWeights(plan.y.filter, plan.y.scale, plan.y.s, plan.y.u, plan.y.dstFirst,
                          plan.y.dstLast, src.height, false, wy);
}

bool ZoomBytes(const ZoomPlan& plan, const Picture& src, const Picture& dst) {
  AxisWeights<std::int16_t> wx, wy;
  // Both tables are built before any pixel is written, so a false return leaves the destination
  // untouched.
  if (!BuildPlanWeights(plan, src, wx, wy)) return false;
  // Both orders filter rows of the source's width: its bytes, or its 16-bit sums.
  const WideTaps wide = plan.horizontalFirst ? WideBytesTaps(Taps(wx), src.rowElements())
                                             : WideWordsTaps(Taps(wx), src.rowElements());
  if (plan.horizontalFirst) {
    // The lambdas give each pass the common signature its driver expects and let the row type pick
    // the VerticalSum overload. `wide` is captured by reference, which holds because the driver
    // finishes before it goes out of scope.
    HorizontalFirst<std::int16_t, std::uint8_t, std::int16_t, std::uint8_t>(
        plan, src, dst, wx, wy,
        [&wide](const std::uint8_t* in, const TapTables<std::int16_t>& t, std::int16_t* out,
                std::size_t n) { HorizontalBytes(in, t, wide, out, n); },
        [](const std::int16_t* const* rows, const std::int16_t* w, std::int32_t n,
           std::uint8_t* out, std::size_t len) { VerticalSum(rows, w, n, out, len); });
  } else {
    VerticalFirst<std::int16_t, std::uint8_t, std::int16_t, std::uint8_t>(
        plan, src, dst, wx, wy,
        [](const std::uint8_t* const* rows, const std::int16_t* w, std::int32_t n,
           std::int16_t* words, std::size_t len) { VerticalSum(rows, w, n, words, len); },
        [&wide](const std::int16_t* words, const TapTables<std::int16_t>& t, std::uint8_t* out,
                std::size_t n) { HorizontalWords(words, t, wide, out, n); });
  }
  return true;
}

bool ZoomFloats(const ZoomPlan& plan, const Picture& src, const Picture& dst) {
  AxisWeights<double> wx, wy;
  if (!BuildPlanWeights(plan, src, wx, wy)) return false;
  if (plan.horizontalFirst) {
    // Intermediate rows stay in double and are narrowed to float only by the second pass. The
    // horizontal filters take no length, so the lambdas drop that argument.
    HorizontalFirst<double, float, double, float>(
        plan, src, dst, wx, wy,
        [](const float* in, const TapTables<double>& t, double* out, std::size_t) {
          HorizontalFloats(in, t, out);
        },
        [](const double* const* rows, const double* w, std::int32_t n, float* out,
           std::size_t len) { VerticalSum(rows, w, n, out, len); });
  } else {
    VerticalFirst<double, float, double, float>(
        plan, src, dst, wx, wy,
        [](const float* const* rows, const double* w, std::int32_t n, double* acc,
           std::size_t len) { VerticalSum(rows, w, n, acc, len); },
        [](const double* acc, const TapTables<double>& t, float* out, std::size_t) {
          HorizontalDoubles(acc, t, out);
        });
  }
  return true;
}

}  // namespace

bool RunZoom(const ZoomPlan& plan, const Picture& src, const Picture& dst) {
  // An empty window is success with nothing written.
  if (plan.x.dstFirst > plan.x.dstLast || plan.y.dstFirst > plan.y.dstLast) return true;
  if (plan.pointCopy) {
    PointCopy(plan, src, dst);
    return true;
  }
  return src.kind == PictureKind::kBytes ? ZoomBytes(plan, src, dst) : ZoomFloats(plan, src, dst);
}

// Names and kinds are checked before sizes, so an unknown filter fails even for an empty picture.
// The size test must precede planning, which divides by the source length and by s.
bool Zoom(const Picture& src, const Picture& dst, const char* xFilter, const char* yFilter) {
  const ResampleFilter* fx = KVFindFilter(xFilter);
  const ResampleFilter* fy = KVFindFilter(yFilter);
  if (fx == nullptr || fy == nullptr || src.kind != dst.kind) return false;
  if (src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1) return true;
  const ZoomPlan plan = PlanZoom(src.width, src.height, dst.width, dst.height, *fx, *fy);
  return RunZoom(plan, src, dst);
}

}  // namespace raruz::image

// Returns 1 on success and 0 on failure. Null pointers fail whatever the sizes are.
int KVZoomPixels(const void* srcPixels, int srcWidth, int srcHeight, int bytesPerPixel,
                 int dstWidth, int dstHeight, void* dstPixels) {
  using namespace raruz::image;
  if (srcPixels == nullptr || dstPixels == nullptr) return 0;
  if (srcWidth < 0 || srcHeight < 0 || dstWidth < 0 || dstHeight < 0) return 0;
  Picture src{}, dst{};
  // The cast drops const only to fit the picture type; the zoom reads the source and writes
  // through `dst` alone.
  if (!MakePicture(const_cast<void*>(srcPixels), srcWidth, srcHeight, bytesPerPixel, &src) ||
      !MakePicture(dstPixels, dstWidth, dstHeight, bytesPerPixel, &dst)) {
    return 0;
  }
  // Allocation failures and oversized buffers become a 0 result here, so these exceptions do not
  // reach the caller.
  try {
    return Zoom(src, dst, "triangle", "triangle") ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
}
