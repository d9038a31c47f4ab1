// The resampler's filter table: fourteen named filters as data plus tiny pure kernels,
// their windowed forms ("sinc*blackman"), and the lookup by name.
// The table is built on first use, once per process, safe when threads race to it.
#pragma once

#include <array>
#include <optional>

namespace raruz::image {

struct ResampleFilter;
using FilterKernel = double (*)(const ResampleFilter& self, double x);

// One filter: f(x) is zero beyond `support`; `blur` stretches it (1.0 for every entry).
struct ResampleFilter {
  std::array<char, 40> name;  // NUL-terminated; windowed forms are "filter*window"
  FilterKernel kernel;
  double support;
  double blur;
  bool windowed;   // a sensible use wants a window ("sinc", "bessel")
  bool cardinal;   // f(0) = 1, f(n) = 0 at every other integer n
  bool unitRange;  // f stays within 0 to 1
  // Client parameters, prepared once: the Mitchell-Netravali coefficients
  // p0 p2 p3 q0 q1 q2 q3, or Kaiser's a and I0(a).
  std::array<double, 8> param;
  // Windowed forms only: the filter and its window (table entries, alive for good).
  const ResampleFilter* base;
  const ResampleFilter* window;

  double operator()(double x) const { return kernel(*this, x); }
};

inline constexpr int kFilterTableRoom = 30;
inline constexpr int kFilterTableCount = 14;

// The table entry at `index` (0 to 13, in table order), or null.
const ResampleFilter* FilterAt(int index);

// The table entry named exactly `name` (case-sensitive), or null.
const ResampleFilter* KVFindFilter(const char* name);

// `filter` under a window: "box" leaves it as it is; any other table name w gives
// "filter*w" with the filter's support and flags and f(x) * w(x / support of f). A null
// window means "blackman" for a filter flagged windowed and none for the rest. Empty
// when the window's name is not in the table. `filter` must outlive the result.
std::optional<ResampleFilter> WindowFilter(const ResampleFilter& filter, const char* window);

// The modified Bessel function of order 0, as a power series summed until a term is
// 1e-7 or less.
double BesselI0(double x);

}  // namespace raruz::image
