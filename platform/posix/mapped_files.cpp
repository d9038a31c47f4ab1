// Backing files of memory-mapped memory on POSIX. The temporary folder is shared by
// every user of the machine, so the folder must be this user's own real folder, files
// are only ever created exclusively, and a file is deleted by a sweep only when no
// process holds its advisory lock.
#include "platform/mapped_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace raruz::platform {
namespace {

constexpr std::size_t kReadAheadFloor = std::size_t{4} << 20;

// A handle of this backend is a descriptor.
int Fd(OsHandle handle) { return static_cast<int>(handle); }

int DefaultReserve(OsHandle file, std::uint64_t length) {
  return ::posix_fallocate(Fd(file), 0, static_cast<off_t>(length));
}

void* DefaultMap(OsHandle mapping, std::uint64_t offset, std::size_t bytes) {
  void* view = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd(mapping),
                      static_cast<off_t>(offset));
  return view == MAP_FAILED ? nullptr : view;
}

int DefaultLock(OsHandle file) { return ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// open() and friends treat "dir/" as "dir/." and so follow a link: drop the slash.
std::string WithoutTrailingSlash(const char* dir) {
  std::string s(dir);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The folder is usable only when it is a real folder that belongs to this user. Being
// ours, one with looser permissions (made under another umask, or opened up by hand) is
// closed to 0700 before use, through the descriptor, so no other name can be changed;
// one that cannot be closed is refused.
int OpenOwnFolder(const char* dir) {
  const std::string path = WithoutTrailingSlash(dir);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (!own || ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool SameFile(int fd, int dir_fd, const char* name) {
  struct stat by_fd{}, by_name{};
  return ::fstat(fd, &by_fd) == 0 && ::fstatat(dir_fd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Unique numbers start from a per-process seed, so that processes sharing the folder
// rarely meet on the same names.
std::uint32_t NextUniqueNumber() {
  static std::atomic<std::uint32_t> next{[] {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint32_t>(ts.tv_nsec) ^ (static_cast<std::uint32_t>(::getpid()) << 12);
  }()};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool EndsWithTmp(const char* name) {
  const std::size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ".tmp") == 0;
}

// Deletes one swept file unless a live process still holds its lock.
void DeleteIfUnused(int dir_fd, const char* name) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && MappedFileSysCalls().lock(fd) == 0 &&
      SameFile(fd, dir_fd, name)) {
    ::unlinkat(dir_fd, name, 0);
  }
  ::close(fd);
}

}  // namespace

MappedFileCalls& MappedFileSysCalls() {
  static MappedFileCalls calls{DefaultReserve, DefaultMap, DefaultLock};
  return calls;
}

std::string TempPath() {
  const char* env = std::getenv("TMPDIR");
  std::string path = (env != nullptr && env[0] != '\0') ? env : "/tmp";
  if (path.back() != '/') path.push_back('/');
  return path;
}

std::string SubfolderPath(const std::string& folder, const char* name) { return folder + name + "/"; }

OsHandle OpenPrivateFolder(const char* dir) {
  const std::string path = WithoutTrailingSlash(dir);
  ::mkdir(path.c_str(), 0700);  // an existing folder is checked below like a new one
  return OpenOwnFolder(dir);
}

OsHandle CreateBackingFile(OsHandle dir_handle, const char* dir, const char* prefix, char* path,
                           std::size_t path_chars) {
  const int dir_fd = Fd(dir_handle);
  constexpr int kTries = 4096;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%.3s%X.tmp", prefix, NextUniqueNumber());
    const int len = std::snprintf(path, path_chars, "%s%s", dir, name);
    if (len < 0 || static_cast<std::size_t>(len) >= path_chars) {
      path[0] = '\0';
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd =
        ::openat(dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      path[0] = '\0';
      return -1;
    }
    // Another process's sweep may take the new file between its creation and the lock:
    // the lock must be ours and the name must still be this file.
    const int lock_error = MappedFileSysCalls().lock(fd);
    const bool locked = lock_error == 0;
    if (locked && SameFile(fd, dir_fd, name)) return fd;
    // A file we made and could not lock is deleted while the name is still ours: no
    // sweep would ever remove it (a sweep deletes only what it can lock).
    if (!locked && SameFile(fd, dir_fd, name)) ::unlinkat(dir_fd, name, 0);
    ::close(fd);
    // Only a lock held by someone else is worth another name; a file system that
    // cannot lock at all fails every one.
    if (!locked && lock_error != EWOULDBLOCK) {
      path[0] = '\0';
      errno = lock_error;
      return -1;
    }
  }
  path[0] = '\0';
  errno = EEXIST;
  return -1;
}

bool ReserveFile(OsHandle file, std::uint32_t size) {
  int rc;
  do {
    rc = MappedFileSysCalls().reserve(file, size);
  } while (rc == EINTR);
  if (rc != 0) errno = rc;
  return rc == 0;
}

OsHandle MapFile(OsHandle file, std::uint32_t) { return file; }

void* MapView(OsHandle mapping, std::uint64_t offset, std::size_t bytes) {
  void* view = MappedFileSysCalls().map(mapping, offset, bytes);
  if (view == nullptr) return nullptr;
  // The kernel's read-ahead fills a large view in large pieces, but for a small one it
  // fills pages of the file far past the view, which the region then has to drop again.
  if (bytes < kReadAheadFloor) ::madvise(view, bytes, MADV_RANDOM);
  return view;
}

void UnmapView(void* view, std::size_t bytes) { ::munmap(view, bytes); }

void CloseMapping(OsHandle) {}

void CloseFile(OsHandle handle) { ::close(Fd(handle)); }

void RemoveFile(const char* path) { ::unlink(path); }

void RemoveFolder(const char* dir) { ::rmdir(WithoutTrailingSlash(dir).c_str()); }

bool SweepTmpFiles(const char* dir) {
  const int dir_fd = OpenOwnFolder(dir);
  if (dir_fd < 0) return false;
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) {
    ::close(dir_fd);
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!EndsWithTmp(entry->d_name)) continue;
    found = true;
    DeleteIfUnused(dir_fd, entry->d_name);
  }
  ::closedir(listing);
  return found;
}

}  // namespace raruz::platform
