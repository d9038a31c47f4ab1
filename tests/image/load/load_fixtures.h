// Scratch folders and image files for the loading tests: every fixture is made at test
// time by the GraphicsMagick command-line tool, and its own decode of the same file is
// the reference the loader's pixels are compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/record/kv_image.h"
#include "scratch_base.h"
#include "support/scratch.h"

namespace load_test {

// A fresh folder below the working directory that is also TMPDIR for as long as it
// lives, so neither the tests nor the codec library touch the real temporary folder.
class ScratchDir {
 public:
  ScratchDir() {
    path_ = raruz::test::MakeFreshFolder(raruz::test::ScratchBase(), "load_scratch_");
    if (path_.empty()) ADD_FAILURE() << "cannot make a scratch folder";
    old_tmpdir_ = raruz::test::TempPathVariable();
    raruz::test::SetTempPathVariable(path_);
  }
  ~ScratchDir() {
    raruz::test::SetTempPathVariable(old_tmpdir_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_tmpdir_;
};

// Runs `gm <args>` inside the scratch folder; file names in args are relative to it.
inline void Gm(const ScratchDir& dir, const std::string& args) {
  const std::string command = "cd '" + dir.path() + "' && gm " + args + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "gm " << args;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The tool's own decode of `name`: 8-bit R, G, B, A per pixel, rows top to bottom.
inline std::vector<std::uint8_t> ReferenceRgba(const ScratchDir& dir, const std::string& name) {
  Gm(dir, "convert '" + name + "[0]' -depth 8 RGBA:reference.rgba");
  return ReadBytes(dir.File("reference.rgba"));
}

// CRC of a PNG chunk's type and data.
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A wide path as the host passes it.
inline std::wstring Wide(const std::string& narrow) {
  return std::wstring(narrow.begin(), narrow.end());
}

// An image that already holds a 2 x 1 BGRA picture, and a check that it still does.
class HeldImage {
 public:
  HeldImage() {
    EXPECT_EQ(KVImageCreate(&image_, 2, 1, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
    const KVImagePixels pixels(image_);
    const std::uint8_t content[8] = {10, 20, 30, 0, 40, 50, 60, 100};
    std::memcpy(pixels.data(), content, sizeof content);
    image_.dpiX = 11;
    image_.dpiY = 12;
    before_ = image_;
  }
  ~HeldImage() { KVImageFree(&image_); }
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;

  _KVImage* get() { return &image_; }
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(std::memcmp(&image_, &before_, sizeof image_), 0) << what;
    const KVImagePixels pixels(image_);
    const std::uint8_t content[8] = {10, 20, 30, 0, 40, 50, 60, 100};
    EXPECT_EQ(std::memcmp(pixels.data(), content, sizeof content), 0) << what;
  }

 private:
  _KVImage image_{};
  _KVImage before_{};
};

}  // namespace load_test
