// How a tpltool command fails: the exit code and a message naming the file and the
// reason. main() prints it on stderr and exits with the code.
#pragma once

#include <stdexcept>
#include <string>

namespace tpltool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFile = 1;   // a file cannot be read or written
inline constexpr int kExitUsage = 2;  // a usage error

class ToolError : public std::runtime_error {
 public:
  ToolError(int exit_code, const std::string& message)
      : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// "FILE: reason", exit code 1.
[[noreturn]] inline void FileError(const std::string& file, const std::string& reason) {
  throw ToolError(kExitFile, file + ": " + reason);
}
[[noreturn]] inline void UsageError(const std::string& message) {
  throw ToolError(kExitUsage, message);
}

}  // namespace tpltool
