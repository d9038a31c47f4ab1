// The tool's atomic save: links followed, an O_EXCL temporary in the target's folder
// (0666 less the umask, or the replaced file's mode), fsync, rename, folder fsync.
#include "files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "files/file_bytes.h"
#include "files/input_file.h"
#include "files/tool_error.h"

namespace tpltool {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 64;
constexpr std::size_t kMaxNameStem = 200;  // leaves room for the suffix within NAME_MAX

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Target {
  std::string path;  // the file a write reaches: the target with its links followed
  bool exists = false;
  mode_t mode = 0;
};

// Follows the links of `path`; a file error for a folder, device, pipe or socket.
Target ResolveTarget(const std::string& user_path, Links links) {
  std::string path = user_path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return {path, false, 0};
      FileError(user_path, "cannot write there: " + ErrnoCause(errno), ErrnoName(errno));
    }
    if (S_ISLNK(st.st_mode) && links == Links::kRefuse)
      FileError(user_path, "is a symbolic link: the tool writes its own files in this folder and follows "
                           "no link out of it; nothing is written");
    if (S_ISLNK(st.st_mode)) {
      std::string link(4096, '\0');
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) FileError(user_path, "cannot follow the link: " + ErrnoCause(errno));
      if (static_cast<std::size_t>(n) >= link.size()) FileError(user_path, "the link is too long");
      link.resize(static_cast<std::size_t>(n));
      path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
      continue;
    }
    if (S_ISDIR(st.st_mode)) FileError(user_path, "is a folder: give a file name to write");
    if (!S_ISREG(st.st_mode))
      FileError(user_path, "is not a regular file (a device, pipe or socket): it is not replaced");
    if (IsAnInput(st.st_dev, st.st_ino))
      FileError(user_path, "is a file this command reads: write to another name; nothing is written");
    return {path, true, static_cast<mode_t>(st.st_mode & 07777)};
  }
  FileError(user_path, ErrnoCause(ELOOP));
}

std::string TempNameFor(const std::string& final_path) {
  static std::mt19937_64 mix{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                static_cast<unsigned long long>(mix() & 0xFFFFFFFFFFFFull));
  return FolderOf(final_path) + "/." + NameOf(final_path).substr(0, kMaxNameStem) + suffix;
}

}  // namespace

void CheckOutputTarget(const std::string& path, Links links) { ResolveTarget(path, links); }

AtomicOutput::AtomicOutput(const std::string& target, Links links) : target_(target) {
  if (target.empty()) FileError(target, "an empty output name");
  const Target t = ResolveTarget(target, links);
  final_ = t.path;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp_ = TempNameFor(final_);
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                t.exists ? 0600 : 0666);
    if (fd >= 0) break;
    const int error = errno;
    temp_.clear();  // no file of ours by that name
    if ((error != EEXIST && error != EINTR) || attempt + 1 >= kMaxNameAttempts)
      FileError(target, "cannot create a file beside it: " + ErrnoCause(error), ErrnoName(error));
  }
  // The replacement keeps the permission bits of the file it replaces.
  if (t.exists) ::fchmod(fd, t.mode);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    Fail("cannot write", error);
  }
}

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  finished_ = false;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void AtomicOutput::Fail(const std::string& what, int error) {
  Discard();
  FileError(target_, what + ": " + ErrnoCause(error), ErrnoName(error));
}

void AtomicOutput::Finish() {
  if (finished_) return;
  if (stream_ == nullptr) FileError(target_, "cannot write: the output was discarded");
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail("cannot write", errno ? errno : EIO);
  int r;
  do {
    r = ::fsync(::fileno(stream_));
  } while (r != 0 && errno == EINTR);
  if (r != 0) Fail("cannot write", errno);
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0) Fail("cannot write", errno);
  finished_ = true;
}

void AtomicOutput::Commit() {
  Finish();
  if (temp_.empty()) FileError(target_, "cannot write: the output was discarded");
  int r;
  do {
    r = ::rename(temp_.c_str(), final_.c_str());
  } while (r != 0 && errno == EINTR);
  if (r != 0) Fail("cannot put the file in place", errno);
  temp_.clear();
  // The rename itself made durable; the file is in place whatever this reports.
  const int dir = ::open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view data, Links links) {
  AtomicOutput out(path, links);
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out.stream()) != data.size())
    FileError(path, "cannot write: " + ErrnoCause(errno ? errno : EIO), ErrnoName(errno ? errno : EIO));
  out.Commit();
}

}  // namespace tpltool
