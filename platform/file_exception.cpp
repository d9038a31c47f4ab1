// CFileException: the message tests and hosts read. The cause an OS error stands for is
// the backend's (os_error.cpp).
#include <iterator>

#include "platform/file.h"

namespace {

// Composes the exception's text once, in the constructor, so that what() only returns a stored
// string; the table is indexed by cause number, so its order must follow the enum (diskFull is
// entry 13).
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
    m_message += raruz::platform::OsErrorText(osError);
  }
  std::string path;
  // A path that has no UTF-8 form, such as one with a lone surrogate, is left out of the message
  // but stays in m_strFileName.
  if (!m_strFileName.empty() && raruz::platform::WidePathToUtf8(m_strFileName.c_str(), &path)) {
    m_message += " (" + path + ")";
  }
}

const char* CFileException::CauseName(int cause) {
  // With 15 names, 14 gives "endOfFile" and 15 or -1 gives "unknown".
  if (cause < 0 || cause >= static_cast<int>(std::size(kCauseNames))) return "unknown";
  return kCauseNames[cause];
}

const char* CFileException::what() const noexcept { return m_message.c_str(); }
