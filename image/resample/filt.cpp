// The filter table and its kernels. Each kernel is zero beyond its filter's support;
// where a formula has pieces, the pieces' own bounds decide.
#include "image/resample/filt.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace raruz::image {
namespace {

constexpr double kPi = std::numbers::pi;

double Box(const ResampleFilter&, double x) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }

double Triangle(const ResampleFilter&, double x) {
  const double t = std::fabs(x);
  return t < 1.0 ? 1.0 - t : 0.0;
}

double Quadratic(const ResampleFilter&, double x) {
  const double t = std::fabs(x);
  // The two pieces meet at 0.5 with the same value: 0.75 - 0.25 = 0.5 here and 0.5 * (-1.0) *
  // (-1.0) = 0.5 below.
  if (t < 0.5) return 0.75 - x * x;
  if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
  return 0.0;
}

double CubicBSpline(const ResampleFilter&, double x) {
  const double t = std::fabs(x);
  if (t < 1.0) return (3.0 * t * t * t - 6.0 * t * t + 4.0) / 6.0;
  if (t < 2.0) return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
  return 0.0;
}

double CatmullRom(const ResampleFilter&, double x) {
  const double t = std::fabs(x);
  if (t < 1.0) return 0.5 * (3.0 * t * t * t - 5.0 * t * t + 2.0);
  // This outer piece dips below zero, for example -0.0625 at t = 1.5, which is why "catrom" is not
  // flagged `unitRange`.
  if (t < 2.0) return 0.5 * (-t * t * t + 5.0 * t * t - 8.0 * t + 4.0);
  return 0.0;
}

// param: p0 p2 p3 q0 q1 q2 q3.
double Mitchell(const ResampleFilter& self, double x) {
  const double t = std::fabs(x);
  const auto& p = self.param;
  if (t < 1.0) return p[0] + t * t * (p[1] + t * p[2]);
  if (t < 2.0) return p[3] + t * (p[4] + t * (p[5] + t * p[6]));
  return 0.0;
}

// Fills the slots in the order in which Mitchell reads them; there is no p1, since the inner piece
// has no linear term. With b = c = 1/3, p0 is 8/9 and both pieces give 1/18 at t = 1.
void PrepareMitchell(ResampleFilter& f, double b, double c) {
  f.param = {(6.0 - 2.0 * b) / 6.0,
             (-18.0 + 12.0 * b + 6.0 * c) / 6.0,
             (12.0 - 9.0 * b - 6.0 * c) / 6.0,
             (8.0 * b + 24.0 * c) / 6.0,
             (-12.0 * b - 48.0 * c) / 6.0,
             (6.0 * b + 30.0 * c) / 6.0,
             (-b - 6.0 * c) / 6.0,
             0.0};
}

double Gaussian(const ResampleFilter& self, double x) {
  // The curve has not reached zero here: at 1.25 it is still about 0.035, and beyond that it drops
  // to 0.0.
  if (std::fabs(x) > self.support) return 0.0;
  return std::exp(-2.0 * x * x) * std::sqrt(2.0 / kPi);
}

double Sinc(const ResampleFilter& self, double x) {
  // The limit at zero, tested first because the formula below would divide 0 by 0.
  if (x == 0.0) return 1.0;
  if (std::fabs(x) > self.support) return 0.0;
  return std::sin(kPi * x) / (kPi * x);
}

double Bessel(const ResampleFilter& self, double x) {
  // The limit of the formula below: J1(z) approaches z / 2, so J1(pi * x) / (2x) approaches pi /
  // 4.
  if (x == 0.0) return kPi / 4.0;
  if (std::fabs(x) > self.support) return 0.0;
  return raruz::platform::BesselJ1(kPi * x) / (2.0 * x);
}

double Hanning(const ResampleFilter& self, double x) {
  if (std::fabs(x) > self.support) return 0.0;
  return 0.5 + 0.5 * std::cos(kPi * x);
}

double Hamming(const ResampleFilter& self, double x) {
  if (std::fabs(x) > self.support) return 0.0;
  return 0.54 + 0.46 * std::cos(kPi * x);
}

double Blackman(const ResampleFilter& self, double x) {
  if (std::fabs(x) > self.support) return 0.0;
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x);
}

// param: a, I0(a).
double Kaiser(const ResampleFilter& self, double x) {
  // With the table's support of 1.0 this test also keeps the square root's argument from going
  // negative.
  if (std::fabs(x) > self.support) return 0.0;
  return BesselI0(self.param[0] * std::sqrt(1.0 - x * x)) / self.param[1];
}

