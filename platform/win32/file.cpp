// CFile over a Win32 file handle: open flags to CreateFileW's access, share mode and
// disposition, whole transfers continued after short ones, every failure thrown with
// the Win32 error.
#include <algorithm>
#include <limits>

#include "platform/file.h"
#include "platform/file_failure.h"
#include "platform/win32/windows_api.h"

using raruz::platform::win32::FromHandle;
using raruz::platform::win32::ToHandle;

namespace {

constexpr unsigned kAccessMask = 0x0003;
constexpr unsigned kShareMask = 0x0070;
constexpr DWORD kMaxTransfer = 1u << 30;  // one ReadFile or WriteFile call at most

struct Win32Open {
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
};

// CreateFileW's arguments for the open flags; false for an access or share mode that is
// none. Compatibility mode is exclusive, as it is for the file classes this stands in for.
bool OpenFlagsToWin32(unsigned openFlags, Win32Open* out) {
  Win32Open o;
  switch (openFlags & kAccessMask) {
    case CFile::modeRead: o.access = GENERIC_READ; break;
    case CFile::modeWrite: o.access = GENERIC_WRITE; break;
    case CFile::modeReadWrite: o.access = GENERIC_READ | GENERIC_WRITE; break;
    default: return false;
  }
  switch (openFlags & kShareMask) {
    case CFile::shareCompat: case CFile::shareExclusive: o.share = 0; break;
    case CFile::shareDenyWrite: o.share = FILE_SHARE_READ; break;
    case CFile::shareDenyRead: o.share = FILE_SHARE_WRITE; break;
    case CFile::shareDenyNone: o.share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: return false;
  }
  if (openFlags & CFile::modeCreate) {
    o.disposition = (openFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  } else {
    o.disposition = OPEN_EXISTING;
  }
  *out = o;
  return true;
}

void Report(CFileException* error, DWORD osError, const wchar_t* path) {
  const int e = static_cast<int>(osError);
  raruz::platform::NoteFileFailure(CFileException::OsErrorToCause(e), e, path);
  if (error) *error = CFileException(CFileException::OsErrorToCause(e), e, path);
}

// Only a file on a disk is a file here: a console, a pipe or a device has no length to
// bound a read by. A folder does not open without backup semantics, which are never asked.
DWORD KindError(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return ERROR_ACCESS_DENIED;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return ::GetLastError();
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ACCESS_DENIED : NO_ERROR;
}

}  // namespace

bool CFile::Open(const wchar_t* path, unsigned openFlags, CFileException* error) {
  const wchar_t* name = path ? path : L"";
  if (IsOpen()) {
    Report(error, ERROR_BUSY, name);
    return false;
  }
  Win32Open o;
  if (!OpenFlagsToWin32(openFlags, &o)) {
    Report(error, ERROR_INVALID_PARAMETER, name);
    return false;
  }
  if (name[0] == L'\0') {
    Report(error, ERROR_PATH_NOT_FOUND, name);
    return false;
  }
  // The handle is never inherited: no security attributes, so bInheritHandle is false.
  HANDLE h = ::CreateFileW(name, o.access, o.share, nullptr, o.disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Report(error, ::GetLastError(), name);
    return false;
  }
  if (const DWORD kind = KindError(h)) {
    ::CloseHandle(h);
    Report(error, kind, name);
    return false;
  }
  m_hFile = FromHandle(h);
  m_strFileName = name;
  return true;
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const DWORD ask = std::min<DWORD>(count - done, kMaxTransfer);
    DWORD got = 0;
    if (!::ReadFile(ToHandle(m_hFile), out + done, ask, &got, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      ThrowOsError(static_cast<int>(err));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void CFile::Write(const void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const DWORD ask = std::min<DWORD>(count - done, kMaxTransfer);
    DWORD put = 0;
    if (!::WriteFile(ToHandle(m_hFile), in + done, ask, &put, nullptr)) {
      ThrowOsError(static_cast<int>(::GetLastError()));
    }
    // A write that takes nothing makes no progress: the disk is full.
    if (put == 0) ThrowOsError(ERROR_DISK_FULL);
    done += put;
  }
}

std::uint64_t CFile::Seek(std::int64_t offset, unsigned from) {
  ThrowIfClosed();
  DWORD method;
  switch (from) {
    case begin: method = FILE_BEGIN; break;
    case current: method = FILE_CURRENT; break;
    case end: method = FILE_END; break;
    default: ThrowOsError(ERROR_INVALID_PARAMETER);
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER pos{};
  if (!::SetFilePointerEx(ToHandle(m_hFile), distance, &pos, method)) {
    ThrowOsError(static_cast<int>(::GetLastError()));
  }
  return static_cast<std::uint64_t>(pos.QuadPart);
}

std::uint64_t CFile::GetPosition() const {
  ThrowIfClosed();
  LARGE_INTEGER zero{};
  LARGE_INTEGER pos{};
  if (!::SetFilePointerEx(ToHandle(m_hFile), zero, &pos, FILE_CURRENT)) {
    ThrowOsError(static_cast<int>(::GetLastError()));
  }
  return static_cast<std::uint64_t>(pos.QuadPart);
}

std::uint64_t CFile::GetLength() const {
  ThrowIfClosed();
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(ToHandle(m_hFile), &size)) ThrowOsError(static_cast<int>(::GetLastError()));
  return static_cast<std::uint64_t>(size.QuadPart);
}

void CFile::SetLength(std::uint64_t length) {
  ThrowIfClosed();
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ThrowOsError(ERROR_FILE_TOO_LARGE);
  }
  const auto len = static_cast<std::int64_t>(length);
  Seek(len, begin);
  if (!::SetEndOfFile(ToHandle(m_hFile))) ThrowOsError(static_cast<int>(::GetLastError()));
}

void CFile::Flush() {
  if (!IsOpen()) return;
  if (!::FlushFileBuffers(ToHandle(m_hFile))) ThrowOsError(static_cast<int>(::GetLastError()));
}

void CFile::Close() {
  if (!IsOpen()) return;
  HANDLE h = ToHandle(m_hFile);
  m_hFile = hFileNull;
  const std::wstring name = std::move(m_strFileName);
  m_strFileName.clear();
  if (!::CloseHandle(h)) {
    const int err = static_cast<int>(::GetLastError());
    throw CFileException(CFileException::OsErrorToCause(err), err, name.c_str());
  }
}

void CFile::Abort() {
  if (!IsOpen()) return;
  ::CloseHandle(ToHandle(m_hFile));
  m_hFile = hFileNull;
  m_strFileName.clear();
}
