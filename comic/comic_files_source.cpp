// Reading comic files through the platform's file layer: reads and skips that stop at
// a limit, so a size taken from a file never moves past the bytes it may use.
#include "comic/comic_files_source.h"

#include <cstdint>
#include <limits>

#include "platform/file_failure.h"

namespace raruz::comic::files {

namespace {
// A read or a skip past the bytes a source may use: the file ends before what it claims.
bool CutShort() {
  platform::NoteFileFailure(CFileException::endOfFile);
  return false;
}
}  // namespace

// Gives sequential and by-offset reading of an open file within a byte limit. A FileSource starts
// at the file's current position, and its reads and skips advance at_ while using up left_. Skips
// leave the file itself untouched, so Settle must seek before other code reads on from it.
FileSource::FileSource(CFile& file, std::uint64_t limit) : file_(file), window_(file), left_(limit) {
  try {
    at_ = file.GetPosition();
  } catch (const CFileException&) {
    failed_ = true;
  }
}

bool FileSource::Read(void* dst, std::uint32_t n) {
  if (failed_) return false;
  if (n > left_) return CutShort();
  try {
    if (window_.ReadAt(at_, dst, n) != n) return CutShort();
  } catch (const CFileException&) {
    return false;
  }
  at_ += n;
  left_ -= n;
  return true;
}

bool FileSource::Skip(std::uint32_t n) {
  if (failed_) return false;
  if (n > left_) return CutShort();
  at_ += n;
  left_ -= n;
  return true;
}

bool FileSource::Settle() {
  // A larger position would turn negative in the signed offset.
  if (failed_ || at_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  try {
    file_.Seek(static_cast<std::int64_t>(at_), CFile::begin);
  } catch (const CFileException&) {
    return false;
  }
  return true;
}

bool BytesLeft(const CFile& file, std::uint64_t& left) {
  try {
    const std::uint64_t length = file.GetLength();
    const std::uint64_t position = file.GetPosition();
    // Unsigned subtraction would wrap for position 120 in a 100-byte file.
    left = position < length ? length - position : 0;
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

bool OpenForReading(CFile& file, const wchar_t* path, std::uint64_t& length) {
  if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  return BytesLeft(file, length);
}

bool FileBlockSource::Copy(std::uint64_t pos, void* dst, std::size_t n) {
  if (pos > length_ || n > length_ - pos) return false;
  try {
    return window_.ReadAt(start_ + pos, dst, n) == n || CutShort();
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace raruz::comic::files
