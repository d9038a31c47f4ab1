// A fresh folder per fault test: "files/" holds the test's files, "tmp/" is what TMPDIR
// points to while the test runs (memory-mapped pixels live there), so nothing touches
// the real temporary folder and a left-over temporary file shows in a listing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "scratch_base.h"

#include "support/scratch.h"

namespace raruz::test {

using FileBytes = std::vector<std::uint8_t>;

// Widens byte by byte, so it holds for ASCII only: a two-byte UTF-8 character would come out as
// two wide characters.
inline std::wstring Widen(const std::string& utf8_ascii) {
  return std::wstring(utf8_ascii.begin(), utf8_ascii.end());
}

inline void WriteFileBytes(const std::string& path, const FileBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, the same as an empty file.
inline FileBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in `folder`, sorted.
inline std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // With the error code, a folder that is missing or cannot be opened gives an empty list instead
  // of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare two listings directly.
  std::sort(names.begin(), names.end());
  return names;
}

// Fixture whose paths all hang off root_, so a derived SetUp must call this one before it uses
// Folder() or File().
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeFreshFolder(ScratchBase(), "faults-");
    // Stops here on an empty root, which would otherwise put "/files" and "/tmp" at the top of the
    // file system.
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directory(root_ + "/files");
    std::filesystem::create_directory(root_ + "/tmp");
    // Read before the variable is changed, so that TearDown can put the earlier value back.
    old_tmpdir_ = TempPathVariable();
    SetTempPathVariable(root_ + "/tmp");
  }
  void TearDown() override {
    SetTempPathVariable(old_tmpdir_);
    std::error_code ec;
    // A test may leave a folder without write permission, and its entries could not be removed.
    // Each folder gets its owner's rights back before the iterator steps into it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_, ec)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
  }

  std::string Folder() const { return root_ + "/files"; }
  std::string File(const std::string& name) const { return Folder() + "/" + name; }
  std::wstring WFile(const std::string& name) const { return Widen(File(name)); }
  void Write(const std::string& name, const FileBytes& bytes) const {
    WriteFileBytes(File(name), bytes);
  }
  FileBytes Read(const std::string& name) const { return ReadFileBytes(File(name)); }
  // Lists the top level of "files" only: a temporary left beside a saved file shows, one in "tmp"
  // or in a subfolder does not.
  std::vector<std::string> Listing() const { return ListFolder(Folder()); }

  std::string root_;

 private:
  std::string old_tmpdir_;
};

}  // namespace raruz::test
