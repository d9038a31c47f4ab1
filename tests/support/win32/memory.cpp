// Pages on Windows: VirtualAlloc and VirtualProtect; VirtualQuery tells a committed page
// from a free one.
#include <windows.h>

#include "support/memory.h"

namespace raruz::test {

std::size_t PageSize() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwPageSize;
}

void* MapPages(std::size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

bool GuardPages(void* p, std::size_t bytes) {
  DWORD old = 0;
  return ::VirtualProtect(p, bytes, PAGE_NOACCESS, &old) != 0;
}

void UnmapPages(void* p, std::size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

bool IsMapped(const void* p) {
  MEMORY_BASIC_INFORMATION info{};
  return ::VirtualQuery(p, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT;
}

}  // namespace raruz::test
