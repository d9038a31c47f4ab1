// The real system calls behind the file layer's seam, and the switch tests use to
// replace them.
#include "platform/posix/file_syscalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace raruz::platform {
namespace {

// File code fetches its table through Sys(), so swapping g_current redirects the next system call.
// Replacements nest: each ScopedFileSyscalls keeps the table it displaced and puts it back, so
// they must be destroyed in reverse order of construction.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit (build with _FILE_OFFSET_BITS=64)");

std::int64_t RealLseek(int fd, std::int64_t offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}
int RealFtruncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
// open is declared variadic, so its address does not fit the table's three-argument pointer.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Filled by position: fsync, close and dup share one type, so swapping them would still compile.
const FileSyscalls kReal = {
    RealOpen,     ::read,   ::write,  RealLseek, RealFtruncate, ::fsync,  ::close,
    ::dup,        ::fstat,  ::fchmod, ::lstat,   ::readlink,    ::rename, ::unlink,
};

const FileSyscalls* g_current = &kReal;

}  // namespace

const FileSyscalls& Sys() { return *g_current; }
const FileSyscalls& RealFileSyscalls() { return kReal; }

ScopedFileSyscalls::ScopedFileSyscalls(const FileSyscalls& table) : previous_(g_current) {
  g_current = &table;
}
ScopedFileSyscalls::~ScopedFileSyscalls() { g_current = previous_; }

}  // namespace raruz::platform
