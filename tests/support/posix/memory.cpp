// Pages on POSIX: mmap and mprotect; msync fails with ENOMEM for a page that is not mapped.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "support/memory.h"

namespace raruz::test {

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void* MapPages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool GuardPages(void* p, std::size_t bytes) { return ::mprotect(p, bytes, PROT_NONE) == 0; }

void UnmapPages(void* p, std::size_t bytes) { ::munmap(p, bytes); }

bool IsMapped(const void* p) {
  const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto page = reinterpret_cast<std::uintptr_t>(p) & ~(size - 1);
  return ::msync(reinterpret_cast<void*>(page), size, MS_ASYNC) == 0;
}

}  // namespace raruz::test
