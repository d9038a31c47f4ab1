// The library's file classes: CFile (unbuffered binary file over the platform's file
// handle), CStdioFile (the same with a buffer and line reading) and CFileException.
//
// Failure rule: Open reports failure through its result (and fills the caller's
// CFileException when one is passed); Read, Write, Seek, GetPosition, GetLength,
// SetLength, Flush and Close throw CFileException, which carries the OS error (errno on
// POSIX, the Win32 error on Windows), the cause and the file's path. Destructors never
// throw: a file still open is closed and any error is dropped. Reads and writes are
// continued after short transfers (and retried on EINTR on POSIX); close is never retried.
//
// Paths are wide strings: on POSIX they reach the file system as UTF-8, on Windows they
// are UTF-16 and passed to the wide calls as they are. Handles are never inherited by
// child processes. A file is closed (handle hFileNull) or open; an operation other than
// Open, Close and Abort on a closed file throws invalidFile with the OS's bad-handle error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_exception.h"
#include "platform/os.h"

class CFile {
 public:
  // Open flags; combine one access mode, one share mode and the others.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : unsigned { begin = 0, current = 1, end = 2 };
  static constexpr raruz::platform::OsHandle hFileNull = raruz::platform::kNoHandle;

  CFile() = default;
  // Opens at once and throws the CFileException that Open would report.
  CFile(const wchar_t* path, unsigned openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens `path` (a closed file only). modeCreate creates the file or truncates it
  // (kept whole with modeNoTruncate); without it the file must exist. Only a regular
  // file opens: a folder is refused (accessDenied), and so is anything else, a pipe, a
  // device or a socket (accessDenied); the open never blocks. POSIX: the share modes are
  // accepted and not enforced (there is no mandatory sharing), new files get mode 0666
  // less the umask. Windows: the share modes are the system's own.
  virtual bool Open(const wchar_t* path, unsigned openFlags, CFileException* error = nullptr);

  // Up to `count` bytes; fewer only at the end of the file, 0 there.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count);
  // All `count` bytes or an exception (diskFull for a full disk).
  virtual void Write(const void* buffer, std::uint32_t count);
  // Moves the position to `offset` from `from` and returns the new position; a
  // position before the start of the file is badSeek.
  virtual std::uint64_t Seek(std::int64_t offset, unsigned from);
  void SeekToBegin() { Seek(0, begin); }
  std::uint64_t SeekToEnd() { return Seek(0, end); }
  virtual std::uint64_t GetPosition() const;
  // The file's length; the position does not move.
  virtual std::uint64_t GetLength() const;
  // Cuts or extends the file to `length` and leaves the position there.
  virtual void SetLength(std::uint64_t length);
  // Writes everything the system holds for the file to the disk (fsync, FlushFileBuffers).
  virtual void Flush();
  // Closes the handle; a failure of the close is thrown after the file is closed.
  // Nothing happens for a closed file.
  virtual void Close();
  // Closes and drops every error.
  virtual void Abort();

  bool IsOpen() const { return m_hFile != hFileNull; }
  raruz::platform::OsHandle GetHandle() const { return m_hFile; }
  const std::wstring& GetFilePath() const { return m_strFileName; }
  // Takes ownership of the open handle `handle` (the file must be closed); `path` names
  // it in exceptions.
  void Attach(raruz::platform::OsHandle handle, const wchar_t* path);

 protected:
  [[noreturn]] void ThrowOsError(int osError) const;
  void ThrowIfClosed() const;

  raruz::platform::OsHandle m_hFile = hFileNull;
  std::wstring m_strFileName;
};

// A CFile with a buffer: line reading and writing of narrow text. Bytes pass unchanged,
// except that ReadString in text mode (the default; typeBinary turns it off) drops a CR
// that stands directly before an LF. WriteString writes the text as it is: lines end
// with LF on every platform, so files are byte for byte the same. Flush passes the buffer to the system, like fflush; only
// CFile::Flush reaches the disk.
class CStdioFile : public CFile {
 public:
  CStdioFile() = default;
  CStdioFile(const wchar_t* path, unsigned openFlags);
  ~CStdioFile() override;

  bool Open(const wchar_t* path, unsigned openFlags, CFileException* error = nullptr) override;

  // Reads one line into `buffer`, like fgets: at most `max` - 1 bytes, up to and
  // including the LF, then a NUL. Null at the end of the file with nothing read, and
  // for a `max` of 0.
  char* ReadString(char* buffer, std::uint32_t max);
  // Reads one line without its LF into `line`; false at the end of the file with
  // nothing read.
  bool ReadString(std::string& line);
  void WriteString(const char* text);

  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  void Write(const void* buffer, std::uint32_t count) override;
  std::uint64_t Seek(std::int64_t offset, unsigned from) override;
  std::uint64_t GetPosition() const override;
  std::uint64_t GetLength() const override;
  void SetLength(std::uint64_t length) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

 private:
  static constexpr std::uint32_t kBufferSize = 64 * 1024;

  bool Refill();            // false at the end of the file
  int PeekByte();           // next byte or -1 at the end, consumed by nothing
  void WritePending();      // hands the write buffer to the system
  void DropReadAhead();     // moves the descriptor back to the logical position
  void ResetBuffers();

  std::string m_buffer;     // read-ahead bytes or bytes waiting to be written
  std::size_t m_nReadPos = 0;
  bool m_bWriting = false;  // m_buffer holds bytes to write
  bool m_bText = true;
};

namespace raruz::platform {

// UTF-8 form of a wide path (UTF-32 or UTF-16, whatever the width of wchar_t). False for
// a code point that is no character (a lone surrogate or one above U+10FFFF) or for an
// empty path.
bool WidePathToUtf8(const wchar_t* path, std::string* utf8);

// Whether `c` separates folders in a path: '/' on POSIX; '/' and '\' on Windows.
bool IsPathSeparator(wchar_t c);
// The extension of the file name that ends `path`: its last '.' after the last separator,
// dot included; the path's end when the name has none. Null for a null path.
const wchar_t* PathExtension(const wchar_t* path);
// Whether anything exists at `path` (stat on POSIX, GetFileAttributesW on Windows); when
// not, LastOsError() says why (EILSEQ on POSIX for a path UTF-8 cannot carry).
bool PathExists(const wchar_t* path);

}  // namespace raruz::platform
