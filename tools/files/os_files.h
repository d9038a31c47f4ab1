// The tool's own file-system contract: everything tools/ asks of the operating system,
// in one place, with a POSIX and a Windows backend chosen by the build. Paths are UTF-8
// on both; every error is an errno value on both (the Windows backend maps its codes),
// so the tool words a failure the same way everywhere.
//
// Where the platforms differ: Windows has no links the tool follows (a reparse point is
// taken as the file it is), no permission bits to carry over to a replacement, and no
// holes that a read can skip; paths there take '\' as well as '/' and a drive letter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tpltool::os {

// The same file whatever the name that reached it: device and inode, or the volume's
// serial number and the file index.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct FileStatus {
  bool link = false;     // the name itself is a symbolic link (only without following)
  bool folder = false;
  bool regular = false;  // otherwise: a device, a pipe, a socket
  bool fifo = false;
  bool device = false;
  std::uint64_t size = 0;
  unsigned mode = 0;     // permission bits; 0 where the platform has none
  FileId id;
};

// Whether `c` separates folders: '/' on POSIX; '/' and '\' on Windows.
bool IsSeparator(char c);
// The folder part of a path ("." for a bare name, the root or drive kept as it is).
std::string FolderOf(const std::string& path);
// The name after the last separator.
std::string NameOf(const std::string& path);
// Whether a file name stays in the folder it is joined to: no separator, and on Windows
// no ':' either (a drive, or a stream of the file).
bool NamesNoOtherFolder(const std::string& name);
// `folder` joined with `name`.
std::string Join(const std::string& folder, const std::string& name);

// What the name is; 0, or an errno (ENOENT when nothing is there). `follow` follows
// symbolic links to what they lead to.
int Status(const std::string& path, bool follow, FileStatus* out);
// The text of the symbolic link `path`; 0 or an errno (EINVAL where there are none).
int ReadLink(const std::string& path, std::string* target);
// Makes the folder (only the last part); 0 or an errno, EEXIST when the name is taken.
int MakeFolder(const std::string& path);
// Removes the folder when it is empty; nothing otherwise.
void RemoveEmptyFolder(const std::string& path);
// A fresh folder of the user's alone inside `parent`; 0 or an errno.
int MakeFreshFolder(const std::string& parent, const std::string& stem, std::string* made);
// The path for std::filesystem: the very bytes on POSIX, the UTF-16 name on Windows.
std::filesystem::path FsPath(const std::string& path);
// Removes a file; errors ignored (clean-up only).
void RemoveFile(const std::string& path);

// A file opened for reading: without blocking, never inherited.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;
// Opens `path` for reading and says what it is; 0 or an errno.
int OpenForReading(const std::string& path, Handle* handle, FileStatus* status);
// Up to `n` bytes at `offset` into `out`, continued after short reads; 0 or an errno.
int ReadAt(Handle handle, std::uint64_t offset, void* out, std::size_t n, std::size_t* got);
// Where the next byte not in a hole lies at or after `offset` (`size` when only a hole
// follows); `offset` where the file system does not say.
std::uint64_t NextData(Handle handle, std::uint64_t offset, std::uint64_t size);
// A second handle of the same open file, never inherited; kNoHandle when none is had.
Handle Duplicate(Handle handle);
void Close(Handle handle);

// Creates `path` exclusively for writing, as a binary stream; `mode` are the permission
// bits it gets (kNewFileMode: a new file's default). 0 or an errno; EEXIST when it exists.
inline constexpr int kNewFileMode = -1;
int CreateExclusive(const std::string& path, int mode, std::FILE** stream);
// Puts what `stream` holds on the disk; 0 or an errno.
int SyncStream(std::FILE* stream);
// Puts a finished file that another writer made on the disk, with `mode` as its
// permission bits (kNewFileMode: as the writer made it), ready to replace a file; 0 or
// an errno.
int SettleFile(const std::string& path, int mode);
// Replaces `target` with `temp` in one step, durably; 0 or an errno.
int ReplaceWith(const std::string& temp, const std::string& target);
// Opens a scratch file for writing (no exclusivity, no atomic replacement).
std::FILE* OpenForWriting(const std::string& path);

// Up to `n` bytes of standard input, as binary, into `out`; `got` is 0 at its end.
// 0 or an errno.
int ReadStandardInput(void* out, std::size_t n, std::size_t* got);

// The processors this process may run on (its affinity mask), at least 1: the threads
// worth starting for work that only computes.
unsigned UsableProcessors();
// The user's temporary folder: TMPDIR or /tmp on POSIX, GetTempPathW on Windows.
std::string TemporaryFolder();
// Whether standard error is a terminal that takes the progress line's escape sequences.
bool StderrIsTerminal();
// The command line as UTF-8 (on Windows from the wide command line, not the code page),
// and the standard streams in binary mode.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// The library's system error of a CFileException as an errno.
int ErrnoOfLibraryError(int os_error);
// The errno's symbolic name ("ENOENT").
std::string ErrnoName(int error);

}  // namespace tpltool::os
