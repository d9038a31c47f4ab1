// Paths on POSIX: '/' is the one separator, and stat tells whether a name exists.
#include <sys/stat.h>

#include <cerrno>

#include <string>

#include "platform/file.h"

namespace raruz::platform {

bool IsPathSeparator(wchar_t c) { return c == L'/'; }

bool PathExists(const wchar_t* path) {
  std::string utf8;
  if (!WidePathToUtf8(path, &utf8)) {
    errno = path != nullptr && *path != L'\0' ? EILSEQ : ENOENT;
    return false;
  }
  struct stat st {};
  return ::stat(utf8.c_str(), &st) == 0;
}

}  // namespace raruz::platform
