// Backing files of memory-mapped memory on Windows. The user's temporary folder is the
// user's own, and the memory systems' folder in it is made with a DACL that grants its
// owner alone; a folder that is a reparse point or another user's is refused. Backing
// files are created exclusively, shared for writing only (so no other process can read
// or delete them while they are open), locked with LockFileEx, and deleted by the system
// when their last handle closes.
#include "platform/mapped_files.h"

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/windows_api.h"

namespace raruz::platform {
namespace {

using win32::FromHandle;
using win32::ToHandle;
using win32::Utf8ToWide;

// The lock covers one byte far past any backing file's end, so it never stands in the way
// of the file's own reads and writes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// A folder that another process has just removed is reported as a missing path, whichever
// of the two errors the open gave, so that the caller knows to make it again.
void ReportMissingAsPath() {
  if (::GetLastError() == ERROR_FILE_NOT_FOUND) ::SetLastError(ERROR_PATH_NOT_FOUND);
}

bool Wide(const char* utf8, std::wstring* wide) {
  if (!Utf8ToWide(utf8, wide)) {
    ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  return true;
}

int DefaultReserve(OsHandle file, std::uint64_t length) {
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(ToHandle(file), size, nullptr, FILE_BEGIN) || !::SetEndOfFile(ToHandle(file))) {
    return static_cast<int>(::GetLastError());
  }
  return 0;
}

void* DefaultMap(OsHandle mapping, std::uint64_t offset, std::size_t bytes) {
  return ::MapViewOfFile(ToHandle(mapping), FILE_MAP_READ | FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32),
                         static_cast<DWORD>(offset & 0xFFFFFFFFu), bytes);
}

int DefaultLock(OsHandle file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(ToHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  return static_cast<int>(::GetLastError());
}

// The TOKEN_USER of this process (its user's SID), or null.
std::unique_ptr<unsigned char[]> ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD bytes = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
  std::unique_ptr<unsigned char[]> user;
  if (bytes > 0) {
    user = std::make_unique<unsigned char[]>(bytes);
    if (!::GetTokenInformation(token, TokenUser, user.get(), bytes, &bytes)) user.reset();
  }
  ::CloseHandle(token);
  return user;
}

PSID SidOf(const std::unique_ptr<unsigned char[]>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
}

// Whether the handle's object belongs to the user this process runs as.
bool OwnedByUs(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &sd) != ERROR_SUCCESS) {
    return false;
  }
  const auto user = ProcessUser();
  const bool ours = user != nullptr && owner != nullptr && ::EqualSid(SidOf(user), owner) != FALSE;
  ::LocalFree(sd);
  return ours;
}

// A protected DACL (nothing inherited from the folder above) with one entry: full access
// for this user, passed on to the files made inside. Null when it cannot be built.
PSECURITY_DESCRIPTOR PrivateFolderSecurity() {
  const auto user = ProcessUser();
  wchar_t* sid = nullptr;
  if (user == nullptr || !::ConvertSidToStringSidW(SidOf(user), &sid)) return nullptr;
  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
  ::LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return nullptr;
  }
  return sd;
}

// The folder is usable only when it is a real folder (no reparse point) of this user.
OsHandle OpenOwnFolder(const char* dir) {
  std::wstring path;
  if (!Wide(dir, &path)) return kNoHandle;
  // No FILE_SHARE_DELETE: while we hold the folder open nobody can remove or rename it.
  HANDLE h = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ReportMissingAsPath();
    return kNoHandle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = ::GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (!folder || !OwnedByUs(h)) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return kNoHandle;
  }
  return FromHandle(h);
}

// Unique numbers start from a per-process seed, so that processes sharing the folder
// rarely meet on the same names.
std::uint32_t NextUniqueNumber() {
  static std::atomic<std::uint32_t> next{static_cast<std::uint32_t>(::GetTickCount()) ^
                                         (static_cast<std::uint32_t>(::GetCurrentProcessId()) << 12)};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool EndsWithTmp(const wchar_t* name) {
  const std::size_t n = std::wcslen(name);
  return n >= 4 && std::wcscmp(name + n - 4, L".tmp") == 0;
}

// Deletes one swept file unless a live process still holds it open or locked. The file
// is deleted through the handle that was checked, never by its name again.
void DeleteIfUnused(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // held open by its region, or gone
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      ::GetFileType(h) == FILE_TYPE_DISK && MappedFileSysCalls().lock(FromHandle(h)) == 0) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
  }
  ::CloseHandle(h);
}

}  // namespace

