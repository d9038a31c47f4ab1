// C run-time services that the platforms spell differently, behind one name each.
//
//   BesselJ1(x)                 the Bessel function of the first kind, order 1: j1 on
//                               POSIX, _j1 on Windows. The two are separate implementations
//                               and may differ in the last bit of a result
//   AdviseLargePages(p, n)      a hint that n bytes at p are best served in large pages
//                               (madvise MADV_HUGEPAGE on Linux; nothing on Windows, where
//                               large pages need a privilege)
#pragma once

#include <cstddef>

namespace raruz::platform {

double BesselJ1(double x);
void AdviseLargePages(void* memory, std::size_t bytes);

}  // namespace raruz::platform
