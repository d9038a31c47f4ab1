// Non-blocking opens, regular files only, positioned reads.
#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "files/tool_error.h"

namespace tpltool {
namespace {

std::vector<std::pair<dev_t, ino_t>>& Inputs() {
  static std::vector<std::pair<dev_t, ino_t>> inputs;
  return inputs;
}
int command_depth = 0;

}  // namespace

CommandInputs::CommandInputs() { ++command_depth; }

CommandInputs::~CommandInputs() {
  if (--command_depth == 0) Inputs().clear();
}

bool IsAnInput(dev_t device, ino_t inode) {
  return std::find(Inputs().begin(), Inputs().end(), std::pair{device, inode}) != Inputs().end();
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
  if (command_depth > 0 && !IsAnInput(st.st_dev, st.st_ino)) Inputs().emplace_back(st.st_dev, st.st_ino);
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
