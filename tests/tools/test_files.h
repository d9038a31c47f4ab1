// Whole files in and out of memory for the tool's unit tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace test_files {

// A fresh folder for one test suite in the working folder, with TMPDIR pointed at a
// "tmp" folder inside it, so that nothing reaches the user's temporary folder.
inline std::filesystem::path MakeSuiteFolder(const char* name) {
  std::string pattern = (std::filesystem::current_path() / (std::string(name) + ".XXXXXX")).string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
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
