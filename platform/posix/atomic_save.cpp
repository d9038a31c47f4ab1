// CAtomicSave on POSIX: follows the target's links, creates the temporary beside the file they
// lead to, and renames it into place after an fsync through a descriptor of its own.
#include "platform/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/posix/file_syscalls.h"

namespace raruz::platform {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 64;
constexpr std::size_t kMaxNameStem = 200;  // leaves room for the suffix within NAME_MAX

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Resolved {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// Follows symbolic links from `path` to the file a write would reach. 0 or an errno.
int ResolveTarget(std::string path, Resolved* out) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      *out = {path, false, 0};
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string link(4096, '\0');
      const ssize_t n = Sys().readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
      link.resize(static_cast<std::size_t>(n));
      path = (link.front() == '/') ? link : FolderOf(path) + "/" + link;
      continue;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;  // a device or pipe is not replaced by a file
    *out = {path, true, st.st_mode & 07777};
    return 0;
  }
  return ELOOP;
}

std::string TempNameFor(const std::string& finalPath, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long mix =
      (now * 0x9E3779B97F4A7C15ull) ^ (static_cast<unsigned long long>(getpid()) << 32) ^
      (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull) ^ attempt;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", mix & 0xFFFFFFFFFFFFull);
  return FolderOf(finalPath) + "/." + NameOf(finalPath).substr(0, kMaxNameStem) + suffix;
}

int CloseChecked(int fd) { return (Sys().close(fd) != 0 && errno != EINTR) ? errno : 0; }

int FsyncRetried(int fd) {
  int r;
  do {
    r = Sys().fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

}  // namespace

void CAtomicSave::Discard() {
  if (fd_ >= 0) Sys().close(static_cast<int>(fd_));
  fd_ = kNoHandle;
  if (!temp_.empty()) Sys().unlink(temp_.c_str());
  temp_.clear();
}

bool CAtomicSave::Create(CFile& file, CFileException* error) {
  // Misuse leaves a temporary already made alone.
  if (used_ || file.IsOpen()) return Report(error, EBUSY);
  used_ = true;
  std::string utf8;
  if (!WidePathToUtf8(target_.c_str(), &utf8)) return Fail(error, EILSEQ);
  Resolved target;
  if (const int err = ResolveTarget(utf8, &target)) return Fail(error, err);
  final_ = target.path;

  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (unsigned attempt = 0; fd_ < 0; ++attempt) {
    // The name is held before the file exists (a swap cannot throw), so that Discard
    // removes the temporary whatever fails after its creation.
    std::string name = TempNameFor(final_, attempt);
    temp_.swap(name);
    const int fd = Sys().open(temp_.c_str(), flags, target.exists ? 0600 : 0666);
    if (fd >= 0) {
      fd_ = fd;
      continue;
    }
    temp_.clear();  // no file of ours by that name
    if (errno != EEXIST && errno != EINTR) {
      return Fail(error, errno);
    } else if (attempt + 1 >= kMaxNameAttempts) {
      return Fail(error, EEXIST);
    }
  }
  // The replacement keeps the permission bits of the file it replaces.
  if (target.exists) Sys().fchmod(static_cast<int>(fd_), target.mode);
  const int writer = Sys().dup(static_cast<int>(fd_));
  if (writer < 0) return Fail(error, errno);
  file.Attach(writer, target_.c_str());
  return true;
}

bool CAtomicSave::Commit(CFile& file, CFileException* error) {
  if (fd_ < 0) return Report(error, EBADF);
  // Made first: once the rename has replaced the target nothing may fail any more.
  const std::string folder = FolderOf(final_);
  try {
    file.Close();
  } catch (const CFileException& e) {
    if (error) *error = e;
    Discard();
    return false;
  }
  if (const int err = FsyncRetried(static_cast<int>(fd_))) return Fail(error, err);
  const int fd = static_cast<int>(fd_);
  fd_ = kNoHandle;
  if (const int err = CloseChecked(fd)) return Fail(error, err);
  int renamed;
  do {
    renamed = Sys().rename(temp_.c_str(), final_.c_str());
  } while (renamed != 0 && errno == EINTR);
  if (renamed != 0) return Fail(error, errno);
  temp_.clear();
  // Make the rename itself durable. The new file is in place whatever this reports,
  // so a failure here is not turned into a failed save.
  const int dir = Sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    FsyncRetried(dir);
    Sys().close(dir);
  }
  return true;
}

}  // namespace raruz::platform
