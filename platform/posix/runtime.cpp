// C run-time services on POSIX.
#include "platform/runtime.h"

#include <math.h>
#include <sys/mman.h>

namespace raruz::platform {

double BesselJ1(double x) { return ::j1(x); }

void AdviseLargePages(void* memory, std::size_t bytes) { ::madvise(memory, bytes, MADV_HUGEPAGE); }

}  // namespace raruz::platform
