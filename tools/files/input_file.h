// tools/files: the files the tool reads and writes (bounded reads, the atomic output,
// the kind of a file by its name, wide paths) and how a failure names its file. May use
// the installed API and tools/text, never the library's internals.
//
// Every file the tool reads itself: opened without blocking (a FIFO or a device never
// hangs the tool), regular files only, and read with positioned reads so that nothing
// is read that a caller does not ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/os_files.h"

namespace tpltool {

// The largest file any template reader of the library takes: its sizes are 32-bit.
inline constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

class InputFile {
 public:
  // A file error in plain words when the file cannot be opened, is a folder, is not a
  // regular file, or is larger than kLargestFile.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // Up to `n` bytes from `offset` (fewer at the end of the file); a file error when
  // the read fails.
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n) const;
  // Where the next byte not in a hole lies at or after `offset` (the size when only a
  // hole follows); `offset` itself where the file system does not say.
  std::uint64_t NextData(std::uint64_t offset) const;

 private:
  std::string path_;
  os::Handle handle_ = os::kNoHandle;
  std::uint64_t size_ = 0;
};

// Checks a file the library is about to read: a file error naming what is wrong (no
// such file, permission denied, a folder, no regular file, empty, too large).
void CheckInputFile(const std::string& path);

// The inputs of one command: while one of these lives (main holds one around the
// command, build its own), every file opened as an input is recorded, so that no output
// replaces a file the command reads. The outermost forgets them when it ends.
class CommandInputs {
 public:
  CommandInputs();
  ~CommandInputs();
  CommandInputs(const CommandInputs&) = delete;
  CommandInputs& operator=(const CommandInputs&) = delete;
};

// Whether the file is an input of the command at hand: one it opened and still holds
// open, so that no other file can carry the same identity.
bool IsAnInput(const os::FileId& id);

}  // namespace tpltool
