// The package container: an 8-byte file header {tag, entry count} followed by tagged
// entries {16-byte header, payload}, written and read by CJXIEFileModule over CFile.
// Which entries a package holds is the business of its writers (comic and expression
// files); this class knows only the framing and the raw image entry.
//
// Results: every operation returns 1 for success and 0 for failure and lets no
// CFileException escape, except Close, which throws the file layer's exception when the
// final header cannot be written; the destructor finishes the package the same way and
// drops any exception.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "image/record/kv_image.h"
#include "platform/atomic_save.h"
#include "platform/file.h"

static_assert(std::endian::native == std::endian::little,
              "package headers are written as they lie in memory: little-endian");

struct IEFileHeader {
  char Tag[4];          // file kind, NUL-padded ("pak")
  std::int32_t Count;   // entries; 0 in the file until the package is closed
};
static_assert(sizeof(IEFileHeader) == 8);
static_assert(offsetof(IEFileHeader, Tag) == 0);
static_assert(offsetof(IEFileHeader, Count) == 4);

struct IEEntryHeader {
  char Tag[4];              // entry kind, NUL-padded ("thm", "dat")
  std::uint32_t Value;      // the writer's own number; at most 65535 for image entries
  std::uint32_t Size;       // payload bytes after this header
  std::uint32_t Reserved;   // 0; readers ignore it
};
static_assert(sizeof(IEEntryHeader) == 16);
static_assert(offsetof(IEEntryHeader, Tag) == 0);
static_assert(offsetof(IEEntryHeader, Value) == 4);
static_assert(offsetof(IEEntryHeader, Size) == 8);
static_assert(offsetof(IEEntryHeader, Reserved) == 12);

// Bytes in front of the pixels of a raw image entry: width, height, pixel format.
inline constexpr std::uint32_t kIEImageEntryHead = 12;
// The largest Value an image entry may carry.
inline constexpr std::int32_t kIEImageValueMax = 65535;

class CJXIEFileModule : public CFile {
 public:
  CJXIEFileModule();
  // Finishes an open package as Close does; never throws.
  ~CJXIEFileModule() override;

  // Creates or truncates `path` and writes the header with the 4 bytes of `tag` (a
  // shorter tag is padded with NULs) and a count of 0.
  int CreatePackage(const wchar_t* path, const char* tag);
  // The same into the temporary of an atomic save; `save.Commit(*this)` then closes
  // the package and puts it in place.
  int CreatePackage(raruz::platform::CAtomicSave& save, const char* tag);
  // Opens `path` for reading and reads its header. A file shorter than the header is
  // not an error: the bytes that are there are read and the rest of m_Header is zero.
  int OpenPackage(const wchar_t* path);
  // m_Header.Tag: 4 bytes, NUL-terminated when the tag is shorter than 4 characters.
  const char* GetTag() const { return m_Header.Tag; }

  // The next entry header; 0 at the end of the file, on a read error, and for a header
  // cut short by the end of the file (which then leaves `header` as it was).
  int ReadEntryHeader(IEEntryHeader* header);
  // Appends an entry {tag, value, size, 0}, followed by `size` bytes of `data` when
  // `data` is non-null (without data only the header is written).
  int WriteEntry(const char* tag, std::uint32_t size, const void* data, std::uint32_t value);
  // Appends a raw image entry: width, height, format, then the image's rows packed
  // one after the other. A value above 65535 gives 0 and writes nothing; an image with
  // no pixel memory gives 1 and writes nothing.
  int WriteImageEntry(const char* tag, const _KVImage* image, std::uint32_t value);

  // Finishes a package open for writing (the final count at offset 0, the file cut at
  // the current position) and closes the file; the object is closed afterwards also
  // when this throws. Nothing happens when no package is open.
  void Close() override;

  std::int32_t m_bOpen;
  std::int32_t m_bWrite;
  IEFileHeader m_Header;

 protected:
  // Writes an entry header and, when `data` is non-null and the size above 0, its
  // payload; counts the entry when both writes succeed.
  int BeginEntry(const IEEntryHeader* header, const void* data);

 private:
  int StartPackage(const char* tag);
};
