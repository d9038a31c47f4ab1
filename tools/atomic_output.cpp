// Atomic replacement of an output file over POSIX: O_EXCL temporary, fsync, rename.
#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "tool_error.h"

namespace tpltool {
namespace {

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh name beside the target; the caller creates it with O_EXCL and retries on EEXIST.
std::string TemporaryName(const std::string& path) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  return path + suffix;
}

[[noreturn]] void Fail(const std::string& path, const char* what, int err) {
  FileError(path, std::string(what) + ": " + std::strerror(err));
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view data) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    FileError(path, "exists and is not a regular file; not replaced");
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = TemporaryName(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) Fail(path, "cannot create a file beside it", errno);
  }
  if (fd < 0) Fail(path, "cannot create a file beside it", EEXIST);
  const auto cleanup = [&](const char* what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    Fail(path, what, err);
  };
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cleanup("cannot write", errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) cleanup("cannot flush", errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) cleanup("cannot close", errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) cleanup("cannot replace", errno);
  // The rename itself lasts once the folder is flushed; a failure here loses nothing.
  const int dir = ::open(FolderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace tpltool
