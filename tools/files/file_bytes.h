// Whole small files in and out of memory for the text form: a bounded read of a regular
// file, and a private scratch folder for the library's writers.
#pragma once

#include <string>
#include <string_view>

namespace tpltool {

// The whole file; false with `why` when it is not a regular file, is larger than
// `max_bytes` or cannot be read. Opened without blocking, so a pipe cannot hang it.
bool ReadRegularFile(const std::string& path, std::size_t max_bytes, std::string& bytes,
                     std::string& why);

// Writes a scratch file (no flush, no atomic replacement); false when that fails.
bool WriteScratchFile(const std::string& path, std::string_view bytes);

// A fresh folder of mode 0700 inside `parent`, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& parent);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tpltool
