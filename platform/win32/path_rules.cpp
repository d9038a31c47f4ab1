// Paths on Windows: '\' and '/' both separate folders, and GetFileAttributesW tells
// whether a name exists.
#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace raruz::platform {

bool IsPathSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool PathExists(const wchar_t* path) {
  return path != nullptr && *path != L'\0' && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace raruz::platform
