// Fresh folders in the build tree's scratch folder for tests that make backing files, and
// the temporary path pointed at one of them, so that no test touches the user's temporary folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "scratch_base.h"

#include "support/scratch.h"

namespace raruz::test {

// A fresh folder, removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir() : path_(MakeFreshFolder(ScratchBase(), "mmf-scratch-")) {}
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The memory systems' folder under this one, as a system built now works it out.
  std::string kvtmp() const { return (std::filesystem::path(path_) / "KVTmp").string(); }

 private:
  std::string path_;
};

// The temporary path names a fresh folder for the scope's lifetime.
class TmpdirScope {
 public:
  TmpdirScope() : path_(dir_.path()) {}
  TmpdirScope(const TmpdirScope&) = delete;
  TmpdirScope& operator=(const TmpdirScope&) = delete;

  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  ScopedTempPath path_;
};

// Names in a folder, sorted; empty when the folder does not exist.
inline std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether anything has the name, a dangling link included.
inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace raruz::test

// The library's static memory systems work out their folder before main runs: this
// points the temporary path at a fresh folder of the test program first.
#define RARUZ_TEST_PROCESS_TMPDIR() RARUZ_TEST_PROCESS_TEMP_FOLDER("mmf-process-")
