// Paths on Windows: '\' and '/' both separate folders, and GetFileAttributesW tells
// whether a name exists.
#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace raruz::platform {

bool IsPathSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool PathExists(const wchar_t* path) {
  if (path == nullptr || *path == L'\0') {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace raruz::platform
