// Bounded whole-file reads and the scratch folder, over POSIX.
#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "files/input_file.h"
#include "files/tool_error.h"

namespace tpltool {

bool ReadRegularFile(const std::string& path, std::size_t max_bytes, std::string& bytes,
                     std::string& why) {
  try {
    const InputFile in(path);
    if (in.size() > max_bytes) {
      why = "is " + std::to_string(in.size()) + " bytes, more than the " + std::to_string(max_bytes) +
            " read here";
      return false;
    }
    bytes.assign(static_cast<std::size_t>(in.size()), '\0');
    if (in.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
      why = "ends before its size";
      return false;
    }
    return true;
  } catch (const ToolError& e) {
    why = e.cause();
    return false;
  }
}

bool WriteScratchFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && whole;
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  std::string name = parent + "/.tpltool-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr)
    FileError(parent, std::string("cannot make a working folder in it: ") + std::strerror(errno));
  path_ = buf.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace tpltool
