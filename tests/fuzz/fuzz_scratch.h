// The private folder of a fuzz target that reads files: made once per process inside
// $TMPDIR (or the working folder) and removed with everything in it when the process ends. The
// library's memory systems take their folder from $TMPDIR before main runs, so whoever
// runs a target points TMPDIR at a folder of its own (CTest and scripts/fuzz.sh do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/scratch.h"

namespace raruz::fuzz {

class Scratch {
 public:
  static Scratch& Get() {
    static Scratch scratch;
    return scratch;
  }

  // Writes `data` to the file `name` in the folder, replacing it, and gives its path as
  // the library takes paths; an empty path when the file cannot be written.
  std::wstring Write(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return {};
    const bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !whole) return {};
    return Wide(path);
  }

  // The path of `name` in the folder, for a file the library writes.
  std::wstring PathOf(const char* name) const { return Wide(dir_ + "/" + name); }

 private:
  Scratch() {
    const std::string base = raruz::test::TempPathVariable();
    dir_ = raruz::test::MakeFreshFolder(base.empty() ? std::filesystem::current_path().string() : base,
                                        "raruz-fuzz-");
    if (dir_.empty()) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The folder's names are ASCII, so each byte is one character.
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  std::string dir_;
};

}  // namespace raruz::fuzz
