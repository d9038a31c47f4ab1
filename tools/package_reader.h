// The entries of a package file as the tool lists them: the framing is a published
// file format (an 8-byte header, then 16-byte entry headers each followed by its
// payload), read here so that the tool can show thumbnails, which no store returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgba_image.h"

namespace tpltool {

struct PackageEntry {
  std::string tag;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> payload;  // empty when the entry runs past the file
  bool truncated = false;
};

struct Package {
  std::string tag;
  std::int32_t count = 0;
  std::vector<PackageEntry> entries;  // every whole entry header up to the end of the file
};

// Reads the package; a file error when it cannot be read or is shorter than its header.
Package ReadPackage(const std::string& path);

// A raw image entry (width, height, format, pixels) as RGBA; false when the payload is
// not a whole raw image.
bool DecodeRawImage(const PackageEntry& entry, int* width, int* height, std::uint32_t* format,
                    RgbaImage* rgba);

}  // namespace tpltool
