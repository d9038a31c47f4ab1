// Scratch folders for the tests, on every platform: a fresh folder made exclusively, and
// the variable the library's temporary path comes from (TMPDIR on POSIX; TMP and TEMP on
// Windows, which GetTempPathW reads) pointed at one for a scope, so that no test touches
// the user's real temporary folder.
#pragma once

#include <string>

namespace raruz::test {

// A fresh, empty folder inside `base`, named `stem` and random letters, that did not
// exist before (made exclusively, so never one another process made); "" when none could
// be made.
std::string MakeFreshFolder(const std::string& base, const std::string& stem);

// The folder the temporary-path variable names now, or "" when it is not set.
std::string TempPathVariable();
// Sets the variable to `dir`; an empty `dir` unsets it.
void SetTempPathVariable(const std::string& dir);

// Points the variable at a fresh folder `stem`... in the build tree's scratch folder for
// the whole program, and removes the folder when the program ends, after the static objects are
// gone. The memory systems read the temporary path while the library's static objects
// are built, so this runs before them: from RARUZ_TEST_PROCESS_TEMP_FOLDER. Ends the
// program when no folder can be made.
void UseFreshProcessTempFolder(const char* stem);

// Points the variable at `dir` for its lifetime, then restores what was there.
class ScopedTempPath {
 public:
  explicit ScopedTempPath(const std::string& dir) : old_(TempPathVariable()) { SetTempPathVariable(dir); }
  ~ScopedTempPath() { SetTempPathVariable(old_); }
  ScopedTempPath(const ScopedTempPath&) = delete;
  ScopedTempPath& operator=(const ScopedTempPath&) = delete;

 private:
  std::string old_;
};

}  // namespace raruz::test

// Gives the test program its own temporary folder before any static object is built
// (priority 101 runs ahead of ordinary static constructors).
#define RARUZ_TEST_PROCESS_TEMP_FOLDER(stem)                                              \
  namespace {                                                                             \
  __attribute__((constructor(101))) void RaruzUseProcessTempFolder() {                    \
    raruz::test::UseFreshProcessTempFolder(stem);                                         \
  }                                                                                       \
  }
