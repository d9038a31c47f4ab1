// The temporary-path variable on POSIX: TMPDIR.
#include <stdlib.h>

#include "support/scratch.h"

namespace raruz::test {

std::string TempPathVariable() {
  const char* value = ::getenv("TMPDIR");
  return value != nullptr ? value : "";
}

void SetTempPathVariable(const std::string& dir) {
  if (dir.empty()) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
}

}  // namespace raruz::test
