// The tool's file-system contract over Win32: names to UTF-16 for the ...W calls, what a
// name is from the handle it opens to, CREATE_NEW for exclusive creates, FlushFileBuffers
// and MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, the system's
// errors as errno values. No links are followed or refused by name here: a reparse point
// opens as what it leads to, as every Win32 program sees it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <random>

#include "files/os_files.h"

namespace tpltool::os {
namespace {

constexpr int kMaxNameAttempts = 64;

int ErrnoOf(DWORD error) {
  switch (error) {
    case NO_ERROR: return 0;
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
    case ERROR_INVALID_ACCESS: case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SUPPORTED: return ENOSYS;
    default: return EIO;
  }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

// The UTF-8 name as UTF-16; false for bytes that are not UTF-8.
bool Wide(const std::string& utf8, std::wstring* wide) {
  wide->clear();
  if (utf8.empty()) return true;
  if (utf8.size() > 0x7fffffffu) return false;
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                               wide->data(), n) == n;
}

std::string Utf8(const wchar_t* wide, std::size_t length) {
  if (length == 0 || length > 0x7fffffffu) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// What the open handle is: disk file or folder, pipe, device; size and identity.
int Describe(HANDLE h, FileStatus* out) {
  FileStatus s;
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    s.fifo = type == FILE_TYPE_PIPE;
    s.device = !s.fifo;
    *out = s;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return LastErrno();
  s.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  s.regular = !s.folder;
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.id = {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  *out = s;
  return 0;
}

// Opens for `access` (0: only to ask what it is); folders open too.
int OpenExisting(const std::string& path, DWORD access, HANDLE* h) {
  std::wstring wide;
  if (path.empty()) return ENOENT;
  if (!Wide(path, &wide)) return EILSEQ;
  *h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return *h == INVALID_HANDLE_VALUE ? LastErrno() : 0;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool NamesNoOtherFolder(const std::string& name) { return name.find_first_of("/\\:") == std::string::npos; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return HasDrive(path) ? path.substr(0, 2) : ".";
  // The root of the drive or of the path keeps its separator: "C:\", "\".
  if (slash == 0 || (slash == 2 && HasDrive(path))) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(slash + 1);
  return HasDrive(path) ? path.substr(2) : path;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsSeparator(folder.back()) || (folder.size() == 2 && HasDrive(folder))) return folder + name;
  return folder + "\\" + name;
}

int Status(const std::string& path, bool, FileStatus* out) {
  HANDLE h;
  if (const int error = OpenExisting(path, 0, &h)) return error;
  const int error = Describe(h, out);
  ::CloseHandle(h);
  return error;
}

int ReadLink(const std::string&, std::string*) { return EINVAL; }

int MakeFolder(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, &wide)) return EILSEQ;
  return ::CreateDirectoryW(wide.c_str(), nullptr) ? 0 : LastErrno();
}

void RemoveEmptyFolder(const std::string& path) {
  std::wstring wide;
  if (Wide(path, &wide)) ::RemoveDirectoryW(wide.c_str());
}

// The folder takes the ACL its parent gives new folders: inside the user's own
// temporary folder or profile, no other user can write into it.
int MakeFreshFolder(const std::string& parent, const std::string& stem, std::string* made) {
  static std::mt19937_64 mix{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06llx", static_cast<unsigned long long>(mix() & 0xFFFFFFull));
    const std::string name = Join(parent, stem + suffix);
    const int error = MakeFolder(name);
    if (error == 0) {
      *made = name;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

std::filesystem::path FsPath(const std::string& path) {
  std::wstring wide;
  Wide(path, &wide);
  return std::filesystem::path(wide);
}

void RemoveFile(const std::string& path) {
  std::wstring wide;
  if (Wide(path, &wide)) ::DeleteFileW(wide.c_str());
}

int OpenForReading(const std::string& path, Handle* handle, FileStatus* status) {
  HANDLE h;
  if (const int error = OpenExisting(path, GENERIC_READ, &h)) return error;
  if (const int error = Describe(h, status)) {
    ::CloseHandle(h);
    return error;
  }
  *handle = reinterpret_cast<Handle>(h);
  return 0;
}

int ReadAt(Handle handle, std::uint64_t offset, void* out, std::size_t n, std::size_t* got) {
  *got = 0;
  while (*got < n) {
    const std::uint64_t at = offset + *got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = n - *got;
    const DWORD ask = left > (1u << 30) ? DWORD{1u << 30} : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle), static_cast<char*>(out) + *got, ask, &read, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastErrno();
    }
    if (read == 0) break;
    *got += read;
  }
  return 0;
}

std::uint64_t NextData(Handle, std::uint64_t offset, std::uint64_t) { return offset; }

// None is had: a second handle would keep a deleted scratch file pending, and with it
// its folder, until the command ends. NTFS's file index carries a sequence number that
// changes when a record is reused, so an input's identity is not handed to a new file
// as an inode number is on Linux; an input then counts while its name leads to it.
Handle Duplicate(Handle) { return kNoHandle; }

void Close(Handle handle) {
  if (handle != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// No permission bits to carry over: the new file takes its folder's ACL.
int CreateExclusive(const std::string& path, int, std::FILE** stream) {
  std::wstring wide;
  if (!Wide(path, &wide)) return EILSEQ;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    ::DeleteFileW(wide.c_str());
    return EMFILE;
  }
  *stream = ::_fdopen(fd, "wb");
  if (*stream == nullptr) {
    const int error = errno;
    ::_close(fd);
    ::DeleteFileW(wide.c_str());
    return error ? error : EMFILE;
  }
  return 0;
}

int SyncStream(std::FILE* stream) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return ::FlushFileBuffers(h) ? 0 : LastErrno();
}

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
}

int SettleFile(const std::string& path, int) {
  std::wstring wide;
  if (!Wide(path, &wide)) return EILSEQ;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int error = ::FlushFileBuffers(h) ? 0 : LastErrno();
  ::CloseHandle(h);
  return error;
}

int ReplaceWith(const std::string& temp, const std::string& target) {
  std::wstring from, to;
  if (!Wide(temp, &from) || !Wide(target, &to)) return EILSEQ;
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0
                                                                                                    : LastErrno();
}

std::FILE* OpenForWriting(const std::string& path) {
  std::wstring wide;
  if (!Wide(path, &wide)) return nullptr;
  return ::_wfopen(wide.c_str(), L"wb");
}

// Standard input is binary from Utf8Arguments on; a closed pipe is its end.
int ReadStandardInput(void* out, std::size_t n, std::size_t* got) {
  const DWORD ask = n > (1u << 30) ? DWORD{1u << 30} : static_cast<DWORD>(n);
  DWORD read = 0;
  *got = 0;
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), out, ask, &read, nullptr)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : ErrnoOf(error);
  }
  *got = read;
  return 0;
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  return Utf8(buffer, n);
}

