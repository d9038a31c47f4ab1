// The filter table row by row, its kernels, lookup by name, windowing, and the first
// use of the table from two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>

#include "image/resample/filt.h"

namespace {

using raruz::image::FilterAt;
using raruz::image::KVFindFilter;
using raruz::image::ResampleFilter;
using raruz::image::WindowFilter;

// Holds the filter table to a second, hand-kept copy of its rows, then samples the kernels for
// symmetry, range and known values. FilterAt fetches a row by index and KVFindFilter by name, and
// both must give the same address, so pointers are compared. WindowFilter takes a row found that
// way and returns an optional filter, empty when the window name is not found.
struct Row {
  const char* name;
  double support;
  bool windowed, cardinal, unitRange;
};

constexpr Row kRows[] = {
    {"point", 0.0, false, true, true},       {"box", 0.5, false, true, true},
    {"triangle", 1.0, false, true, true},    {"quadratic", 1.5, false, false, true},
    {"cubic", 2.0, false, false, true},      {"catrom", 2.0, false, true, false},
    {"mitchell", 2.0, false, false, false},  {"gaussian", 1.25, false, false, true},
    {"sinc", 4.0, true, true, false},        {"bessel", 3.2383, true, false, false},
    {"hanning", 1.0, false, true, true},     {"hamming", 1.0, false, true, true},
    {"blackman", 1.0, false, true, true},    {"kaiser", 1.0, false, true, true},
};

TEST(FilterTable, RowsInOrderWithTheirFlags) {
  // kRows has 14 entries, so a new table row needs an entry there, a new bound here and in the
  // kernel loop, and a new past-the-end index below.
  for (int i = 0; i < 14; ++i) {
    const ResampleFilter* f = FilterAt(i);
    ASSERT_NE(f, nullptr) << i;
    EXPECT_STREQ(f->name.data(), kRows[i].name);
    EXPECT_EQ(KVFindFilter(kRows[i].name), f) << "lookup finds the entry in table order";
    EXPECT_EQ(f->support, kRows[i].support) << kRows[i].name;
    EXPECT_EQ(f->blur, 1.0) << kRows[i].name;
    EXPECT_EQ(f->windowed, kRows[i].windowed) << kRows[i].name;
    EXPECT_EQ(f->cardinal, kRows[i].cardinal) << kRows[i].name;
    EXPECT_EQ(f->unitRange, kRows[i].unitRange) << kRows[i].name;
  }
  EXPECT_EQ(FilterAt(14), nullptr);
  EXPECT_EQ(FilterAt(-1), nullptr);
}

// Each row's properties, checked on samples of its own kernel: symmetry, zero beyond
// the support, the cardinal values at the integers, and the unit range exactly when
// the flag says so.
TEST(FilterTable, KernelsHaveTheirRowsProperties) {
  for (int i = 0; i < 14; ++i) {
    const ResampleFilter& f = *FilterAt(i);
    SCOPED_TRACE(f.name.data());
    // "point" has support 0 but still gives 1 at -0.5, so the zero check must start no nearer than
    // half a pixel.
    const double reach = std::max(f.support, 0.5);
    bool outsideUnit = false;
    // 1/64 is exact in binary, so the samples hit 0.5 exactly and the comparison below needs no
    // tolerance.
    for (double x = 0.0; x < reach; x += 1.0 / 64) {
      if (x != 0.5) {
        EXPECT_DOUBLE_EQ(f(x), f(-x)) << x;  // box and point switch at exactly -0.5
      }
      const double v = f(x);
      if (v < 0.0 || v > 1.0) outsideUnit = true;
    }
    // Checked both ways: a row without the flag must show a sample outside 0 to 1, as "mitchell"
    // does at 96/64 with -5/144.
    EXPECT_EQ(!outsideUnit, f.unitRange);
    for (double x = reach + 1e-9; x < 2 * reach + 2; x += 0.37) {
      EXPECT_EQ(f(x), 0.0) << x;
      EXPECT_EQ(f(-x - 1e-9), 0.0) << x;
    }
    // "hamming" and "kaiser" carry the flag though they are not zero at their edge.
    if (f.cardinal) {
      EXPECT_DOUBLE_EQ(f(0.0), 1.0);
      // With support 1 or less the body never runs, so the loop tests "catrom" at 1 and "sinc" at
      // 1, 2 and 3.
      for (int n = 1; n < f.support; ++n) EXPECT_NEAR(f(n), 0.0, 1e-12) << n;
    }
  }
}

// A few values worked out by hand from each formula.
TEST(FilterTable, KernelValues) {
  // The "kaiser" cases are I0(6.5 * sqrt(1 - x * x)) over this value: x = 0 gives 1, and x = 0.6
  // gives the factor 0.8.
  const double i0a = std::cyl_bessel_i(0.0, 6.5);
  struct Case {
    const char* name;
    double x, expected;
  } cases[] = {
      {"point", -0.5, 1.0},        {"point", 0.5, 0.0},
      {"box", 0.49, 1.0},          {"triangle", 0.25, 0.75},
      {"triangle", -0.6, 0.4},     {"quadratic", 0.0, 0.75},
      {"quadratic", 1.0, 0.125},   {"cubic", 0.0, 2.0 / 3},
      {"cubic", 1.0, 1.0 / 6},     {"catrom", 1.5, -0.0625},
      {"mitchell", 0.0, 8.0 / 9},  {"mitchell", 1.0, 1.0 / 18},
      {"mitchell", 1.5, -5.0 / 144}, {"gaussian", 0.0, std::sqrt(2 / std::numbers::pi)},
      {"gaussian", 1.0, std::exp(-2.0) * std::sqrt(2 / std::numbers::pi)},
      {"sinc", 0.5, 2 / std::numbers::pi}, {"sinc", 0.0, 1.0},
      {"bessel", 0.0, std::numbers::pi / 4},
      {"bessel", 1.0, std::cyl_bessel_j(1.0, std::numbers::pi) / 2},
      {"hanning", 0.5, 0.5},       {"hamming", 1.0, 0.08},
      {"blackman", 0.5, 0.34},     {"kaiser", 0.0, 1.0},
      {"kaiser", 1.0, 1.0 / i0a},  {"kaiser", 0.6, std::cyl_bessel_i(0.0, 6.5 * 0.8) / i0a},
  };
  for (const Case& c : cases) {
    const ResampleFilter* f = KVFindFilter(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NEAR((*f)(c.x), c.expected, 1e-6) << c.name << " at " << c.x;
  }
}

TEST(FilterTable, BesselI0SeriesMatchesTheLibraryFunction) {
  for (double x : {0.0, 0.5, 1.0, 3.25, 6.5}) {
    // The tolerance is relative, since I0 grows from 1 at x = 0 to about 106 at 6.5.
    EXPECT_NEAR(raruz::image::BesselI0(x), std::cyl_bessel_i(0.0, x),
                1e-6 * std::cyl_bessel_i(0.0, x))
        << x;
  }
}

TEST(FilterTable, LookupIsExactAndCaseSensitive) {
  for (const char* name : {"Triangle", "triangle ", "tri", "", "sinc*blackman"}) {
    EXPECT_EQ(KVFindFilter(name), nullptr) << '"' << name << '"';
  }
  EXPECT_EQ(KVFindFilter(nullptr), nullptr);
}

TEST(FilterWindow, NamesSupportAndProduct) {
  const ResampleFilter& sinc = *KVFindFilter("sinc");
  const ResampleFilter& blackman = *KVFindFilter("blackman");
  const auto w = WindowFilter(sinc, nullptr);  // sinc asks for a window: blackman
  ASSERT_TRUE(w.has_value());
  EXPECT_STREQ(w->name.data(), "sinc*blackman");
  EXPECT_EQ(w->support, 4.0);
  EXPECT_TRUE(w->cardinal);
  EXPECT_FALSE(w->unitRange);
  for (double x : {0.0, 0.3, 1.5, 2.75, 3.9}) {
    // The window is stretched over the filter's support of 4, so x = 1.5 takes blackman at 0.375.
    EXPECT_DOUBLE_EQ((*w)(x), sinc(x) * blackman(x / 4.0)) << x;
  }
  EXPECT_NEAR((*w)(4.0), 0.0, 1e-12);

  // A window given by name is applied even to a row whose windowed flag is false.
  const auto th = WindowFilter(*KVFindFilter("triangle"), "hanning");
  ASSERT_TRUE(th.has_value());
  EXPECT_STREQ(th->name.data(), "triangle*hanning");
  EXPECT_DOUBLE_EQ((*th)(0.5), 0.5 * 0.5);
}

TEST(FilterWindow, BoxAndUnwindowedFiltersStayAsTheyAre) {
  // The element type is deduced from the first pair alone, so its null needs the cast; a bare
  // nullptr there would make a pair type that "box" cannot convert to. Naming "box" switches off
  // the window that "sinc" and "bessel" would otherwise get.
  for (const auto& [filter, window] :
       {std::pair{"triangle", static_cast<const char*>(nullptr)}, {"sinc", "box"},
        {"bessel", "box"}, {"kaiser", nullptr}}) {
    const ResampleFilter& f = *KVFindFilter(filter);
    const auto w = WindowFilter(f, window);
    ASSERT_TRUE(w.has_value()) << filter;
    EXPECT_STREQ(w->name.data(), filter);
    EXPECT_DOUBLE_EQ((*w)(0.7), f(0.7)) << filter;
  }
  EXPECT_FALSE(WindowFilter(*KVFindFilter("sinc"), "Blackman").has_value());
}

// The table's first use from two threads at once, in a fresh process where nothing
// has touched it yet.
TEST(FilterTableDeathTest, FirstUseFromTwoThreads) {
  // This style starts the test program anew for the child. A plain fork would inherit a table that
  // earlier tests had already used, and the race would not be exercised.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit code, so the pointer and value checks are folded
  // into 0 or 1 after both joins.
  EXPECT_EXIT(
      {
        const ResampleFilter* a = nullptr;
        const ResampleFilter* b = nullptr;
        std::thread t1([&] { a = KVFindFilter("mitchell"); });
        std::thread t2([&] { b = KVFindFilter("mitchell"); });
        t1.join();
        t2.join();
        const bool ok = a != nullptr && a == b && std::fabs((*a)(1.0) - 1.0 / 18) < 1e-12;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
