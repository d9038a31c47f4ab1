// The system calls under the file layer, reached through one replaceable table so tests
// can inject short transfers, EINTR, ENOSPC or EIO where a CFileException must come out.
// Each entry behaves as the POSIX call of its name: -1 with errno on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace raruz::platform {

struct FileSyscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  std::int64_t (*lseek)(int fd, std::int64_t offset, int whence);
  int (*ftruncate)(int fd, std::int64_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*dup)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The table every file operation calls through.
const FileSyscalls& Sys();
// The real calls, for a test table to forward to.
const FileSyscalls& RealFileSyscalls();

// Routes the file layer through `table` while the object lives (tests only; not
// thread-safe, and the table must outlive the object).
class ScopedFileSyscalls {
 public:
  explicit ScopedFileSyscalls(const FileSyscalls& table);
  ~ScopedFileSyscalls();
  ScopedFileSyscalls(const ScopedFileSyscalls&) = delete;
  ScopedFileSyscalls& operator=(const ScopedFileSyscalls&) = delete;

 private:
  const FileSyscalls* previous_;
};

}  // namespace raruz::platform
