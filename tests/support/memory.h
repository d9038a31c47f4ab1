// Whether an address lies in mapped memory, for tests of views that must be gone.
#pragma once

namespace raruz::test {

// True while the page that holds `p` is mapped into the process.
bool IsMapped(const void* p);

}  // namespace raruz::test