MappedFileCalls& MappedFileSysCalls() {
  static MappedFileCalls calls{DefaultReserve, DefaultMap, DefaultLock};
  return calls;
}

std::string TempPath() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  std::string path;
  if (n == 0 || n > MAX_PATH || !win32::WideToUtf8(std::wstring(buffer, n), &path)) return std::string();
  if (path.back() != '\\' && path.back() != '/') path.push_back('\\');
  return path;
}

std::string SubfolderPath(const std::string& folder, const char* name) { return folder + name + "\\"; }

OsHandle OpenPrivateFolder(const char* dir) {
  std::wstring path;
  if (!Wide(dir, &path)) return kNoHandle;
  PSECURITY_DESCRIPTOR sd = PrivateFolderSecurity();
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // An existing folder is checked below like a new one.
  ::CreateDirectoryW(path.c_str(), sd != nullptr ? &sa : nullptr);
  if (sd != nullptr) ::LocalFree(sd);
  return OpenOwnFolder(dir);
}

OsHandle CreateBackingFile(OsHandle, const char* dir, const char* prefix, char* path, std::size_t path_chars) {
  constexpr int kTries = 4096;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%.3s%X.tmp", prefix, static_cast<unsigned>(NextUniqueNumber()));
    const int len = std::snprintf(path, path_chars, "%s%s", dir, name);
    std::wstring wide;
    if (len < 0 || static_cast<std::size_t>(len) >= path_chars || !Wide(path, &wide)) {
      path[0] = '\0';
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return kNoHandle;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
      path[0] = '\0';
      ::SetLastError(err);
      return kNoHandle;
    }
    const int lock_error = MappedFileSysCalls().lock(FromHandle(h));
    if (lock_error == 0) return FromHandle(h);
    ::CloseHandle(h);  // the file goes with its one handle
    // Only a lock held by someone else is worth another name; a file system that cannot
    // lock at all fails every one.
    if (lock_error != static_cast<int>(ERROR_LOCK_VIOLATION)) {
      path[0] = '\0';
      ::SetLastError(static_cast<DWORD>(lock_error));
      return kNoHandle;
    }
  }
  path[0] = '\0';
  ::SetLastError(ERROR_FILE_EXISTS);
  return kNoHandle;
}

bool ReserveFile(OsHandle file, std::uint32_t size) {
  const int rc = MappedFileSysCalls().reserve(file, size);
  if (rc != 0) ::SetLastError(static_cast<DWORD>(rc));
  return rc == 0;
}

OsHandle MapFile(OsHandle file, std::uint32_t size) {
  HANDLE mapping = ::CreateFileMappingW(ToHandle(file), nullptr, PAGE_READWRITE, 0, size, nullptr);
  return mapping == nullptr ? kNoHandle : FromHandle(mapping);
}

void* MapView(OsHandle mapping, std::uint64_t offset, std::size_t bytes) {
  return MappedFileSysCalls().map(mapping, offset, bytes);
}

void UnmapView(void* view, std::size_t) { ::UnmapViewOfFile(view); }

void CloseMapping(OsHandle mapping) { ::CloseHandle(ToHandle(mapping)); }

void CloseFile(OsHandle handle) { ::CloseHandle(ToHandle(handle)); }

void RemoveFile(const char* path) {
  std::wstring wide;
  if (Wide(path, &wide)) ::DeleteFileW(wide.c_str());
}

void RemoveFolder(const char* dir) {
  std::wstring wide;
  if (Wide(dir, &wide)) ::RemoveDirectoryW(wide.c_str());
}

bool SweepTmpFiles(const char* dir) {
  const OsHandle folder = OpenOwnFolder(dir);
  if (folder == kNoHandle) return false;
  std::wstring base;
  Wide(dir, &base);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((base + L"*.tmp").c_str(), &found);
  bool any = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The pattern also matches short names: only a long name that ends so counts.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !EndsWithTmp(found.cFileName)) continue;
      any = true;
      DeleteIfUnused(base + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  CloseFile(folder);
  return any;
}

}  // namespace raruz::platform
