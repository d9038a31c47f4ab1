// I/O-failure seam of the fault tests: the file layer's system-call table and the
// memory-mapped files' disk reservation, replaced for the life of a ScopedIoSeam. While
// armed, the calls of each kind are counted, and the nth call of one kind fails: with
// an errno (EIO, ENOSPC), with EINTR once (the layer must retry), or with a short
// transfer (half the bytes; with `then_full`, every later write then meets a full disk).
#pragma once

#include <cstdint>

#include "platform/posix/file_syscalls.h"
#include "platform/mapped_files.h"

namespace raruz::test::io {

enum Call { kOpen, kRead, kWrite, kFsync, kClose, kRename, kReserve, kCallKinds };
const char* CallName(Call call);

enum Fault { kErrno, kInterrupt, kShort };
struct Plan {
  Call call = kRead;
  std::uint64_t nth = 0;  // 0: count only
  Fault fault = kErrno;
  int error = 0;          // for kErrno
  bool then_full = false; // for a short write: later writes fail with ENOSPC
};

void Arm(const Plan& plan);
void Disarm();
std::uint64_t Seen(Call call);  // calls of that kind since Arm
bool Fired();

class ScopedIoSeam {
 public:
  ScopedIoSeam();
  ~ScopedIoSeam();
  ScopedIoSeam(const ScopedIoSeam&) = delete;
  ScopedIoSeam& operator=(const ScopedIoSeam&) = delete;

 private:
  platform::ScopedFileSyscalls files_;
  platform::MappedFileCalls saved_mapped_;
};

}  // namespace raruz::test::io
