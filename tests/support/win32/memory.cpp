// Mapped pages on Windows: VirtualQuery tells a committed page from a free one.
#include <windows.h>

#include "support/memory.h"

namespace raruz::test {

bool IsMapped(const void* p) {
  MEMORY_BASIC_INFORMATION info{};
  return ::VirtualQuery(p, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT;
}

}  // namespace raruz::test
