// The entries of a package file as the tool lists them: the framing is a published
// file format (an 8-byte header, then 16-byte entry headers each followed by its
// payload), read here so that the tool can show thumbnails, which no store returns.
// Only headers are read while walking; a payload is read when asked for, and never
// more than the file holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/input_file.h"
#include "files/read_window.h"
#include "pictures/rgba_image.h"

namespace tpltool {

struct PackageEntry {
  std::string tag;             // as stored, up to its first NUL
  std::uint32_t value = 0;
  std::uint32_t size = 0;      // payload bytes the header claims
  std::uint64_t offset = 0;    // the payload's first byte in the file
  bool truncated = false;      // the payload runs past the end of the file
  // The first 12 payload bytes of a "thm" entry (a raw image's head), read with the
  // entry's header; none where the payload is shorter or cut.
  std::optional<std::array<std::uint8_t, 12>> head;
};

// A raw image entry's head: width, height and pixel format.
struct RawImageHead {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
};

class PackageFile {
 public:
  // Opens the file as an input (a file error for what is no regular file, or is 4 GiB
  // or more, as the library refuses it) and walks its entries as the stores do: up to
  // and including the first "dat" entry, which holds the template.
  explicit PackageFile(const std::string& path);

  const std::string& path() const { return in_.path(); }
  // The open file through the window its entry headers were read with, for reading
  // what lies inside its entries.
  const ReadWindow& window() const { return window_; }
  const std::string& tag() const { return tag_; }  // "pak" for a package
  bool is_package() const;                         // its tag is "pak" in any letter case
  // The first entry of the tag (in any letter case) before the walk ended, or null.
  const PackageEntry* Find(const char* tag) const;
  // Why the walk found no whole "dat" entry, in plain words; empty when it did.
  const std::string& problem() const { return problem_; }

  // The payload of a whole entry (not a cut one, which is a file error).
  std::vector<std::uint8_t> Payload(const PackageEntry& entry) const;
  // The head of a raw image entry; nothing when the payload is not a whole raw image
  // (sizes that disagree, a format the library does not know, a cut entry).
  std::optional<RawImageHead> ImageHead(const PackageEntry& entry) const;
  // The entry's pixels as RGBA (ImageHead must have accepted it); a file error for a
  // pixel format that cannot be shown or a failed read.
  RgbaImage ImagePixels(const PackageEntry& entry, const RawImageHead& head) const;

 private:
  InputFile in_;
  ReadWindow window_{in_};
  std::string tag_;
  // The entries the tool reads, in file order: the first thumbnail ("thm") entry, the
  // template entry, and an entry the end of the file cuts short.
  std::vector<PackageEntry> entries_;
  std::string problem_;
};

// Whether a raw image's pixels are within the pixel limit the library loads pictures
// under (KVImageGetPixelLimit): the tool reads no larger picture into memory.
bool WithinPixelLimit(const RawImageHead& head);

// Whether a stored tag is `three` (3 letters) in any letter case, as the stores compare.
bool TagIs(const std::string& tag, const char* three);

}  // namespace tpltool
