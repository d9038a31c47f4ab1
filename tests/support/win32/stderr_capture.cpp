// Standard error caught on Windows: the C run-time's _pipe, _dup and _dup2.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "support/stderr_capture.h"

namespace raruz::test {

std::string StderrOf(const std::function<void()>& work) {
  int fds[2];
  if (::_pipe(fds, 1 << 16, _O_BINARY) != 0) return "[no pipe]";
  std::fflush(stderr);
  const int saved = ::_dup(2);
  ::_dup2(fds[1], 2);
  work();
  std::fflush(stderr);
  ::_dup2(saved, 2);
  ::_close(saved);
  ::_close(fds[1]);
  std::string out;
  char buffer[256];
  for (int n; (n = ::_read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::_close(fds[0]);
  return out;
}

}  // namespace raruz::test
