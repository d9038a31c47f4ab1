// Internal: the file side of the comic file readers. A FileSource reads an open file
// through the platform's file layer, never past a limit the caller sets (the end of the
// file, or the end of a package entry); a file-layer exception is a failed read.
#pragma once

#include <cstdint>
#include <memory>

#include "comic/comic_files.h"
#include "platform/file.h"
#include "platform/file_window.h"

namespace raruz::comic::files {

// Small reads come through a read window, and a skip moves no file position, so a walk
// over many chunk or entry headers costs one system call per window, not one per header.
class FileSource final : public ByteSource {
 public:
  // Reads `file` from its current position on, at most `limit` bytes.
  FileSource(CFile& file, std::uint64_t limit);
  bool Read(void* dst, std::uint32_t n) override;
  bool Skip(std::uint32_t n) override;
  // Moves the file's position to where this source stands; false when it cannot.
  bool Settle();

 private:
  CFile& file_;
  platform::CFileReadWindow window_;
  std::uint64_t at_ = 0;  // the file offset the next read starts at
  std::uint64_t left_;
  bool failed_ = false;   // the start position could not be had
};

// Bytes of `file` from its position to its end; false when the file layer fails.
bool BytesLeft(const CFile& file, std::uint64_t& left);

// Opens `path` for reading and gives its length; false when it cannot be opened.
bool OpenForReading(CFile& file, const wchar_t* path, std::uint64_t& length);

// The next `size` bytes of `file` in a new heap block (the caller has checked `size`
// against the file); null for a size of 0, no memory, or a short read.
std::unique_ptr<unsigned char[]> ReadBlock(CFile& file, std::uint32_t size);

}  // namespace raruz::comic::files
