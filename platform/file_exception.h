/// \file
/// The exception of the file layer: what failed (the cause), the system's error and the
/// file. It is the one exception besides allocation failure that reaches a host: a
/// template file that cannot be written, or a package that cannot be finished.
#pragma once

#include <exception>
#include <string>

#include "platform/export.h"

/// What failed in the file layer: the cause, the system's error and the file.
class RARUZ_API CFileException : public std::exception {
 public:
  /// Causes, in the numbering of the file classes this layer stands in for.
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

  /// An exception of `cause` with the system error `osError` about `fileName` (none when null).
  explicit CFileException(int cause = none, int osError = 0, const wchar_t* fileName = nullptr);

  /// The cause a system error stands for (genericException for one without its own).
  static int OsErrorToCause(int osError);
  /// The cause's name ("diskFull"), for messages and test output; "unknown" otherwise.
  static const char* CauseName(int cause);

  /// "<cause>: <the system's words for the error> (<path>)".
  const char* what() const noexcept override;

  int m_cause;  ///< one of the causes above
  int m_lOsError;  ///< errno on POSIX, the Win32 error code on Windows; 0 when there was none
  std::wstring m_strFileName;  ///< the file, empty when none is known

 private:
  std::string m_message;
};

/// Why the calling thread's last file call failed. File calls are the stores' calls that
/// take a path (AddFromFile, LoadStampFromFile, GetGUID, GetCustomGUID, SaveToFile,
/// LoadTemplateFromFile, SaveTemplateToFile) and KVImageLoadFromFile. Each clears the
/// record when it starts and leaves it empty (cause none) when it succeeds; after a
/// failure, until the thread's next file call, it reads:
/// - a cause with m_lOsError set: the system refused the file (fileNotFound,
///   accessDenied, diskFull, ...; a folder or another file that is not a regular file is
///   accessDenied with EISDIR or EPERM). m_lOsError is errno on POSIX systems and the
///   GetLastError() code on Windows.
/// - badPath with no system error: the path's extension names no kind of file the call
///   reads.
/// - endOfFile: the file ends before what its headers claim (cut short).
/// - invalidFile: the file is of its kind but its content is refused (another tag, a
///   size the format cannot hold, an image that does not decode).
/// - genericException with no system error: nothing was wrong with a file (a store that
///   is full, missing or bad arguments, no memory for a buffer).
/// m_strFileName is the file the cause is about (for AddFromFile of a ".cft" and its
/// ".sib", or a save and its thumbnail, one of the two), cut to 1023 characters; what()
/// gives all of it in one line. Result codes and records are as they would be without
/// this record; a host that never reads it loses nothing.
RARUZ_API CFileException RARUZGetLastFileError();
