// Fresh folders in the build tree's scratch folder for tests that make backing files, and
// TMPDIR pointed at one of them, so that no test touches the user's temporary folder.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "scratch_base.h"

namespace raruz::test {

// A fresh folder, removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = ScratchBase() + "/mmf-scratch-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The memory systems' folder under this one, as a system built now works it out.
  std::string kvtmp() const { return path_ + "/KVTmp"; }

 private:
  std::string path_;
};

// TMPDIR names a fresh folder for the scope's lifetime.
class TmpdirScope {
 public:
  TmpdirScope() {
    if (const char* old = std::getenv("TMPDIR")) {
      had_old_ = true;
      old_ = old;
    }
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~TmpdirScope() {
    if (had_old_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TmpdirScope(const TmpdirScope&) = delete;
  TmpdirScope& operator=(const TmpdirScope&) = delete;

  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  bool had_old_ = false;
  std::string old_;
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

inline bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace raruz::test

// The library's static memory systems work out their folder before main runs: this
// points TMPDIR at a fresh folder of the test program before any static object is built
// (priority 101 runs ahead of ordinary static constructors) and removes it at exit.
#define RARUZ_TEST_PROCESS_TMPDIR()                                                  \
  namespace {                                                                        \
  char g_process_tmpdir[4096];  /* constant-initialised: no constructor runs later */ \
  void RemoveProcessTmpdir() {                                                       \
    std::error_code ec;                                                              \
    if (g_process_tmpdir[0] != '\0') std::filesystem::remove_all(g_process_tmpdir, ec); \
  }                                                                                  \
  __attribute__((constructor(101))) void PointProcessTmpdir() {                      \
    const std::string templ = raruz::test::ScratchBase() + "/mmf-process-XXXXXX"; \
    if (templ.size() >= sizeof g_process_tmpdir) return;                             \
    templ.copy(g_process_tmpdir, templ.size());                                      \
    if (::mkdtemp(g_process_tmpdir) == nullptr) {                                    \
      g_process_tmpdir[0] = '\0';                                                    \
      return;                                                                        \
    }                                                                                \
    ::setenv("TMPDIR", g_process_tmpdir, 1);                                         \
    std::atexit(RemoveProcessTmpdir);                                                \
  }                                                                                  \
  }
