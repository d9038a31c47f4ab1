// How a tpltool command fails: the exit code, the file and the cause in plain words,
// and a code where the failure has one (an errno name, a library result). main() and
// the per-file reports print it as "tpltool: FILE: CAUSE".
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
      : std::runtime_error(message), exit_code_(exit_code), cause_(message) {}
  ToolError(int exit_code, const std::string& file, const std::string& cause, const std::string& code)
      : std::runtime_error(file + ": " + cause), exit_code_(exit_code), file_(file), cause_(cause),
        code_(code) {}
  int exit_code() const { return exit_code_; }
  const std::string& file() const { return file_; }    // empty when no file is concerned
  const std::string& cause() const { return cause_; }  // the message without the file
  const std::string& code() const { return code_; }    // empty when there is none

 private:
  int exit_code_;
  std::string file_, cause_, code_;
};

// "FILE: cause", exit code 1.
[[noreturn]] inline void FileError(const std::string& file, const std::string& cause,
                                   const std::string& code = {}) {
  throw ToolError(kExitFile, file, cause, code);
}
[[noreturn]] inline void UsageError(const std::string& message) {
  throw ToolError(kExitUsage, message);
}

// An errno in plain words: "no such file", "permission denied", "is a folder", ...
std::string ErrnoCause(int error);
// The errno's symbolic name ("ENOENT"), for the code of a JSON error.
std::string ErrnoName(int error);

}  // namespace tpltool
