// Pages of memory for tests: whether an address lies in mapped memory (for views that
// must be gone), and fresh pages with a guard page that faults when touched.
#pragma once

#include <cstddef>

namespace raruz::test {

// The size of one page of memory.
std::size_t PageSize();
// `bytes` (a multiple of the page size) of fresh read-write pages, or null.
void* MapPages(std::size_t bytes);
// Makes `bytes` at `p` (whole pages of MapPages) fault on any access; false on failure.
bool GuardPages(void* p, std::size_t bytes);
// Returns pages that MapPages gave.
void UnmapPages(void* p, std::size_t bytes);

// True while the page that holds `p` is mapped into the process.
bool IsMapped(const void* p);

}  // namespace raruz::test
