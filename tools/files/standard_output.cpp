// Standard output flushed through both of its layers, the stream's and stdio's.
#include "files/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "files/tool_error.h"

namespace tpltool {

void FlushStandardOutput(int exit_code) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return;
  const int error = errno;
  std::clearerr(stdout);
  std::cout.clear();
  throw ToolError(exit_code, "standard output",
                  "cannot be written: " + (error ? ErrnoCause(error) : std::string("a write failed earlier")),
                  error ? ErrnoName(error) : std::string());
}

}  // namespace tpltool
