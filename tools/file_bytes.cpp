// Bounded whole-file reads and the scratch folder, over POSIX.
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tool_error.h"

namespace tpltool {

// Reads whole regular files up to a size limit, and keeps a working folder for as long as its
// ScratchFolder object lives. ReadRegularFile opens without blocking, so a FIFO cannot hang it,
// and checks kind and size on the open descriptor, so the file checked is the file read. The size
// is taken once: a file that shrinks meanwhile is an error, and bytes added later are not read. On
// failure why holds the reason.
bool ReadRegularFile(const std::string& path, std::size_t max_bytes, std::string& bytes,
                     std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
    ok = false;
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    why = "is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(max_bytes) +
          " read here";
    ok = false;
  }
  if (ok) {
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = n < 0 ? std::strerror(errno) : "ends before its size";
        ok = false;
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
  }
  ::close(fd);
  return ok;
}

bool WriteScratchFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail only here.
  return std::fclose(f) == 0 && whole;
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  std::string name = parent + "/.tpltool-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy ending in a null.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr)
    FileError(parent, std::string("cannot make a working folder in it: ") + std::strerror(errno));
  path_ = buf.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace tpltool
