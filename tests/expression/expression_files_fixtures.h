// Fixture files for the expression file tests, written byte by byte: packages with any
// header and entries, a tiny BMP thumbnail, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace raruz::test {

using Bytes = std::string;  // file contents, any byte

inline void Put32(Bytes& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

inline Bytes Tag4(const char* tag) {
  Bytes t(4, '\0');
  for (std::size_t k = 0; k < 4 && tag[k]; ++k) t[k] = tag[k];
  return t;
}

// A package file byte by byte: the file header, then entries as they are added.
class PackageBuilder {
 public:
  PackageBuilder(const char* tag, std::int32_t count) {
    bytes_ = Tag4(tag);
    Put32(bytes_, static_cast<std::uint32_t>(count));
  }
  // An entry whose header says `size`, followed by `payload` (which may be shorter).
  PackageBuilder& Entry(const char* tag, std::uint32_t size, const Bytes& payload,
                        std::uint32_t value = 5) {
    bytes_ += Tag4(tag);
    Put32(bytes_, value);
    Put32(bytes_, size);
    Put32(bytes_, 0);
    bytes_ += payload;
    return *this;
  }
  PackageBuilder& Entry(const char* tag, const Bytes& payload) {
    return Entry(tag, static_cast<std::uint32_t>(payload.size()), payload);
  }
  PackageBuilder& Raw(const Bytes& more) {
    bytes_ += more;
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A 2 x 2 BMP of 24 bits: top row red, green; bottom row blue, white.
inline Bytes TinyBmp() {
  Bytes b = "BM";
  Put32(b, 70);  // file size
  Put32(b, 0);
  Put32(b, 54);  // pixel data offset
  Put32(b, 40);  // info header size
  Put32(b, 2);   // width
  Put32(b, 2);   // height, bottom row first
  b += Bytes("\x01\x00\x18\x00", 4);  // 1 plane, 24 bits
  Put32(b, 0);   // no compression
  Put32(b, 16);  // pixel bytes
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  b += Bytes("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // blue, white, padding
  b += Bytes("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, green, padding
  return b;
}
// The same pixels as the loader hands them over: B, G, R, rows top to bottom.
inline Bytes TinyBmpPixels() {
  return Bytes("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF", 12);
}

// A fresh folder inside the program's own TMPDIR, removed after the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::string base = raruz::test::TempPathVariable();
    path_ = raruz::test::MakeFreshFolder(base.empty() ? "." : base, "files-");
    if (path_.empty()) ADD_FAILURE() << "no scratch folder";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::wstring Wide(const std::string& name) const {
    const std::string p = File(name);
    return std::wstring(p.begin(), p.end());
  }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  // Names in a folder of the scratch folder, sorted, so a left-over temporary shows.
  std::vector<std::string> Listing(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(File(folder))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

}  // namespace raruz::test
