// Non-blocking opens, regular files only, positioned reads.
#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "files/tool_error.h"

namespace tpltool {
namespace {

// An input of the command. Its identity stands for the file only while the file cannot
// be replaced by another of the same device and inode number: the command keeps a
// descriptor of it open, so the number is not handed to a new file (a scratch file read
// back and deleted, and then the output replaced by another program, would otherwise
// look like an input). Past kMostHeld inputs none is held; such an input counts while
// its name still leads to the same file.
struct Input {
  int held;  // a descriptor of the file, or -1
  std::string path;
};
constexpr std::size_t kMostHeld = 256;

// Keyed by identity: info of many files opens each several times. Workers of `info -j`
// open files at once, so the table has its lock.
using Identity = std::pair<dev_t, ino_t>;
std::multimap<Identity, Input>& Inputs() {
  static std::multimap<Identity, Input> inputs;
  return inputs;
}
std::mutex inputs_lock;
std::size_t held_count = 0;
int command_depth = 0;

bool Names(const Input& input, dev_t device, ino_t inode) {
  if (input.held >= 0) return true;
  struct stat st {};
  return ::stat(input.path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Under inputs_lock.
void Record(int fd, const struct stat& st, const std::string& path) {
  const auto [first, last] = Inputs().equal_range(Identity{st.st_dev, st.st_ino});
  for (auto it = first; it != last; ++it)
    if (it->second.held >= 0 || it->second.path == path) return;
  const int held = held_count < kMostHeld ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (held >= 0) ++held_count;
  Inputs().emplace(Identity{st.st_dev, st.st_ino}, Input{held, path});
}

}  // namespace

CommandInputs::CommandInputs() {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  ++command_depth;
}

CommandInputs::~CommandInputs() {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  if (--command_depth != 0) return;
  for (const auto& [identity, input] : Inputs())
    if (input.held >= 0) ::close(input.held);
  Inputs().clear();
  held_count = 0;
}

bool IsAnInput(dev_t device, ino_t inode) {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  const auto [first, last] = Inputs().equal_range(Identity{device, inode});
  for (auto it = first; it != last; ++it)
    if (Names(it->second, device, inode)) return true;
  return false;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK: opening a FIFO with no writer would wait for one.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) FileError(path, ErrnoCause(errno), ErrnoName(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    FileError(path, ErrnoCause(error), ErrnoName(error));
  }
  const char* refused = S_ISDIR(st.st_mode)    ? "is a folder"
                        : S_ISFIFO(st.st_mode) ? "is a pipe (FIFO), not a file"
                        : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a file"
                        : !S_ISREG(st.st_mode) ? "is not a regular file"
                                               : nullptr;
  if (refused == nullptr && static_cast<std::uint64_t>(st.st_size) > kLargestFile)
    refused = "is 4 GiB or larger: no template or image file of the library is that large";
  if (refused) {
    ::close(fd_);
    FileError(path, refused);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  {
    const std::lock_guard<std::mutex> hold(inputs_lock);
    if (command_depth > 0) Record(fd_, st, path);
  }
  // Reads of a regular file do not block; the flag would only confuse a later reader.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  std::size_t got = 0;
  while (got < n && offset + got < size_) {
    const ssize_t r = ::pread(fd_, static_cast<char*>(out) + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FileError(path_, "cannot read it: " + ErrnoCause(errno), ErrnoName(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

std::uint64_t InputFile::NextData(std::uint64_t offset) const {
  if (offset >= size_) return size_;
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? size_ : offset;
  return static_cast<std::uint64_t>(data);
}

void CheckInputFile(const std::string& path) {
  const InputFile in(path);
  if (in.size() == 0) FileError(path, "is an empty file");
}

}  // namespace tpltool
