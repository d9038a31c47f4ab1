// C run-time services on Windows.
#include "platform/runtime.h"

// The C run-time's Bessel function, which its header declares only outside strict ISO
// C++ mode.
extern "C" double __cdecl _j1(double x);

namespace raruz::platform {

double BesselJ1(double x) { return ::_j1(x); }

void AdviseLargePages(void*, std::size_t) {}

}  // namespace raruz::platform
