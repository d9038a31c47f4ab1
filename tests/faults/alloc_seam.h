// Allocation-failure seam of the fault tests: this program's operator new counts the
// allocations made on the thread that armed it and makes the Nth one fail; it also keeps
// the number of live blocks, so a loop sees a leak in every build, not only under
// LeakSanitizer. Memory comes from malloc, so the sanitizers still see every block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raruz::test::alloc {

// Arms the seam on the calling thread: the nth allocation from now fails (std::bad_alloc,
// or null for the nothrow forms); 0 only counts.
void FailNth(std::uint64_t n);
void Disarm();
// Allocations the armed thread asked for since FailNth, the failing one included.
std::uint64_t Seen();
// The largest size in bytes one of those allocations asked for.
std::size_t Largest();
// Counts, from now until the seam is armed again, the allocations of exactly `bytes` on
// the armed thread, and keeps the address of the last one: where a buffer of a known
// size came from.
void Watch(std::size_t bytes);
std::uint64_t Watched();
const void* LastWatched();
// True once the armed allocation has been refused.
bool Fired();
// Blocks handed out by operator new and not yet deleted, on every thread.
std::int64_t Live();

// Counts (never fails) while the object lives; Seen() then tells how many allocations ran.
class ScopedCount {
 public:
  ScopedCount() { FailNth(0); }
  ~ScopedCount() { Disarm(); }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;
};

}  // namespace raruz::test::alloc
