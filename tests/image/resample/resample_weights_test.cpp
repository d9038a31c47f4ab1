// Weight tables and the zoom plan: worked cases, trimming, the zero-sum and out-of-range
// rules, and the pass-order and point-sampling decisions.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "image/resample/zoom.h"

namespace {

using namespace raruz::image;

const ResampleFilter& Tri() { return *KVFindFilter("triangle"); }

struct Fixed {
  std::int32_t first = -1, count = -1;
  std::vector<std::int16_t> w;
};

Fixed Table8(const ResampleFilter& f, double s, std::int32_t p, std::int32_t n, bool trim) {
  const AxisScale a = ScaleAxis(f, s);
  Fixed t;
  t.w.assign(n, 0);
  EXPECT_TRUE(BuildWeightTable(f, a, s, 0.5, p, n, trim, t.w.data(), &t.first, &t.count));
  t.w.resize(t.count);
  return t;
}

// 4 -> 2: taps of weight 0.75, 0.75, 0.25 of 1.75 round to 7022, 7022, 2341 (16385);
// the extra unit comes off the tap at trunc(centre + 0.5).
TEST(WeightTable, WorkedReductionByTwo) {
  const Fixed a = Table8(Tri(), 0.5, 0, 4, true);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(a.w, (std::vector<std::int16_t>{7022, 7021, 2341}));
  const Fixed b = Table8(Tri(), 0.5, 1, 4, true);
  EXPECT_EQ(b.first, 1);
  EXPECT_EQ(b.w, (std::vector<std::int16_t>{2341, 7022, 7021}));
}

// 1 -> 3 and 2 -> 4 enlargements: one whole tap, then 0.75 / 0.25.
TEST(WeightTable, WorkedEnlargements) {
  for (std::int32_t p = 0; p < 3; ++p) {
    const Fixed t = Table8(Tri(), 3.0, p, 1, true);
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.w, (std::vector<std::int16_t>{16384})) << p;
  }
  const Fixed t = Table8(Tri(), 2.0, 1, 2, true);
  EXPECT_EQ(t.first, 0);
  EXPECT_EQ(t.w, (std::vector<std::int16_t>{12288, 4096}));
}

// Trimming drops the zero taps at both ends and nothing else; untrimmed (vertical)
// tables keep them.
TEST(WeightTable, TrimmingDropsOnlyEndZeros) {
  int trimmed = 0;
  for (const auto& [n, m] : {std::pair{4000, 65}, {3, 9}, {100, 65}, {50, 33}}) {
    const double s = double(m) / n;
    for (std::int32_t p = 0; p < m; ++p) {
      const Fixed full = Table8(Tri(), s, p, n, false);
      const Fixed cut = Table8(Tri(), s, p, n, true);
      std::int32_t lead = 0, tail = 0;
      while (lead < full.count && full.w[lead] == 0) ++lead;
      while (tail < full.count - lead && full.w[full.count - 1 - tail] == 0) ++tail;
      // The centre correction may land on a different tap once zeros are gone.
      EXPECT_EQ(cut.first, full.first + lead) << n << "->" << m << " at " << p;
      EXPECT_EQ(cut.count, full.count - lead - tail) << n << "->" << m << " at " << p;
      EXPECT_EQ(std::accumulate(cut.w.begin(), cut.w.end(), 0), kWeightOne);
      EXPECT_EQ(std::accumulate(full.w.begin(), full.w.end(), 0), kWeightOne);
      if (!cut.w.empty()) {
        EXPECT_NE(cut.w.front(), 0);
        EXPECT_NE(cut.w.back(), 0);
      }
      trimmed += lead + tail;
    }
  }
  EXPECT_GT(trimmed, 0) << "the cases must include zero end taps";
}

// Every filter of the table gives 8-bit tables summing to exactly 16384 and double
// tables summing to 1 within 1e-7, for reductions and enlargements.
TEST(WeightTable, EveryFilterSumsToOne) {
  for (int i = 0; i < kFilterTableCount; ++i) {
    const ResampleFilter& f = *FilterAt(i);
    for (const auto& [n, m] : {std::pair{37, 11}, {11, 37}, {20, 7}, {640, 63}}) {
      const double s = double(m) / n;
      const AxisScale a = ScaleAxis(f, s);
      std::vector<std::int16_t> w8(n);
      std::vector<double> wd(n);
      for (std::int32_t p = 0; p < m; ++p) {
        std::int32_t first, count;
        ASSERT_TRUE(BuildWeightTable(f, a, s, 0.5, p, n, true, w8.data(), &first, &count))
            << f.name.data() << ' ' << n << "->" << m << " at " << p;
        EXPECT_EQ(std::accumulate(w8.begin(), w8.begin() + count, 0), kWeightOne)
            << f.name.data() << ' ' << n << "->" << m << " at " << p;
        EXPECT_GE(first, 0);
        EXPECT_LE(first + count, n);
        ASSERT_TRUE(BuildWeightTable(f, a, s, 0.5, p, n, true, wd.data(), &first, &count));
        EXPECT_NEAR(std::accumulate(wd.begin(), wd.begin() + count, 0.0), 1.0, 1e-7)
            << f.name.data() << ' ' << n << "->" << m << " at " << p;
      }
    }
  }
}

