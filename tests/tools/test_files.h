// Whole files in and out of memory for the tool's unit tests.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_base.h"

namespace test_files {

// The suite folders made so far; each goes, with everything in it, when the program ends.
inline std::vector<std::filesystem::path>& SuiteFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}
inline void RemoveSuiteFolders() {
  std::error_code ec;
  for (const auto& folder : SuiteFolders()) std::filesystem::remove_all(folder, ec);
}

// A fresh folder for one test in the build tree's scratch folder (never the working
// folder), with TMPDIR pointed at a "tmp" folder inside it, so that nothing reaches the
// user's temporary folder. Removed when the program ends, if the test has not.
inline std::filesystem::path MakeSuiteFolder(const char* name) {
  std::string pattern = raruz::test::ScratchBase() + "/" + name + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::filesystem::path root = pattern;
  // The list is made before the handler is registered, so it outlives the handler's run.
  SuiteFolders().push_back(root);
  static const bool registered = (std::atexit(RemoveSuiteFolders), true);
  (void)registered;
  std::filesystem::create_directories(root / "tmp");
  ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  return root;
}

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Write(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test_files
