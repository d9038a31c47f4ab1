// Internal: the parts of the comic file operations that need no file, so tests and
// fuzzers reach them over bytes. The ".cft" and ".sib" readers and the identifier walk
// read through a ByteSource; the thumbnail fit and the extension rule are plain math.
//
// Failure rule: a reader returns false when the bytes end before what it must read
// (a short read, or a skip past the end); it never reads or skips past its source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "comic/comic_binary_format.h"
#include "comic/comic_records.h"

namespace raruz::comic::files {

// Bytes read in order. Read fills all `n` bytes or returns false; Skip passes `n`
// bytes or returns false when fewer are left. Neither moves past the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool Read(void* dst, std::uint32_t n) = 0;
  virtual bool Skip(std::uint32_t n) = 0;
};

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool Read(void* dst, std::uint32_t n) override;
  bool Skip(std::uint32_t n) override;

 private:
  std::span<const std::byte> bytes_;
};

// The file header, chunk headers and keys of ".cft" files are those of the binary block.
using binary::ChunkHeader;
using binary::FileHeader;
using binary::Tag;

inline constexpr std::uint32_t kSibBytes = sizeof(StampInfo);  // 2124
inline constexpr std::uint32_t kIdentifierBytes = 16;        // of the "tmp" payload
inline constexpr std::int32_t kThumbnailSide = 65;

// A 4-byte tag of a ".cft" file equals `three` (three letters) ignoring ASCII case, with
// its fourth byte NUL.
bool TagIs(const char* tag, const char* three);
inline bool TagIs(const Tag& tag, const char* three) { return TagIs(tag.text, three); }

// A ".cft" file into `rec`, which the caller has zero-filled.
bool ParseCft(ByteSource& src, _JXDOMemComicTemplateEx& rec);

// A ".sib" file: its first 2124 bytes, taken as they are.
bool ParseSib(ByteSource& src, StampInfo& stamp);

// Walks a chunked block from its 8-byte header (whose tag is not examined) to the first
// chunk tagged exactly "tmp", skipping the others, and reads the first 16 bytes of its payload; false
// when that payload is shorter.
bool ReadIdentifierBytes(ByteSource& src, std::uint8_t (&head)[kIdentifierBytes]);

// The GUID: the leading decimal number of the 16 bytes (white space and a sign may lead;
// 0 when no digit follows), as an unsigned 32-bit conversion reads it: a negative number
// wraps around, a number past 4294967295 gives 4294967295.
std::uint32_t GuidFromIdentifierBytes(const std::uint8_t (&head)[kIdentifierBytes]);
// The custom identifier: the little-endian uint32 at bytes 12 .. 15.
std::uint32_t CustomIdFromIdentifierBytes(const std::uint8_t (&head)[kIdentifierBytes]);

// The size a w x h thumbnail is scaled to so that it fits 65 x 65 keeping its shape,
// each side rounded and at least 1. False for a side below 1.
struct ThumbnailSize {
  std::int32_t width;
  std::int32_t height;
};
bool FitThumbnail(std::int32_t width, std::int32_t height, ThumbnailSize& fit);

// The extension of `path` (from the last '.' after the last separator, dot included) equals
// `ext` ignoring ASCII case. False for a null path.
bool HasExtension(const wchar_t* path, const char* ext);

}  // namespace raruz::comic::files