double Zero(const ResampleFilter&, double) { return 0.0; }
double NearlyCancelling(const ResampleFilter&, double x) { return x < 0 ? 1.0 : -0.999; }

ResampleFilter Custom(FilterKernel kernel) {
  ResampleFilter f = Tri();
  f.kernel = kernel;
  f.cardinal = false;
  return f;
}

// All-zero weights become one tap of 1.0 in the middle of the range; weights beyond
// the 16-bit range leave the 8-bit table unbuilt (doubles are not limited).
TEST(WeightTable, ZeroSumAndOutOfRange) {
  const ResampleFilter zero = Custom(Zero);
  const AxisScale a = ScaleAxis(zero, 0.25);  // support 4: taps 0 .. 7 for p = 0
  std::int16_t w8[16];
  double wd[16];
  std::int32_t first, count;
  ASSERT_TRUE(BuildWeightTable(zero, a, 0.25, 0.5, 0, 16, true, w8, &first, &count));
  EXPECT_EQ(first, (0 + 6) >> 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(w8[0], kWeightOne);
  ASSERT_TRUE(BuildWeightTable(zero, a, 0.25, 0.5, 0, 16, false, wd, &first, &count));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(wd[0], 1.0);

  const ResampleFilter cancel = Custom(NearlyCancelling);
  const AxisScale b = ScaleAxis(cancel, 0.5);  // taps at -0.75, -0.25, 0.25, 0.75: den 0.002
  EXPECT_FALSE(BuildWeightTable(cancel, b, 0.5, 0.5, 1, 16, true, w8, &first, &count));
  ASSERT_TRUE(BuildWeightTable(cancel, b, 0.5, 0.5, 1, 16, true, wd, &first, &count));
  EXPECT_EQ(count, 4);
  EXPECT_NEAR(wd[0], 500.0, 1e-6);
}

TEST(ZoomPlan, WorkedScalesAndWidths) {
  const ZoomPlan p = PlanZoom(100, 50, 65, 33, Tri(), Tri());
  EXPECT_NEAR(p.x.scale.scale, 100.0 / 65, 1e-12);
  EXPECT_NEAR(p.x.scale.support, 1.538, 1e-3);
  EXPECT_EQ(p.x.scale.width, 4);
  EXPECT_NEAR(p.y.scale.support, 50.0 / 33, 1e-12);
  EXPECT_EQ(p.y.scale.width, 4);
  EXPECT_FALSE(p.x.point || p.y.point);
  EXPECT_EQ(p.x.dstFirst, 0);
  EXPECT_EQ(p.x.dstLast, 64);
  EXPECT_EQ(p.y.dstLast, 32);
  EXPECT_NEAR(p.x.u, 0.5, 1e-12);

  const ZoomPlan q = PlanZoom(4, 4, 4, 2, Tri(), Tri());
  EXPECT_TRUE(q.x.point);
  EXPECT_STREQ(q.x.filter.name.data(), "point");
  EXPECT_EQ(q.x.scale.width, 1);
  EXPECT_EQ(q.x.scale.support, 0.5);
  EXPECT_FALSE(q.y.point);
  EXPECT_EQ(q.y.scale.width, 4);
  EXPECT_FALSE(q.pointCopy);

  EXPECT_TRUE(PlanZoom(7, 5, 7, 5, Tri(), Tri()).pointCopy);
}

// Point sampling comes only from an unchanged axis with "triangle"; any other
// cardinal filter that lands on whole numbers, and any support of 0.5 or less, too.
TEST(ZoomPlan, PointSimplification) {
  struct Case {
    const char* filter;
    int n, m;
    bool point;
  } cases[] = {
      {"triangle", 9, 9, true},  {"triangle", 9, 18, false}, {"triangle", 18, 9, false},
      {"triangle", 9, 27, false}, {"catrom", 5, 5, true},    {"mitchell", 5, 5, false},
      {"box", 5, 20, true},      {"box", 20, 5, false},      {"point", 20, 5, true},
  };
  for (const Case& c : cases) {
    const ResampleFilter& f = *KVFindFilter(c.filter);
    EXPECT_EQ(PlanZoom(c.n, 3, c.m, 6, f, Tri()).x.point, c.point)
        << c.filter << ' ' << c.n << "->" << c.m;
  }
}

// The order with fewer multiplications; the three benchmark sizes all tie or lean
// vertical first.
TEST(ZoomPlan, PassOrder) {
  struct Case {
    int sw, sh, dw, dh;
    bool horizontalFirst;
  } cases[] = {
      {4000, 3000, 65, 49, false}, {1024, 768, 512, 384, false}, {1000, 1000, 1600, 1600, false},
      {400, 10, 20, 10, true},     {10, 400, 10, 20, false},     {300, 40, 30, 200, true},
      {40, 300, 200, 30, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanZoom(c.sw, c.sh, c.dw, c.dh, Tri(), Tri()).horizontalFirst, c.horizontalFirst)
        << c.sw << 'x' << c.sh << "->" << c.dw << 'x' << c.dh;
  }
}

}  // namespace
