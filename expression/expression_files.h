// Expression template files, below the store's file operations: the deform code
// numbering of files, the template text (writer and line reader over bytes), and the
// walk through a package to its "dat" entry. No function here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "expression/expression_records.h"

namespace raruz::expression {

// The largest template text a file may hold, its terminating NUL included. The writer's
// text is at most about 4 KB (the GUID, 48 values and 128 deform lines); the limit
// leaves room for hand-edited files and refuses a file that only claims to be text
// (a sparse file of gigabytes, an endless device behind a link).
constexpr std::uint32_t kMaxTemplateTextBytes = 1024 * 1024;

// Files number the deform codes 3 to 7 differently from memory; every other code is the
// same in both. The two maps are each other's inverse.
std::int32_t DeformCodeToFile(std::int32_t memoryCode);
std::int32_t DeformCodeFromFile(std::int32_t fileCode);

// The template text of `rec`, without its terminating NUL: GUID, the morph-target and
// bone-control blocks, then one deform line for each entry in use.
std::string BuildTemplateText(const _JXDOMemExpressionTemplateEx& rec);

// "\t%d": leading white space, an optional sign and at least one digit. A number too
// long for 32 bits keeps its low 32 bits, as the fields keep their low bits.
std::optional<std::int32_t> ScanNumber(std::string_view& text);

// Splits template text into the lines the reader sees. A line ends after its LF; a CR
// right before that LF is dropped; a line holds at most `pieceLimit` characters (LF
// included, dropped CR not) and a longer one comes in pieces. A line's text ends at
// its first NUL, as a C string would.
class TemplateLines {
 public:
  TemplateLines(std::span<const std::byte> text, std::uint32_t pieceLimit);
  // The next line without its LF, or nothing at the end of the text.
  std::optional<std::string_view> Next();

 private:
  std::span<const std::byte> text_;
  std::size_t at_ = 0;
  std::uint32_t pieceLimit_;
};

// The piece limit for a text whose buffer is `size` bytes: size - 1 characters, and at
// least one, so that every read moves on (a one-byte buffer would hold no character).
std::uint32_t PieceLimitFor(std::uint32_t size);

// Reads template text into `rec`: DeformCount starts at 0, GUID, MorphTarget and
// BoneControl keep their values until a line sets them, Name is never touched. At the
// end the record has at least one entry; the store then gives it a bone-control entry.
// `size` is the size the file gives the text (its length, or the "dat" entry's Size);
// a size of 0 reads no line.
void ReadTemplateText(std::span<const std::byte> text, std::uint32_t size,
                      _JXDOMemExpressionTemplateEx& rec);

// Random access to the bytes of a package, so that the walk need not read a thumbnail
// it skips. ReadAt copies up to dst.size() bytes from `offset` and returns how many it
// could (fewer at the end of the file).
class PackageBytes {
 public:
  virtual ~PackageBytes() = default;
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> dst) = 0;
};

class SpanPackageBytes final : public PackageBytes {
 public:
  explicit SpanPackageBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> dst) override;

 private:
  std::span<const std::byte> bytes_;
};

// Where a package's template text lies: from `offset` to the end of the file, read with
// the buffer size `size`.
struct PackageText {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// Results of the walk.
enum class PackageWalk {
  kText,         // the "dat" entry was found, or the search stopped with an empty text
  kShortHeader,  // the file header is cut short
  kNotPackage,   // its tag is not "pak"
  kShortEntry,   // an entry header before "dat" is cut short (also: the end of the file)
};

// Walks the entries from the file header on until the "dat" entry. With a positive
// count the search goes on to the end of the file; with a count of 0 or less it stops
// after the first entry that is not "dat", with an empty text. Sizes are skipped in 64
// bits, so no Size can wrap the walk back to an earlier entry.
PackageWalk FindPackageText(PackageBytes& bytes, PackageText& text);

// Tags are 4 bytes, compared with `want` (3 letters) as a NUL-terminated string in any
// letter case; a tag without a NUL in its 4 bytes equals no 3-letter word.
bool TagIs(const std::byte (&tag)[4], const char (&want)[4]);

}  // namespace raruz::expression
