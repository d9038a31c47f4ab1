// A plain scalar form of the whole filtered zoom, written step by step from the
// resampler's rules with nothing shared with the library but the filter function:
// rows of four channels (R, G, B, A), the ring of tagged rows, one table at a time.
// The tests hold the library's vectorised passes against it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/resample/filt.h"

namespace resample_ref {

// Computes the expected pixels of a filtered zoom in slow scalar code. MakeAxis works out the
// geometry of one direction, MakeTable turns it and one target position into weights, and
// HorizontalFirst picks the pass order. ZoomBytes and ZoomFloats build the column tables once and
// a row table for each target row, unless both axes are point sampled and pixels are simply
// copied. In a table, w[k] belongs to source index i0 + k, and the weights sum to 16384 for bytes
// or to 1 within 1e-7 for doubles.
struct Table {
  long i0 = 0;
  std::vector<double> w;  // 8-bit tables hold whole numbers
};

struct Axis {
  double s, u, scale, support;
  int width;
  bool point;
};

inline Axis MakeAxis(int n, int m, const raruz::image::ResampleFilter& f) {
  Axis a{};
  a.s = double(m) / n;
  // On paper u comes out as 0.5 for every s. The steps leave their own rounding, which reaches the
  // weights, so shortening them could change last bits.
  const double t = -0.5 + 0.5 * a.s;
  // A reduction stretches the filter over more source pixels, an enlargement leaves it alone: 100
  // to 65 gives scale 1.538 and, for "triangle", 4 taps.
  a.scale = std::max(1.0, 1.0 / a.s);
  a.support = std::max(0.5, a.scale * f.support);
  a.width = int(std::ceil(2 * a.support));
  a.u = 0 - (0 - 0.5) * a.s - t;
  auto integral = [](double v) { return std::fabs(v - std::round(v)) <= 1e-7; };
  // A cardinal filter is 1 at zero and 0 at other whole numbers, so if each tap lands on a whole
  // number one pixel carries all the weight. The three tests cover the step between taps, the step
  // between targets and the starting offset. 9 to 9 gives 1, 1 and 0 and passes; 9 to 18 fails on
  // 1/2.
  a.point = a.support <= 0.5 || (f.cardinal && integral(1 / a.scale) &&
                                 integral(1 / (a.s * a.scale)) &&
                                 integral((a.u / a.s - 0.5) / a.scale));
  if (a.point) {
    a.scale = 1;
    a.support = 0.5;
    a.width = 1;
  }
  return a;
}

// One weight table; `fixed` for 8-bit (14 fraction bits), else doubles.
inline Table MakeTable(const raruz::image::ResampleFilter& f, const Axis& a, int p, int n,
                       bool trim, bool fixed) {
  // The centre in source pixels, where pixel i has its middle at i + 0.5. For 3 to 2 and p = 0
  // with "triangle", c is 0.75, taps 0 and 1 weigh 5/6 and 1/2, and the 8-bit table is 10240,
  // 6144.
  const double c = (p + a.u) / a.s;
  long i0 = long(std::trunc(c - a.support + 0.5)), i1 = long(std::trunc(c + a.support + 0.5));
  // Taps outside the image are dropped before den is summed, so the remaining ones are scaled up
  // to make the whole.
  if (i0 < 0) i0 = 0;
  if (i1 > n) i1 = n;
  double den = 0;
  for (long i = i0; i < i1; ++i) den += f((i + 0.5 - c) / a.scale);
  const double one = fixed ? 16384 : 1;
  const double k = den == 0 ? one : one / den;
  Table t;
  t.i0 = i0;
  long last = -1;
  for (long i = i0; i < i1; ++i) {
    double w = k * f((i + 0.5 - c) / a.scale);
    if (fixed) w = std::floor(w + 0.5);
    if (trim && t.w.empty() && w == 0) {
      t.i0 = i + 1;
      continue;
    }
    t.w.push_back(w);
    if (w != 0) last = i;
  }
  double sum = 0;
  for (double w : t.w) sum += w;
  // Must come before the trimming and the centre correction, which both need at least one weight.
  // The middle is taken from the untrimmed range.
  if (sum == 0) return Table{(i0 + i1) >> 1, {one}};
  if (trim) t.w.resize(last + 1 - t.i0);
  if (fixed ? sum != one : std::fabs(sum - 1) >= 1e-7) {
    // The rounding error goes to the tap nearest the centre, held inside the range because
    // trimming may have removed that tap.
    long centre = long(std::trunc(c + 0.5));
    centre = std::clamp(centre, t.i0, t.i0 + long(t.w.size()) - 1);
    t.w[centre - t.i0] += one - sum;
  }
  return t;
}

// Compares multiplications per channel, in double so large sizes cannot overflow int; a tie goes
// vertical first. For 400x10 to 20x10 the widths are 40 and 1, giving 8200 against 12000, so
// horizontal wins.
inline bool HorizontalFirst(int sw, int sh, int dw, int dh, const Axis& x, const Axis& y) {
  return double(dw) * (double(sh) * x.width + double(dh) * y.width) <
         double(dh) * (double(dw) * x.width + double(sw) * y.width);
}

using Px8 = std::array<int, 4>;
using PxD = std::array<double, 4>;

// 8-bit BGR pixels in, 8-bit BGR pixels out.
inline std::vector<std::uint8_t> ZoomBytes(const std::vector<std::uint8_t>& src, int sw, int sh,
                                           int dw, int dh) {
  const auto& tri = *raruz::image::KVFindFilter("triangle");
  const auto& pt = *raruz::image::KVFindFilter("point");
  const Axis ax = MakeAxis(sw, dw, tri), ay = MakeAxis(sh, dh, tri);
  // A point axis has its support cut to 0.5, so it must be paired with the "point" kernel.
  const auto& fx = ax.point ? pt : tri;
  const auto& fy = ay.point ? pt : tri;
  std::vector<std::uint8_t> dst(std::size_t(dw) * dh * 3, 0);
  auto readRow = [&](int j) {
    std::vector<Px8> row(sw);
    for (int i = 0; i < sw; ++i) {
      const std::uint8_t* p = &src[(std::size_t(j) * sw + i) * 3];
      row[i] = {p[2], p[1], p[0], 255};
    }
    return row;
  };
  auto clamp8 = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
  auto writePx = [&](int xx, int yy, const Px8& v) {
    std::uint8_t* p = &dst[(std::size_t(yy) * dw + xx) * 3];
    p[0] = clamp8(v[2]);
    p[1] = clamp8(v[1]);
    p[2] = clamp8(v[0]);
  };
  if (ax.point && ay.point) {
    for (int yy = 0; yy < dh; ++yy)
      for (int xx = 0; xx < dw; ++xx) {
        const int si = int(std::trunc((xx + ax.u) / ax.s)), sj = int(std::trunc((yy + ay.u) / ay.s));
        std::memcpy(&dst[(std::size_t(yy) * dw + xx) * 3], &src[(std::size_t(sj) * sw + si) * 3], 3);
      }
    return dst;
  }
  std::vector<Table> tx;
  for (int xx = 0; xx < dw; ++xx) tx.push_back(MakeTable(fx, ax, xx, sw, true, true));
  if (HorizontalFirst(sw, sh, dw, dh, ax, ay)) {
    std::vector<std::vector<Px8>> ring(ay.width);
    std::vector<int> tag(ay.width, -1);
    for (int yy = 0; yy < dh; ++yy) {
      const Table ty = MakeTable(fy, ay, yy, sh, false, true);
      std::vector<Px8> acc(dw, Px8{0, 0, 0, 0});
      for (std::size_t k = 0; k < ty.w.size(); ++k) {
        const int j = int(ty.i0 + k), slot = j % ay.width;
        // Neighbouring target rows share source rows, so a filtered row is kept until another with
        // the same remainder replaces it. The starting tag of -1 matches no row.
        if (tag[slot] != j) {
          const auto row = readRow(j);
          ring[slot].assign(dw, Px8{});
          for (int xx = 0; xx < dw; ++xx)
            for (int c = 0; c < 4; ++c) {
              int sum = 0;
              for (std::size_t q = 0; q < tx[xx].w.size(); ++q)
                sum += int(tx[xx].w[q]) * row[tx[xx].i0 + q][c];
              // Drops 14 fraction bits to 6 so the value fits 16 bits: 255 becomes 16320. The
              // vertical weights add 14 again, hence the final shift by 20 with half a unit added.
              ring[slot][xx][c] = std::int16_t((sum + 128) >> 8);
            }
          tag[slot] = j;
        }
        for (int xx = 0; xx < dw; ++xx)
          for (int c = 0; c < 4; ++c) acc[xx][c] += int(ty.w[k]) * ring[slot][xx][c];
      }
      for (int xx = 0; xx < dw; ++xx) {
        Px8 v;
        for (int c = 0; c < 4; ++c) v[c] = (acc[xx][c] + 524288) >> 20;
        writePx(xx, yy, v);
      }
    }
  } else {
    for (int yy = 0; yy < dh; ++yy) {
      const Table ty = MakeTable(fy, ay, yy, sh, false, true);
      std::vector<Px8> acc(sw, Px8{0, 0, 0, 0});
      for (std::size_t k = 0; k < ty.w.size(); ++k) {
        const auto row = readRow(int(ty.i0 + k));
        for (int i = 0; i < sw; ++i)
          for (int c = 0; c < 4; ++c) acc[i][c] += int(ty.w[k]) * row[i][c];
      }
      for (int xx = 0; xx < dw; ++xx) {
        Px8 v;
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (std::size_t q = 0; q < tx[xx].w.size(); ++q)
            sum += int(tx[xx].w[q]) * std::int16_t(acc[tx[xx].i0 + q][c] >> 8);
          v[c] = (sum + 524288) >> 20;
        }
        writePx(xx, yy, v);
      }
    }
  }
  return dst;
}

