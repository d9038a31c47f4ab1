// Walks a package file's entry headers with every size checked against the bytes left,
// in 64 bits, and reads raw image entries with checked sizes.
#include "inspect/package_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "files/tool_error.h"
#include "text/template_text.h"

namespace tpltool {
namespace {

constexpr std::uint64_t kFileHeader = 8;
constexpr std::uint64_t kEntryHeader = 16;
constexpr std::uint32_t kImageHead = 12;  // width, height, format before the pixels

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::string Tag(const std::uint8_t* p) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, 4));
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of one row of `width` pixels of `format`, when it fits a 32-bit stride.
std::optional<std::int32_t> RowBytes(std::int32_t width, std::uint32_t format) {
  const std::uint64_t row = std::uint64_t(width) * std::uint64_t(kKVBytesPerPixel[format]);
  if (row > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(row);
}

}  // namespace

bool TagIs(const std::string& tag, const char* three) {
  if (tag.size() != 3) return false;
  for (int k = 0; k < 3; ++k)
    if (Fold(tag[static_cast<std::size_t>(k)]) != Fold(three[k])) return false;
  return true;
}

PackageFile::PackageFile(const std::string& path) : in_(path) {
  std::uint8_t head[kFileHeader];
  if (in_.size() == 0) FileError(path, "is an empty file");
  // Every header is read through the window: a package of two entries costs two reads.
  if (window_.ReadAt(0, head, sizeof head) < sizeof head)
    FileError(path, "not a package: " + std::to_string(in_.size()) +
                        " bytes, shorter than a package's 8-byte header");
  tag_ = Tag(head);
  if (!is_package()) return;
  std::uint64_t at = kFileHeader;
  bool after_empty = false;  // the last header read was all zeros
  for (std::uint64_t index = 1;; ++index) {
    // A hole reads as zeros: entries with no tag and no payload, none of which the
    // walk keeps. Past the first of them, they are stepped over whole, never read.
    const bool refill = !window_.Holds(at, kEntryHeader);
    if (const std::uint64_t data = refill && after_empty ? in_.NextData(at) : at; data > at) {
      const std::uint64_t empty = std::min(data, in_.size()) - at;
      const std::uint64_t whole = empty / kEntryHeader;
      at += whole * kEntryHeader;
      index += whole;
    }
    std::uint8_t header[kEntryHeader];
    const std::size_t got = window_.ReadAt(at, header, sizeof header);
    if (got == 0) {
      problem_ = "the package has no template entry (\"dat\")";
      return;
    }
    if (got < sizeof header) {
      problem_ = "the package ends inside the header of entry " + std::to_string(index) + ", at byte " +
                 std::to_string(got) + " of 16";
      return;
    }
    after_empty = std::all_of(header, header + sizeof header, [](std::uint8_t b) { return b == 0; });
    PackageEntry e;
    e.tag = Tag(header);
    e.value = U32(header + 4);
    e.size = U32(header + 8);
    e.offset = at + kEntryHeader;
    const std::uint64_t left = in_.size() - e.offset;
    e.truncated = e.size > left;
    // Only the entries the tool reads are kept: a file may hold millions of others.
    const bool first_of_kind = (TagIs(e.tag, "thm") || TagIs(e.tag, "dat")) && Find(e.tag.c_str()) == nullptr;
    if (first_of_kind && TagIs(e.tag, "thm") && !e.truncated && e.size >= kImageHead) {
      std::array<std::uint8_t, kImageHead> bytes;
      if (window_.ReadAt(e.offset, bytes.data(), bytes.size()) == bytes.size()) e.head = bytes;
    }
    if (first_of_kind || e.truncated) entries_.push_back(e);
    if (e.truncated) {
      problem_ = "the package ends inside entry " + std::to_string(index) + " (\"" + TagForDisplay(e.tag.data(), e.tag.size()) + "\") at byte " +
                 std::to_string(left) + " of " + std::to_string(e.size);
      return;
    }
    // The stores read the first "dat" entry and nothing after it.
    if (TagIs(e.tag, "dat")) return;
    at = e.offset + e.size;
  }
}

bool PackageFile::is_package() const { return TagIs(tag_, "pak"); }

const PackageEntry* PackageFile::Find(const char* tag) const {
  for (const PackageEntry& e : entries_)
    if (TagIs(e.tag, tag)) return &e;
  return nullptr;
}

std::vector<std::uint8_t> PackageFile::Payload(const PackageEntry& entry) const {
  if (entry.truncated) FileError(path(), "the package's \"" + TagForDisplay(entry.tag.data(), entry.tag.size()) + "\" entry is cut short");
  std::vector<std::uint8_t> bytes(entry.size);
  if (in_.ReadAt(entry.offset, bytes.data(), bytes.size()) < bytes.size())
    FileError(path(), "the file is shorter than when it was first read");
  return bytes;
}

std::optional<RawImageHead> PackageFile::ImageHead(const PackageEntry& entry) const {
  if (entry.truncated || entry.size < kImageHead) return std::nullopt;
  std::array<std::uint8_t, kImageHead> bytes{};
  if (entry.head) bytes = *entry.head;
  else if (in_.ReadAt(entry.offset, bytes.data(), bytes.size()) < bytes.size()) return std::nullopt;
  const std::uint8_t* head = bytes.data();
  RawImageHead h;
  h.width = static_cast<std::int32_t>(U32(head));
  h.height = static_cast<std::int32_t>(U32(head + 4));
  h.format = U32(head + 8);
  if (h.width < 0 || h.height < 0 || h.format >= kKVFormatCount) return std::nullopt;
  const auto row = RowBytes(h.width, h.format);
  if (!row) return std::nullopt;
  // At most 2^31 x 2^31: the product fits 64 bits.
  if (std::uint64_t(*row) * std::uint64_t(h.height) != entry.size - kImageHead) return std::nullopt;
  return h;
}

bool WithinPixelLimit(const RawImageHead& head) {
  const std::uint32_t limit = KVImageGetPixelLimit();
  return limit == 0 || std::uint64_t(head.width) * std::uint64_t(head.height) <= limit;
}

RgbaImage PackageFile::ImagePixels(const PackageEntry& entry, const RawImageHead& head) const {
  const std::string what = path() + ": the \"" + TagForDisplay(entry.tag.data(), entry.tag.size()) + "\" image";
  if (!CanShow(head.format))
    FileError(what, std::string("pixel format ") + FormatName(head.format) + " cannot be shown");
  if (!WithinPixelLimit(head))
    FileError(what, std::to_string(head.width) + " x " + std::to_string(head.height) +
                        " pixels, more than the library's pixel limit of " +
                        std::to_string(KVImageGetPixelLimit()));
  // ImageHead checked that the pixels are the payload after the head, within the file.
  std::vector<std::uint8_t> pixels(entry.size - kImageHead);
  if (in_.ReadAt(entry.offset + kImageHead, pixels.data(), pixels.size()) < pixels.size())
    FileError(what, "the file is shorter than when it was first read");
  // Borrow the payload as a packed image so one conversion serves every source.
  _KVImage view{};
  view.width = head.width;
  view.height = head.height;
  view.format = head.format;
  view.bytesPerPixel = kKVBytesPerPixel[head.format];
  view.stride = *RowBytes(head.width, head.format);
  view.storage = KV_STORAGE_BORROWED;
  view.pixels = pixels.data();
  return ToRgba(view, what);
}

}  // namespace tpltool
