// Internal: the file side of the comic file readers. A FileSource reads an open file
// through the platform's file layer, never past a limit the caller sets (the end of the
// file, or the end of a package entry); a file-layer exception is a failed read.
#pragma once

#include <cstdint>

#include "comic/comic_binary_source.h"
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

// The comic binary block of `length` bytes that starts at offset `start` of `file`,
// read through a read window where the loader asks: its header, its chunk headers and
// what their readers need, never a byte past the block.
class FileBlockSource final : public binary::BlockSource {
 public:
  FileBlockSource(CFile& file, std::uint64_t start, std::uint32_t length)
      : window_(file), start_(start), length_(length) {}
  bool Copy(std::uint64_t pos, void* dst, std::size_t n) override;

 private:
  platform::CFileReadWindow window_;
  std::uint64_t start_;
  std::uint32_t length_;
};

}  // namespace raruz::comic::files
