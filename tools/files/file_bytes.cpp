// Bounded whole-file reads and the scratch folder.
#include "files/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "files/input_file.h"
#include "files/os_files.h"
#include "files/tool_error.h"

namespace tpltool {

// Reads go through InputFile, whose exceptions become false with a reason in `why`; ScratchFolder
// instead throws from its constructor. The size is checked against the limit before memory is
// taken, and a file that shrinks after opening counts as a failure. When that happens `bytes` has
// already been overwritten, so callers must not use it after false.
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
  std::FILE* f = os::OpenForWriting(path);
  if (f == nullptr) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the stream is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && whole;
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  std::string made;
  int error = 0;
  {
    const HoldInterrupts hold;  // made and registered together
    error = os::MakeFreshFolder(parent, ".tpltool-", &made);
    if (error == 0) cleanup_.Set(InterruptCleanup::Kind::kFolder, made);
  }
  if (error != 0)
    FileError(parent, error == ENOENT ? "no such folder" : "cannot make a working folder in it: " + ErrnoCause(error),
              ErrnoName(error));
  path_ = made;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor; what could
  // not be removed stays behind.
  std::error_code ec;
  std::filesystem::remove_all(os::FsPath(path_), ec);
}

std::string FolderOf(const std::string& path) { return os::FolderOf(path); }

}  // namespace tpltool
