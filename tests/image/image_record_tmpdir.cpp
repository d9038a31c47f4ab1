// Gives this test program a fresh temporary folder before anything else runs: the memory
// systems read TMPDIR when the library's static objects are built, so the variable must
// be set before them, and no test may reach the user's real temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include "scratch_base.h"

namespace {

// A plain array: it must outlive every static destructor.
char g_tmpdir[4096];

// Priority 101 runs before every ordinary static constructor of the program.
__attribute__((constructor(101))) void UseFreshTmpdir() {
  const std::string& base = raruz::test::ScratchBase();
  if (base.size() > 3900) abort();
  std::snprintf(g_tmpdir, sizeof g_tmpdir, "%s/image-tmp-XXXXXX", base.c_str());
  if (mkdtemp(g_tmpdir) == nullptr) abort();
  setenv("TMPDIR", g_tmpdir, 1);
}

// Runs after the static destructors, once the memory systems have let go of their files.
__attribute__((destructor(101))) void RemoveFreshTmpdir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_tmpdir, ignored);
}

}  // namespace