void PrepareKaiser(ResampleFilter& f, double a) { f.param = {a, BesselI0(a), 0, 0, 0, 0, 0, 0}; }

// The base is called with its own entry, so it sees its own support and parameters. The window's
// argument is scaled so that the base's support lands on 1.0: for "sinc*blackman" at x = 2, the
// window is read at 2 / 4 = 0.5 and gives 0.34.
double Windowed(const ResampleFilter& self, double x) {
  return (*self.base)(x) * (*self.window)(x / self.base->support);
}

// Names longer than the field are cut; the field always ends with a NUL.
void SetName(ResampleFilter& f, std::string_view name) {
  const std::size_t n = std::min(name.size(), f.name.size() - 1);
  std::memcpy(f.name.data(), name.data(), n);
  f.name[n] = '\0';
}

ResampleFilter Entry(const char* name, FilterKernel kernel, double support, bool windowed,
                     bool cardinal, bool unitRange) {
  // Zeroing leaves `param` empty and `base` and `window` null; Mitchell and Kaiser need their
  // preparation step before they can be evaluated.
  ResampleFilter f{};
  SetName(f, name);
  f.kernel = kernel;
  f.support = support;
  f.blur = 1.0;
  f.windowed = windowed;
  f.cardinal = cardinal;
  f.unitRange = unitRange;
  return f;
}

struct FilterTable {
  std::array<ResampleFilter, kFilterTableRoom> entries{};
  int count = 0;

  FilterTable() {
    const ResampleFilter rows[kFilterTableCount] = {
        Entry("point", Box, 0.0, false, true, true),
        Entry("box", Box, 0.5, false, true, true),
        Entry("triangle", Triangle, 1.0, false, true, true),
        Entry("quadratic", Quadratic, 1.5, false, false, true),
        Entry("cubic", CubicBSpline, 2.0, false, false, true),
        Entry("catrom", CatmullRom, 2.0, false, true, false),
        Entry("mitchell", Mitchell, 2.0, false, false, false),
        Entry("gaussian", Gaussian, 1.25, false, false, true),
        Entry("sinc", Sinc, 4.0, true, true, false),
        Entry("bessel", Bessel, 3.2383, true, false, false),
        Entry("hanning", Hanning, 1.0, false, true, true),
        Entry("hamming", Hamming, 1.0, false, true, true),
        Entry("blackman", Blackman, 1.0, false, true, true),
        Entry("kaiser", Kaiser, 1.0, false, true, true),
    };
    for (const ResampleFilter& row : rows) entries[count++] = row;
    // The indexes 6 and 13 are the positions of "mitchell" and "kaiser" in `rows`; a row inserted
    // ahead of either must move them too.
    PrepareMitchell(entries[6], 1.0 / 3.0, 1.0 / 3.0);
    PrepareKaiser(entries[13], 6.5);
  }
};

// A function-local static: its construction runs once even when threads race to it.
const FilterTable& Table() {
  static const FilterTable table;
  return table;
}

}  // namespace

// Each term comes from the one before: term k is (x * x / 4)^k / (k!)^2. For x = 2, q is 1 and the
// terms run 1, 1/4, 1/36 and so on, to about 2.28. For large x the terms first grow from 1.0, so
// the loop cannot stop before they have passed their peak.
double BesselI0(double x) {
  const double q = x * x / 4.0;
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; term > 1e-7; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

const ResampleFilter* FilterAt(int index) {
  const FilterTable& table = Table();
  // Bounded by `count`, not by the array's room: the slots past it are zeroed and have a null
  // kernel.
  return (index >= 0 && index < table.count) ? &table.entries[index] : nullptr;
}

const ResampleFilter* KVFindFilter(const char* name) {
  if (name == nullptr) return nullptr;
  const FilterTable& table = Table();
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(table.entries[i].name.data(), name) == 0) return &table.entries[i];
  }
  return nullptr;
}

std::optional<ResampleFilter> WindowFilter(const ResampleFilter& filter, const char* window) {
  if (window == nullptr) {
    if (!filter.windowed) return filter;
    window = "blackman";
  }
  // Handled before the lookup because "box" is also a table entry: run through Windowed, its
  // kernel would cut the filter at half its support.
  if (std::strcmp(window, "box") == 0) return filter;
  const ResampleFilter* w = KVFindFilter(window);
  if (w == nullptr) return std::nullopt;
  ResampleFilter out = filter;
  // The joined string is a temporary that lives until SetName has copied it.
  SetName(out, std::string(filter.name.data()) + "*" + w->name.data());
  out.kernel = Windowed;
  out.base = &filter;
  out.window = w;
  return out;
}

}  // namespace raruz::image
