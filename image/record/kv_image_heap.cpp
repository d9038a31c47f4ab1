// Heap pixel memory. A buffer of many megabytes comes straight from the kernel and is
// faulted in one 4 KiB page at a time as it is first written (and zero-filled by the
// kernel on each fault); in 2 MiB pages, where the system offers them, that is a 512th
// of the faults. The hint changes no byte and no free path: the memory is new[]'s.
#include "image/record/kv_image_heap.h"

#include <new>

#include "platform/runtime.h"

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Advises the whole large pages inside the buffer; the allocator's header and the ends
// keep small pages.
void PreferLargePages(std::uint8_t* memory, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (last > first) raruz::platform::AdviseLargePages(reinterpret_cast<void*>(first), last - first);
}

}  // namespace

std::uint8_t* KVImageNewHeapPixels(std::size_t size) {
  auto* memory = new (std::nothrow) std::uint8_t[size];
  if (memory != nullptr) PreferLargePages(memory, size);
  return memory;
}
