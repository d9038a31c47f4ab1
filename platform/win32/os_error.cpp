// OS errors on Windows: GetLastError, the system's message for it, the cause of the file
// classes it stands for, and the UTF-8/UTF-16 conversions the backend's paths pass through.
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace raruz::platform {

int LastOsError() { return static_cast<int>(::GetLastError()); }
void SetLastOsError(int error) { ::SetLastError(static_cast<DWORD>(error)); }

const OsErrorCodes& OsErrors() {
  // The entries are positional, so their order must follow the field order of OsErrorCodes; two
  // swapped codes would still compile.
  static constexpr OsErrorCodes kCodes{
      ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS,  ERROR_DISK_FULL,      ERROR_NOT_ENOUGH_MEMORY,
      ERROR_LOCK_VIOLATION, ERROR_NOT_SUPPORTED, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
      ERROR_INVALID_PARAMETER};
  return kCodes;
}

// The system's English words where it has them, else the number; kept per thread, as
// strerror's buffer is.
const char* OsErrorText(int error) {
  // The next call on the same thread overwrites the text, so a caller that needs two messages at
  // once must copy the first.
  thread_local char text[256];
  // No arguments are passed, so inserts such as %1 have to stay as they are. A message too long
  // for the buffer also returns 0 and ends up as the number.
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                   text, sizeof text, nullptr);
  if (n == 0) {
    std::snprintf(text, sizeof text, "Win32 error %d", error);
    return text;
  }
  // The message ends with a full stop and CR LF: a cause reads better without them.
  DWORD end = n;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.')) --end;
  // The count n leaves out the terminating null, so end stays inside the buffer. "Access is
  // denied." with CR LF gives n = 19 and is cut at 16.
  text[end] = '\0';
  return text;
}

namespace win32 {

bool Utf8ToWide(const std::string& utf8, std::wstring* wide) {
  wide->clear();
  // MultiByteToWideChar fails on a length of zero, so empty text has to succeed here.
  if (utf8.empty()) return true;
  // The first call only measures: two bytes of UTF-8 for one accented letter give n = 1. Malformed
  // bytes make it fail instead of turning into replacement characters.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                               wide->data(), n) == n;
}

bool WideToUtf8(const std::wstring& wide, std::string* utf8) { return WidePathToUtf8(wide.c_str(), utf8); }

}  // namespace win32
}  // namespace raruz::platform

// Several errors share one cause, so the cause cannot be turned back into the error; CFile's
// exceptions carry both.
int CFileException::OsErrorToCause(int osError) {
  switch (static_cast<DWORD>(osError)) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: case ERROR_NO_MORE_FILES: return fileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_DIRECTORY: case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_NO_UNICODE_TRANSLATION:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: case ERROR_SHARING_BUFFER_EXCEEDED: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_INVALID_ACCESS: case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: case ERROR_CANNOT_MAKE:
    case ERROR_NOT_SUPPORTED:
      return accessDenied;
    case ERROR_INVALID_HANDLE: case ERROR_BAD_FORMAT: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: case ERROR_DIR_NOT_EMPTY: return removeCurrentDir;
    case ERROR_SHARING_VIOLATION: case ERROR_BUSY: return sharingViolation;
    case ERROR_LOCK_VIOLATION: case ERROR_LOCK_FAILED: case ERROR_DRIVE_LOCKED: return lockViolation;
    // CFile::SetLength throws ERROR_FILE_TOO_LARGE for a length above the signed 64-bit range,
    // which therefore reads as a full disk.
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case ERROR_FILE_TOO_LARGE: return diskFull;
    case ERROR_NEGATIVE_SEEK: case ERROR_SEEK_ON_DEVICE: case ERROR_SEEK:
    // CFile::Seek raises this for an unknown origin, but CFile::Open also reports it for bad open
    // flags, so badSeek can come from an open.
    case ERROR_INVALID_PARAMETER:
      return badSeek;
    case ERROR_CRC: case ERROR_NOT_READY: case ERROR_READ_FAULT: case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}
