// CFile over a POSIX descriptor: open flags to open(2) flags, whole transfers retried on
// EINTR and continued after short ones, every failure thrown with its errno.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "platform/file_failure.h"
#include "platform/posix/file_syscalls.h"

using raruz::platform::Sys;

namespace {

constexpr unsigned kAccessMask = 0x0003;

// A handle of this backend is a descriptor.
int Fd(raruz::platform::OsHandle handle) { return static_cast<int>(handle); }

// open(2) flags for the design's open flags; false for an access mode that is none.
bool OpenFlagsToPosix(unsigned openFlags, int* flags) {
  // Non-blocking, so that a pipe or a device given as the path cannot hang the open; no
  // terminal becomes the controlling one. Regular files ignore O_NONBLOCK for reads and
  // writes, so it stays set.
  int f = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (openFlags & kAccessMask) {
    case CFile::modeRead: f |= O_RDONLY; break;
    case CFile::modeWrite: f |= O_WRONLY; break;
    case CFile::modeReadWrite: f |= O_RDWR; break;
    default: return false;
  }
  if (openFlags & CFile::modeCreate) {
    f |= O_CREAT;
    if (!(openFlags & CFile::modeNoTruncate)) f |= O_TRUNC;
  }
  *flags = f;
  return true;
}

void Report(CFileException* error, int osError, const wchar_t* path) {
  raruz::platform::NoteFileFailure(CFileException::OsErrorToCause(osError), osError, path);
  if (error) *error = CFileException(CFileException::OsErrorToCause(osError), osError, path);
}

}  // namespace

bool CFile::Open(const wchar_t* path, unsigned openFlags, CFileException* error) {
  const wchar_t* name = path ? path : L"";
  if (IsOpen()) {
    if (error) *error = CFileException(CFileException::genericException, EBUSY, name);
    return false;
  }
  int flags = 0;
  std::string utf8;
  if (!OpenFlagsToPosix(openFlags, &flags)) {
    if (error) *error = CFileException(CFileException::genericException, EINVAL, name);
    return false;
  }
  if (!raruz::platform::WidePathToUtf8(path, &utf8)) {
    raruz::platform::NoteFileFailure(CFileException::badPath, EILSEQ, name);
    if (error) *error = CFileException(CFileException::badPath, EILSEQ, name);
    return false;
  }
  int fd;
  do {
    fd = Sys().open(utf8.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Report(error, errno, name);
    return false;
  }
  // Only a regular file is a file here: a folder opens for reading on POSIX, and a pipe,
  // a device or a socket has no length to bound a read by (/dev/zero never ends).
  struct stat st {};
  const int kind = Sys().fstat(fd, &st) != 0 ? errno
                   : S_ISDIR(st.st_mode)     ? EISDIR
                   : !S_ISREG(st.st_mode)    ? EPERM
                                             : 0;
  if (kind != 0) {
    Sys().close(fd);
    Report(error, kind, name);
    return false;
  }
  m_hFile = fd;
  m_strFileName = name;
  return true;
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = Sys().read(Fd(m_hFile), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = Sys().write(Fd(m_hFile), in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    // A write that takes nothing makes no progress: the device is full.
    if (n == 0) ThrowOsError(ENOSPC);
    done += static_cast<std::uint32_t>(n);
  }
}

std::uint64_t CFile::Seek(std::int64_t offset, unsigned from) {
  ThrowIfClosed();
  int whence;
  switch (from) {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    default: ThrowOsError(EINVAL);
  }
  const std::int64_t pos = Sys().lseek(Fd(m_hFile), offset, whence);
  if (pos < 0) ThrowOsError(errno);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::GetPosition() const {
  ThrowIfClosed();
  const std::int64_t pos = Sys().lseek(Fd(m_hFile), 0, SEEK_CUR);
  if (pos < 0) ThrowOsError(errno);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::GetLength() const {
  ThrowIfClosed();
  struct stat st {};
  if (Sys().fstat(Fd(m_hFile), &st) != 0) ThrowOsError(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t length) {
  ThrowIfClosed();
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ThrowOsError(EFBIG);
  }
  const auto len = static_cast<std::int64_t>(length);
  int r;
  do {
    r = Sys().ftruncate(Fd(m_hFile), len);
  } while (r != 0 && errno == EINTR);
  if (r != 0) ThrowOsError(errno);
  Seek(len, begin);
}

void CFile::Flush() {
  if (!IsOpen()) return;
  int r;
  do {
    r = Sys().fsync(m_hFile);
  } while (r != 0 && errno == EINTR);
  if (r != 0) ThrowOsError(errno);
}

void CFile::Close() {
  if (!IsOpen()) return;
  const int fd = Fd(m_hFile);
  m_hFile = hFileNull;
  const std::wstring name = std::move(m_strFileName);
  m_strFileName.clear();
  // Linux releases the descriptor even when close fails, so it is never retried; EINTR
  // leaves nothing to report.
  if (Sys().close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    throw CFileException(CFileException::OsErrorToCause(err), err, name.c_str());
  }
}

void CFile::Abort() {
  if (!IsOpen()) return;
  Sys().close(Fd(m_hFile));
  m_hFile = hFileNull;
  m_strFileName.clear();
}
