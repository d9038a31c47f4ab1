// KVReadFileToMemory: a whole file into one heap array, the wide path reaching the
// file system as UTF-8. Only regular files are read. The calls go through the file
// layer's system-call table, so tests reach a failing read here as in any other file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "image/load/kv_image_load_steps.h"
#include "platform/file.h"
#include "platform/posix/file_syscalls.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) raruz::platform::Sys().close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes, across short reads and interruptions; false when the
// file ends or fails first.
bool ReadExactly(int fd, std::uint8_t* data, std::uint64_t size) {
  while (size > 0) {
    const std::size_t chunk = size < (std::uint64_t{1} << 30) ? size : std::size_t{1} << 30;
    const ssize_t got = raruz::platform::Sys().read(fd, data, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

KVResult KVReadFileToMemory(const wchar_t* path, std::uint32_t* size, std::uint8_t** data) {
  if (path == nullptr || size == nullptr || data == nullptr) return KV_E_INVALIDARG;
  // A code point that UTF-8 cannot carry names no file.
  std::string name;
  struct stat attributes {};
  if (!raruz::platform::WidePathToUtf8(path, &name) || stat(name.c_str(), &attributes) != 0)
    return KV_E_NOFILE;
  // A size that 32 bits cannot count would be read cut short and taken as whole.
  if (attributes.st_size < 0 ||
      static_cast<std::uint64_t>(attributes.st_size) > std::numeric_limits<std::uint32_t>::max()) {
    return KV_E_IO;
  }
  const auto count = static_cast<std::uint32_t>(attributes.st_size);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[count]);
  if (!bytes) return KV_E_OUTOFMEMORY;

  // Non-blocking, so that a pipe or a device given as the path cannot hang the open;
  // anything but a regular file is then refused.
  const auto& sys = raruz::platform::Sys();
  const FileDescriptor file(sys.open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
  struct stat opened {};
  if (file.get() < 0 || sys.fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    return KV_E_IO;
  }
  if (!ReadExactly(file.get(), bytes.get(), count)) return KV_E_IO;
  *size = count;
  *data = bytes.release();
  return KV_OK;
}
