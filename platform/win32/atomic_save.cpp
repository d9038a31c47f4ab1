// CAtomicSave on Windows: the temporary is created with CREATE_NEW beside the target,
// flushed through a handle of its own and moved over the target with MoveFileExW.
#include "platform/atomic_save.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/windows_api.h"

namespace raruz::platform {
namespace {

using win32::FromHandle;
using win32::ToHandle;

constexpr int kMaxNameAttempts = 64;
constexpr std::size_t kMaxNameStem = 200;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the folder part of `path`: after its last separator, or after a drive's
// colon ("C:name" is "name" in the drive's current folder); 0 when there is no folder.
std::size_t FolderEnd(const std::wstring& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i;
  }
  return (path.size() >= 2 && path[1] == L':') ? 2 : 0;
}

std::wstring TempNameFor(const std::wstring& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const unsigned long long mix = (static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull) ^
                                 (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                                 (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull) ^ attempt;
  wchar_t suffix[32];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%012llx.tmp", mix & 0xFFFFFFFFFFFFull);
  const std::size_t folder = FolderEnd(target);
  return target.substr(0, folder) + L"." + target.substr(folder, kMaxNameStem) + suffix;
}

// What replacing `target` meets: 0 when it may be replaced (or does not exist), else the
// error. A folder, a read-only file and a reparse point (a link or junction, which
// MoveFileExW would replace instead of the file it leads to) are refused.
DWORD CheckTarget(const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? NO_ERROR : err;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return ERROR_ACCESS_DENIED;
  }
  return NO_ERROR;
}

}  // namespace

void CAtomicSave::Discard() {
  if (fd_ != kNoHandle) ::CloseHandle(ToHandle(fd_));
  fd_ = kNoHandle;
  std::wstring temp;
  if (!temp_.empty() && win32::Utf8ToWide(temp_, &temp)) ::DeleteFileW(temp.c_str());
  temp_.clear();
}

bool CAtomicSave::Create(CFile& file, CFileException* error) {
  if (used_ || file.IsOpen()) return Report(error, ERROR_BUSY);
  used_ = true;
  if (target_.empty()) return Fail(error, ERROR_PATH_NOT_FOUND);
  if (!WidePathToUtf8(target_.c_str(), &final_)) return Fail(error, ERROR_INVALID_NAME);
  if (const DWORD err = CheckTarget(target_)) return Fail(error, static_cast<int>(err));

  for (unsigned attempt = 0; fd_ == kNoHandle; ++attempt) {
    const std::wstring name = TempNameFor(target_, attempt);
    std::string utf8;
    if (!WidePathToUtf8(name.c_str(), &utf8)) return Fail(error, ERROR_INVALID_NAME);
    // The name is held before the file exists, so that Discard removes the temporary
    // whatever fails after its creation.
    temp_.swap(utf8);
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = FromHandle(h);
      continue;
    }
    const DWORD err = ::GetLastError();
    temp_.clear();  // no file of ours by that name
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      return Fail(error, static_cast<int>(err));
    } else if (attempt + 1 >= kMaxNameAttempts) {
      return Fail(error, ERROR_FILE_EXISTS);
    }
  }
  HANDLE writer = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, ToHandle(fd_), self, &writer, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return Fail(error, static_cast<int>(::GetLastError()));
  }
  file.Attach(FromHandle(writer), target_.c_str());
  return true;
}

bool CAtomicSave::Commit(CFile& file, CFileException* error) {
  if (fd_ == kNoHandle) return Report(error, ERROR_INVALID_HANDLE);
  try {
    file.Close();
  } catch (const CFileException& e) {
    if (error) *error = e;
    Discard();
    return false;
  }
  if (!::FlushFileBuffers(ToHandle(fd_))) return Fail(error, static_cast<int>(::GetLastError()));
  HANDLE h = ToHandle(fd_);
  fd_ = kNoHandle;
  if (!::CloseHandle(h)) return Fail(error, static_cast<int>(::GetLastError()));
  // The target may have become read-only or a link since Create: checked again, so that
  // Windows and Wine (which would replace a read-only target) refuse it alike.
  if (const DWORD err = CheckTarget(target_)) return Fail(error, static_cast<int>(err));
  std::wstring temp;
  win32::Utf8ToWide(temp_, &temp);
  if (!::MoveFileExW(temp.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(error, static_cast<int>(::GetLastError()));
  }
  temp_.clear();
  return true;
}

}  // namespace raruz::platform
