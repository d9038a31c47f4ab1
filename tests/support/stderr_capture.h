// What a piece of work writes to the process's standard error (descriptor 2), caught
// through a pipe. The work may write at most what the pipe holds (64 KiB).
#pragma once

#include <functional>
#include <string>

namespace raruz::test {

std::string StderrOf(const std::function<void()>& work);

}  // namespace raruz::test
