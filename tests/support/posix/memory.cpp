// Mapped pages on POSIX: msync fails with ENOMEM for a page that is not mapped.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "support/memory.h"

namespace raruz::test {

bool IsMapped(const void* p) {
  const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto page = reinterpret_cast<std::uintptr_t>(p) & ~(size - 1);
  return ::msync(reinterpret_cast<void*>(page), size, MS_ASYNC) == 0;
}

}  // namespace raruz::test
