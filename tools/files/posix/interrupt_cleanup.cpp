// The interruption handler and its table of things to remove. The handler runs only
// async-signal-safe calls (unlink, open, getdents64, unlinkat, rmdir, raise) on paths
// copied into a fixed table beforehand; a slot is published only once its path is whole.
#include "files/interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace tpltool {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 64;
// Scratch folders hold files and at most a few levels of folders of the tool's own.
constexpr int kMostDepth = 8;

enum : int { kFree = 0, kTaking = 1, kFile = 2, kFolder = 3, kMadeFolder = 4 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Empties the folder open as `dir` (closing it) and everything below it.
void EmptyFolder(int dir, int depth) {
  alignas(8) char buf[4096];
  // Entries are removed while the folder is read; passes repeat until one finds nothing.
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(dir, 0, SEEK_SET) != 0) break;
    for (;;) {
      const ssize_t n = ::getdents64(dir, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::unlinkat(dir, name, 0) == 0) {
          removed = true;
          continue;
        }
        if ((errno == EISDIR || errno == EPERM) && depth < kMostDepth) {
          const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) EmptyFolder(sub, depth + 1);
          if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
    }
  }
  ::close(dir);
}

void RemoveAll() {
  for (Slot& slot : g_slots) {
    const int state = slot.state.load(std::memory_order_acquire);
    if (state == kFile) {
      ::unlink(slot.path);
    } else if (state == kFolder) {
      const int dir = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir >= 0) EmptyFolder(dir, 0);
      ::rmdir(slot.path);
    }
  }
  // Emptied of the temporaries above, a folder the command made goes too.
  for (Slot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == kMadeFolder) ::rmdir(slot.path);
}

extern "C" void OnInterrupt(int sig) {
  const int saved_errno = errno;
  RemoveAll();
  // Ends the tool as the signal would have: its default action, now.
  ::signal(sig, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

sigset_t InterruptSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : kSignals) ::sigaddset(&set, sig);
  return set;
}

}  // namespace

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // While one runs the others wait: the table is walked once.
  action.sa_mask = InterruptSignals();
  action.sa_flags = 0;
  for (int sig : kSignals) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

HoldInterrupts::HoldInterrupts() {
  static_assert(sizeof(sigset_t) <= sizeof(saved_) && alignof(sigset_t) <= alignof(std::uint64_t));
  const sigset_t held = InterruptSignals();
  ::sigprocmask(SIG_BLOCK, &held, new (saved_) sigset_t);
}

HoldInterrupts::~HoldInterrupts() {
  ::sigprocmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr);
}

void InterruptCleanup::Set(Kind kind, const std::string& path) {
  Clear();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kTaking, std::memory_order_acquire))
      continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    const int state = kind == Kind::kFile ? kFile : kind == Kind::kFolder ? kFolder : kMadeFolder;
    g_slots[i].state.store(state, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void InterruptCleanup::Clear() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

}  // namespace tpltool
