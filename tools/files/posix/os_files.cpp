// The tool's file-system contract over POSIX: stat and lstat, O_NONBLOCK opens and
// pread, O_EXCL creates, fsync and rename with the folder synced after.
#include "files/os_files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tpltool::os {
namespace {

// Wraps POSIX calls so that a failure comes back as an errno value, 0 meaning success, with
// results passed through out-parameters; the removals, closing and a few queries report no error.
// Status and OpenForReading both describe a file through this one conversion, so their answers can
// be compared. For replacing a file, CreateExclusive makes the new one, SyncStream or SettleFile
// pushes it to disk, and ReplaceWith renames it over the target. Calls that a signal can interrupt
// are mostly repeated on EINTR.
FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  s.link = S_ISLNK(st.st_mode);
  s.folder = S_ISDIR(st.st_mode);
  s.regular = S_ISREG(st.st_mode);
  s.fifo = S_ISFIFO(st.st_mode);
  s.device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  // The cast alone would turn a negative size into a huge unsigned one.
  s.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  // Drops the file-type bits and keeps the permissions with setuid, setgid and sticky: 0100644
  // becomes 0644.
  s.mode = static_cast<unsigned>(st.st_mode & 07777);
  s.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return s;
}

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

bool NamesNoOtherFolder(const std::string& name) { return name.find('/') == std::string::npos; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", since cutting at the slash would leave an empty name; "d/a" gives "d".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

int Status(const std::string& path, bool follow, FileStatus* out) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
  *out = FromStat(st);
  return 0;
}

int ReadLink(const std::string& path, std::string* target) {
  std::string link(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n < 0) return errno;
  // readlink cuts a long target without an error, so a full buffer may hold only part of it. The
  // longest target accepted is 4095 bytes.
  if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
  link.resize(static_cast<std::size_t>(n));
  *target = link;
  return 0;
}

int MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

void RemoveEmptyFolder(const std::string& path) { ::rmdir(path.c_str()); }

int MakeFreshFolder(const std::string& parent, const std::string& stem, std::string* made) {
  std::string name = Join(parent, stem + "XXXXXX");
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy, which
  // then holds the name made.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return errno;
  *made = buf.data();
  return 0;
}

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

int OpenForReading(const std::string& path, Handle* handle, FileStatus* status) {
  // O_NONBLOCK: opening a FIFO with no writer would wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  // Asked of the descriptor, not the path, so the status belongs to the file opened even if the
  // name has since been given to another.
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may set errno itself.
    const int error = errno;
    ::close(fd);
    return error;
  }
  // Reads of a regular file do not block; the flag would only confuse a later reader.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *status = FromStat(st);
  *handle = fd;
  return 0;
}

int ReadAt(Handle handle, std::uint64_t offset, void* out, std::size_t n, std::size_t* got) {
  *got = 0;
  // A read may return less than asked, so it goes on until n bytes are in or the file ends. The
  // end is no error: the result is 0 with *got below n. After a failure *got still counts the
  // bytes already read.
  while (*got < n) {
    const ssize_t r = ::pread(static_cast<int>(handle), static_cast<char*>(out) + *got, n - *got,
                              static_cast<off_t>(offset + *got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return 0;
}

std::uint64_t NextData(Handle handle, std::uint64_t offset, std::uint64_t size) {
  const off_t data = ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_DATA);
  // ENXIO means no data follows the offset, so the rest is a hole and the answer is the end, size.
  // Any other error, as from a file system without SEEK_DATA, falls back to the offset itself,
  // which makes the caller read everything.
  if (data < 0) return errno == ENXIO ? size : offset;
  return static_cast<std::uint64_t>(data);
}

Handle Duplicate(Handle handle) {
  const int fd = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? kNoHandle : fd;
}

void Close(Handle handle) {
  if (handle != kNoHandle) ::close(static_cast<int>(handle));
}

int CreateExclusive(const std::string& path, int mode, std::FILE** stream) {
  int fd;
  do {
    // O_EXCL fails with EEXIST when the name is taken, even by a dangling link. A replacement
    // starts as 0600, so others cannot open it before its final mode is set; a new file gets 0666
    // less the umask, 0644 under 022.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode == kNewFileMode ? 0666 : 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // The replacement keeps the permission bits of the file it replaces.
  if (mode != kNewFileMode) ::fchmod(fd, static_cast<mode_t>(mode));
  *stream = ::fdopen(fd, "wb");
  // Once fdopen succeeds the stream owns the descriptor, and fclose closes it. Until then both the
  // descriptor and the file just created must be undone here.
  if (*stream == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
  }
  return 0;
}

// fsync sees only what the kernel has been given, so the caller must fflush the stream first.
int SyncStream(std::FILE* stream) {
  int r;
  do {
    r = ::fsync(::fileno(stream));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on: 2 when it is pinned to 2 of 16. The fallback
  // may report 0 for unknown, hence the floor of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int SettleFile(const std::string& path, int mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  // The mode is set before the sync so that the same fsync covers it; if setting it fails, the
  // sync is skipped and that error returned.
  if (mode != kNewFileMode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
  int r = 0;
  if (error == 0) do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
  if (error == 0 && r != 0) error = errno;
  ::close(fd);
  return error;
}

int ReplaceWith(const std::string& temp, const std::string& target) {
  int r;
  do {
    // Within one file system the rename is atomic: whoever opens the target gets the old file or
    // the new one, never a mixture. Across file systems it fails with EXDEV.
    r = ::rename(temp.c_str(), target.c_str());
  } while (r != 0 && errno == EINTR);
  if (r != 0) return errno;
  // The rename itself made durable; the file is in place whatever this reports.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

int ReadStandardInput(void* out, std::size_t n, std::size_t* got) {
  ssize_t r;
  do {
    // A single read, which may bring fewer than n bytes from a pipe or terminal; for a nonzero n,
    // only *got of 0 means the end.
    r = ::read(STDIN_FILENO, out, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errno;
  *got = static_cast<std::size_t>(r);
  return 0;
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

int ErrnoOfLibraryError(int os_error) { return os_error; }

std::string ErrnoName(int error) {
  // Null for a number the C library does not know, which is then spelled out as "errno 9999".
  const char* name = strerrorname_np(error);
  return name ? name : "errno " + std::to_string(error);
}

}  // namespace tpltool::os
