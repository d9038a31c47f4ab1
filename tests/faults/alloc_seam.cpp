// The replacement operator new and delete of the fault-test program, every form, over
// malloc and free, with the countdown of alloc_seam.h.
#include "alloc_seam.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace raruz::test::alloc {
namespace {

// Each allocating operator goes through Take, which asks Admit first and reaches malloc or
// posix_memalign only when admitted; the throwing forms turn its null into std::bad_alloc. The
// countdown and its tallies belong to one thread, so a test must arm, run and read them on the
// same thread, and allocations elsewhere neither advance nor trip them. The live count here is
// shared by the threads and kept even when disarmed, so a block freed on another thread still
// balances.
std::atomic<std::int64_t> g_live{0};

// FailNth fills these fields by position, so adding or reordering one means changing its
// initializer too.
struct ThreadState {
  bool armed = false;
  std::uint64_t fail_at = 0;  // 0: count only
  std::uint64_t seen = 0;
  bool fired = false;
  std::size_t largest = 0;
  std::size_t watch = 0;  // 0: none
  std::uint64_t watched = 0;
  const void* last_watched = nullptr;
};
thread_local ThreadState t_state;

// False when this allocation is the one to refuse.
bool Admit(std::size_t size) {
  ThreadState& s = t_state;
  if (!s.armed) return true;
  ++s.seen;
  if (size > s.largest) s.largest = size;
  // With fail_at 3, requests 1 and 2 pass, 3 is refused and 4 passes again, since seen has moved
  // on.
  if (s.fail_at != 0 && s.seen == s.fail_at) {
    s.fired = true;
    // RARUZ_FAULT_TRACE=1 prints where each refused allocation was asked for.
    static const bool trace = std::getenv("RARUZ_FAULT_TRACE") != nullptr;
    if (trace) {
      void* frames[32];
      const int n = backtrace(frames, 32);
      backtrace_symbols_fd(frames, n, STDERR_FILENO);
      (void)!write(STDERR_FILENO, "--\n", 3);
    }
    return false;
  }
  return true;
}

void* Take(std::size_t size, std::size_t alignment) {
  if (!Admit(size)) return nullptr;
  // malloc(0) may return null, which TakeOrThrow would take for a failure. Admit has already
  // recorded the size as 0.
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    // posix_memalign leaves the pointer unspecified when it fails.
    p = nullptr;
  }
  if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  ThreadState& s = t_state;
  // Only successful requests of exactly the watched size count, so a refused one shows in Seen but
  // not here.
  if (p != nullptr && s.armed && s.watch != 0 && size == s.watch) {
    ++s.watched;
    s.last_watched = p;
  }
  return p;
}

void Give(void* p) noexcept {
  // Deleting null is legal and was never counted by Take.
  if (p == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

void* TakeOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Take(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// Clears every tally and the watched size, so Watch must be called after arming.
void FailNth(std::uint64_t n) { t_state = ThreadState{true, n, 0, false, 0, 0, 0, nullptr}; }
// The tallies stay readable until the next FailNth.
void Disarm() { t_state.armed = false; }
std::uint64_t Seen() { return t_state.seen; }
std::size_t Largest() { return t_state.largest; }
void Watch(std::size_t bytes) {
  t_state.watch = bytes;
  t_state.watched = 0;
  t_state.last_watched = nullptr;
}
std::uint64_t Watched() { return t_state.watched; }
const void* LastWatched() { return t_state.last_watched; }
bool Fired() { return t_state.fired; }
std::int64_t Live() { return g_live.load(std::memory_order_relaxed); }

}  // namespace raruz::test::alloc

using raruz::test::alloc::Give;
using raruz::test::alloc::kPlain;
using raruz::test::alloc::Take;
using raruz::test::alloc::TakeOrThrow;

void* operator new(std::size_t n) { return TakeOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return TakeOrThrow(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) {
  return TakeOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return TakeOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
// The alignment can be dropped because free releases blocks from both malloc and posix_memalign.
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
