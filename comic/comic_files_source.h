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

// A comic binary block's bytes as read from a file: the first `held` of its `length`.
struct HeldBlock {
  std::unique_ptr<unsigned char[]> bytes;
  std::uint32_t held = 0;
  std::uint32_t length = 0;
};

// The block of `length` bytes that starts at the position of `file` (the caller has
// checked `length` against the file). Its file header and chunk headers are walked
// through a read window first, as the loader walks them, and a block whose tag or
// framing fails is refused before any buffer is made; then only the bytes the walk
// passed are read. False for such a block, no memory, a short read or a file error.
bool ReadBlockChunks(CFile& file, std::uint32_t length, HeldBlock& block);

}  // namespace raruz::comic::files
