// Reading comic files through the platform's file layer: reads and skips that stop at
// a limit, so a size taken from a file never moves past the bytes it may use.
#include "comic/comic_files_source.h"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "comic/comic_binary_walk.h"

namespace raruz::comic::files {

FileSource::FileSource(CFile& file, std::uint64_t limit) : file_(file), window_(file), left_(limit) {
  try {
    at_ = file.GetPosition();
  } catch (const CFileException&) {
    failed_ = true;
  }
}

bool FileSource::Read(void* dst, std::uint32_t n) {
  if (failed_ || n > left_) return false;
  try {
    if (window_.ReadAt(at_, dst, n) != n) return false;
  } catch (const CFileException&) {
    return false;
  }
  at_ += n;
  left_ -= n;
  return true;
}

bool FileSource::Skip(std::uint32_t n) {
  if (failed_ || n > left_) return false;
  at_ += n;
  left_ -= n;
  return true;
}

bool FileSource::Settle() {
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

bool ReadBlockChunks(CFile& file, std::uint32_t length, HeldBlock& block) {
  using namespace binary;
  if (length < sizeof(FileHeader)) return false;
  try {
    const std::uint64_t start = file.GetPosition();
    platform::CFileReadWindow window(file);
    const auto read_at = [&](std::uint64_t pos, void* dst, std::size_t n) {
      return window.ReadAt(start + pos, dst, n) == n;
    };
    FileHeader header;
    if (!read_at(0, &header, sizeof header) || !IsBlockTag(header.tag)) return false;
    const auto header_at = [&](std::uint64_t pos, ChunkHeader& chunk) {
      return read_at(pos, &chunk, sizeof chunk);
    };
    const auto payload = [](std::uint64_t, const ChunkHeader&, ChunkReader) { return true; };
    std::uint64_t end = 0;
    if (!WalkChunks(length, header.count, header_at, payload, end)) return false;
    // The walk passed `end` bytes, at most `length`.
    const auto held = static_cast<std::uint32_t>(end);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[held]);
    if (bytes == nullptr || !read_at(0, bytes.get(), held)) return false;
    block = HeldBlock{std::move(bytes), held, length};
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace raruz::comic::files
