// Standard error caught on POSIX: pipe, dup and dup2.
#include <unistd.h>

#include <cstdio>

#include "support/stderr_capture.h"

namespace raruz::test {

std::string StderrOf(const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "[no pipe]";
  // Sends text buffered before the work to the real standard error, not into the pipe.
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(fds[1], 2);
  work();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  // Reading ends at end of file, which needs both write ends, descriptor 2 and fds[1], closed
  // first.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
  ::close(fds[0]);
  return out;
}

}  // namespace raruz::test