// Float RGB pixels in and out, in doubles.
inline std::vector<float> ZoomFloats(const std::vector<float>& src, int sw, int sh, int dw,
                                     int dh) {
  const auto& tri = *raruz::image::KVFindFilter("triangle");
  const auto& pt = *raruz::image::KVFindFilter("point");
  const Axis ax = MakeAxis(sw, dw, tri), ay = MakeAxis(sh, dh, tri);
  const auto& fx = ax.point ? pt : tri;
  const auto& fy = ay.point ? pt : tri;
  std::vector<float> dst(std::size_t(dw) * dh * 3, 0.0f);
  auto readRow = [&](int j) {
    std::vector<PxD> row(sw);
    for (int i = 0; i < sw; ++i) {
      const float* p = &src[(std::size_t(j) * sw + i) * 3];
      // Floats are already stored as R, G, B, so nothing is swapped; the fourth channel is carried
      // along but not written.
      row[i] = {p[0], p[1], p[2], 1.0};
    }
    return row;
  };
  auto writePx = [&](int xx, int yy, const PxD& v) {
    for (int c = 0; c < 3; ++c) dst[(std::size_t(yy) * dw + xx) * 3 + c] = float(v[c]);
  };
  if (ax.point && ay.point) {
    for (int yy = 0; yy < dh; ++yy)
      for (int xx = 0; xx < dw; ++xx) {
        const int si = int(std::trunc((xx + ax.u) / ax.s)), sj = int(std::trunc((yy + ay.u) / ay.s));
        std::memcpy(&dst[(std::size_t(yy) * dw + xx) * 3], &src[(std::size_t(sj) * sw + si) * 3], 12);
      }
    return dst;
  }
  std::vector<Table> tx;
  for (int xx = 0; xx < dw; ++xx) tx.push_back(MakeTable(fx, ax, xx, sw, true, false));
  auto horizontal = [&](const std::vector<PxD>& row, int xx, int c) {
    double sum = 0;
    for (std::size_t q = 0; q < tx[xx].w.size(); ++q) sum += tx[xx].w[q] * row[tx[xx].i0 + q][c];
    return sum;
  };
  for (int yy = 0; yy < dh; ++yy) {
    const Table ty = MakeTable(fy, ay, yy, sh, false, false);
    if (HorizontalFirst(sw, sh, dw, dh, ax, ay)) {
      std::vector<PxD> acc(dw, PxD{0, 0, 0, 0});
      // No ring here: a source row shared by several target rows is filtered again each time, with
      // the same result.
      for (std::size_t k = 0; k < ty.w.size(); ++k) {
        const auto row = readRow(int(ty.i0 + k));
        for (int xx = 0; xx < dw; ++xx)
          for (int c = 0; c < 4; ++c) acc[xx][c] += ty.w[k] * horizontal(row, xx, c);
      }
      for (int xx = 0; xx < dw; ++xx) writePx(xx, yy, acc[xx]);
    } else {
      std::vector<PxD> acc(sw, PxD{0, 0, 0, 0});
      for (std::size_t k = 0; k < ty.w.size(); ++k) {
        const auto row = readRow(int(ty.i0 + k));
        for (int i = 0; i < sw; ++i)
          for (int c = 0; c < 4; ++c) acc[i][c] += ty.w[k] * row[i][c];
      }
      for (int xx = 0; xx < dw; ++xx) {
        PxD v;
        // The columns are summed before the row weights apply. Floating-point sums depend on
        // order, so this branch can differ from the other in the last bits.
        for (int c = 0; c < 4; ++c) v[c] = horizontal(acc, xx, c);
        writePx(xx, yy, v);
      }
    }
  }
  return dst;
}

}  // namespace resample_ref
