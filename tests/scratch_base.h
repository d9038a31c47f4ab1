// Where the tests make their scratch folders: one folder of the build tree, never the
// working folder and never the user's temporary folder. Each test makes a fresh folder
// under it and removes that folder with everything in it when it ends, so the folder is
// empty once the tests have run (CI checks that it is).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace raruz::test {

// Made on first use; a function-local constant, so the earliest static constructor of a
// test program may ask for it.
inline const std::string& ScratchBase() {
  static const std::string base = [] {
    std::error_code ec;
    // In the platform's own separators, as the library writes the paths it builds.
    const std::string dir = std::filesystem::path(RARUZ_TEST_SCRATCH_DIR).make_preferred().string();
    std::filesystem::create_directories(dir, ec);
    return dir;
  }();
  return base;
}

}  // namespace raruz::test
