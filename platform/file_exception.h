// The exception of the file layer: what failed (the cause), the OS error and the file.
// It is the one exception besides allocation failure that reaches a host: a template
// file that cannot be written, or a package that cannot be finished.
#pragma once

#include <exception>
#include <string>

#include "platform/export.h"

class RARUZ_API CFileException : public std::exception {
 public:
  // Causes, in the numbering of the file classes this layer stands in for.
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, int osError = 0, const wchar_t* fileName = nullptr);

  // The cause an OS error stands for (genericException for one without its own).
  static int OsErrorToCause(int osError);
  // The cause's name ("diskFull"), for messages and test output; "unknown" otherwise.
  static const char* CauseName(int cause);

  // "<cause>: <the OS's words for the error> (<path>)".
  const char* what() const noexcept override;

  int m_cause;
  int m_lOsError;  // errno on POSIX, the Win32 error on Windows; 0 when there was none
  std::wstring m_strFileName;

 private:
  std::string m_message;
};