// The progress line clears itself with an escape sequence, which a console takes once
// asked to (Windows 10 and later); an older console gets no progress line.
bool StderrIsTerminal() {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(err, &mode) == 0) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The wide command line, not the ANSI one: a name that the code page cannot hold still
// reaches the tool whole. The standard streams carry bytes, not CR LF text.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(Utf8(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return out;
}

int ErrnoOfLibraryError(int os_error) { return ErrnoOf(static_cast<DWORD>(os_error)); }

std::string ErrnoName(int error) {
  static const struct {
    int error;
    const char* name;
  } kNames[] = {{ENOENT, "ENOENT"}, {EACCES, "EACCES"}, {EPERM, "EPERM"}, {EEXIST, "EEXIST"},
                {EISDIR, "EISDIR"}, {ENOTDIR, "ENOTDIR"}, {ENOSPC, "ENOSPC"}, {EFBIG, "EFBIG"},
                {EROFS, "EROFS"}, {ENAMETOOLONG, "ENAMETOOLONG"}, {EILSEQ, "EILSEQ"}, {EIO, "EIO"},
                {EINVAL, "EINVAL"}, {ENOMEM, "ENOMEM"}, {EMFILE, "EMFILE"}, {ENOTEMPTY, "ENOTEMPTY"},
                {ENOSYS, "ENOSYS"}, {EINTR, "EINTR"}};
  for (const auto& n : kNames)
    if (n.error == error) return n.name;
  return "errno " + std::to_string(error);
}

}  // namespace tpltool::os
