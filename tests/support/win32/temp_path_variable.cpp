// The temporary-path variable on Windows: GetTempPathW reads TMP, then TEMP; both are set
// alike, in the process's environment block (which GetTempPathW reads) and in the C
// run-time's copy (which getenv reads).
#include <stdlib.h>
#include <windows.h>

#include "support/scratch.h"

namespace raruz::test {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::string TempPathVariable() {
  wchar_t buffer[32768];
  const DWORD n = ::GetEnvironmentVariableW(L"TMP", buffer, 32768);
  if (n == 0 || n >= 32768) return std::string();
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

void SetTempPathVariable(const std::string& dir) {
  const std::wstring wide = Wide(dir);
  for (const wchar_t* name : {L"TMP", L"TEMP"}) {
    ::SetEnvironmentVariableW(name, dir.empty() ? nullptr : wide.c_str());
    ::_wputenv_s(name, wide.c_str());
  }
}

}  // namespace raruz::test
