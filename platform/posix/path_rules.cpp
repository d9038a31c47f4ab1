// Paths on POSIX: '/' is the one separator, and stat tells whether a name exists.
#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace raruz::platform {

bool IsPathSeparator(wchar_t c) { return c == L'/'; }

bool PathExists(const wchar_t* path) {
  std::string utf8;
  struct stat st {};
  return WidePathToUtf8(path, &utf8) && ::stat(utf8.c_str(), &st) == 0;
}

}  // namespace raruz::platform
