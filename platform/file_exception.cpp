// CFileException: the cause an errno stands for and the message tests and hosts read.
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/file.h"

namespace {

// Composes the whole message when the exception is built, so what() only returns a stored pointer
// and cannot throw. The cause's name comes from this table, indexed by the enum value, so its
// order must follow the enum's numbering from 0 to 14.
constexpr const char* kCauseNames[] = {
    "none",        "genericException", "fileNotFound",     "badPath",       "tooManyOpenFiles",
    "accessDenied", "invalidFile",     "removeCurrentDir", "directoryFull", "badSeek",
    "hardIO",      "sharingViolation", "lockViolation",    "diskFull",      "endOfFile",
};

}  // namespace

CFileException::CFileException(int cause, int osError, const wchar_t* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : L"") {
  m_message = CauseName(cause);
  if (osError != 0) {
    m_message += ": ";
    m_message += std::strerror(osError);
  }
  std::string path;
  // A path with no UTF-8 form is left out of the message but stays in m_strFileName.
  if (!m_strFileName.empty() && raruz::platform::WidePathToUtf8(m_strFileName.c_str(), &path)) {
    m_message += " (" + path + ")";
  }
}

int CFileException::OsErrorToCause(int osError) {
  switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EILSEQ: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    // CFile::Open passes EISDIR for a folder and EPERM for other non-regular files, so both end up
    // here.
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: case ETXTBSY: return sharingViolation;
    case ENOLCK: return lockViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return diskFull;
    // lseek gives EINVAL for a position before the start, hence badSeek.
    case ESPIPE: case EINVAL: return badSeek;
    case EIO: return hardIO;
    default: return genericException;
  }
}

const char* CFileException::CauseName(int cause) {
  if (cause < 0 || cause >= static_cast<int>(std::size(kCauseNames))) return "unknown";
  return kCauseNames[cause];
}

const char* CFileException::what() const noexcept { return m_message.c_str(); }
