// The counting, failing system calls behind io_seam.h, each forwarding to the real call
// unless it is the one the plan names.
#include "io_seam.h"

#include <fcntl.h>

#include <cerrno>

namespace raruz::test::io {
namespace {

// Each replaced call first asks Decide, which counts it by kind in the one global State and
// compares that count with the armed Plan; the wrapper then reports an error, halves the transfer
// or passes the call through unchanged. Counting needs both a live ScopedIoSeam, which installs
// the wrappers, and a call to Arm. Disarm stops the counting but keeps the numbers, so Seen and
// Fired can be read until the next Arm clears them.
struct State {
  bool armed = false;
  Plan plan;
  std::uint64_t seen[kCallKinds] = {};
  bool fired = false;
  bool disk_full = false;
};
State g_state;

const platform::FileSyscalls& Real() { return platform::RealFileSyscalls(); }

// What the call of `kind` about to run must do: true to fail it with `*error`;
// `*shorten` set when it should move half its bytes.
bool Decide(Call kind, int* error, bool* shorten) {
  *shorten = false;
  if (!g_state.armed) return false;
  // Once the disk is full, later writes fail here before they are counted: after a short write 2,
  // write 3 gets ENOSPC and the write count stays at 2.
  if (kind == kWrite && g_state.disk_full) {
    *error = ENOSPC;
    return true;
  }
  // Counts start at 1, so an nth of 0 matches no call. The count runs on after the fault, so a
  // retry of failed call 3 is call 4 and goes through.
  const std::uint64_t n = ++g_state.seen[kind];
  const Plan& p = g_state.plan;
  if (p.nth == 0 || p.call != kind || n != p.nth) return false;
  g_state.fired = true;
  switch (p.fault) {
    case kErrno:
      *error = p.error;
      return true;
    case kInterrupt:
      *error = EINTR;
      return true;
    case kShort:
      *shorten = true;
      if (kind == kWrite && p.then_full) g_state.disk_full = true;
      // A short transfer still makes the real call, so this is not a failure.
      return false;
  }
  return false;
}

// A one-byte request stays whole, because a read of zero bytes would look like the end of the
// file; 5 becomes 2.
std::size_t Half(std::size_t count) { return count > 1 ? count / 2 : count; }

int Open(const char* path, int flags, mode_t mode) {
  int error = 0;
  bool shorten = false;
  if (Decide(kOpen, &error, &shorten)) {
    errno = error;
    return -1;
  }
  return Real().open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  int error = 0;
  bool shorten = false;
  if (Decide(kRead, &error, &shorten)) {
    errno = error;
    return -1;
  }
  return Real().read(fd, buffer, shorten ? Half(count) : count);
}

ssize_t Write(int fd, const void* buffer, std::size_t count) {
  int error = 0;
  bool shorten = false;
  if (Decide(kWrite, &error, &shorten)) {
    errno = error;
    return -1;
  }
  return Real().write(fd, buffer, shorten ? Half(count) : count);
}

int Fsync(int fd) {
  int error = 0;
  bool shorten = false;
  if (Decide(kFsync, &error, &shorten)) {
    errno = error;
    return -1;
  }
  return Real().fsync(fd);
}

// A failing close still releases the descriptor, as close(2) does.
int Close(int fd) {
  int error = 0;
  bool shorten = false;
  const bool fail = Decide(kClose, &error, &shorten);
  // The real close runs before errno is set, so it cannot overwrite the planned error.
  const int r = Real().close(fd);
  if (fail && error != EINTR) {
    errno = error;
    return -1;
  }
  if (fail) {  // an interrupted close has released the descriptor too
    errno = EINTR;
    return -1;
  }
  return r;
}

int Rename(const char* from, const char* to) {
  int error = 0;
  bool shorten = false;
  if (Decide(kRename, &error, &shorten)) {
    errno = error;
    return -1;
  }
  return Real().rename(from, to);
}

// The mapped-file calls as they were before the seam; Reserve forwards through this copy, so it
// must be filled before Reserve is installed.
platform::MappedFileCalls g_real_mapped{};

int Reserve(platform::OsHandle file, std::uint64_t length) {
  int error = 0;
  bool shorten = false;
  if (Decide(kReserve, &error, &shorten)) return error;  // the reservation reports, not errno
  return g_real_mapped.reserve(file, length);
}

const platform::FileSyscalls& Table() {
  static const platform::FileSyscalls table = [] {
    // Starting from a copy of the real table leaves entries that are not replaced below working as
    // usual.
    platform::FileSyscalls t = Real();
    t.open = Open;
    t.read = Read;
    t.write = Write;
    t.fsync = Fsync;
    t.close = Close;
    t.rename = Rename;
    return t;
  }();
  return table;
}

}  // namespace

const char* CallName(Call call) {
  static const char* const kNames[kCallKinds] = {"open",  "read",   "write",  "fsync",
                                                 "close", "rename", "reserve"};
  return call < kCallKinds ? kNames[call] : "?";
}

void Arm(const Plan& plan) {
  // A full reset also clears disk_full, which would otherwise fail the writes of the next plan.
  g_state = State{};
  g_state.armed = true;
  g_state.plan = plan;
}
void Disarm() { g_state.armed = false; }
std::uint64_t Seen(Call call) { return g_state.seen[call]; }
bool Fired() { return g_state.fired; }

ScopedIoSeam::ScopedIoSeam() : files_(Table()), saved_mapped_(platform::MappedFileSysCalls()) {
  // The copy is taken before the entry is replaced; in the other order Reserve would forward to
  // itself.
  g_real_mapped = saved_mapped_;
  platform::MappedFileSysCalls().reserve = Reserve;
}
ScopedIoSeam::~ScopedIoSeam() {
  Disarm();
  platform::MappedFileSysCalls() = saved_mapped_;
}

}  // namespace raruz::test::io
