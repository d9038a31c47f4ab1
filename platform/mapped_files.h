// The file-system and mapping calls that memory-mapped memory stands on: the user's
// temporary path, a private folder for backing files, exclusive backing files held
// under an advisory lock, reserved space, views, and the sweep of stray files.
//
// Failure rule: every call reports failure through its result (false, -1 or null) and
// leaves errno as the failing system call set it; none throws and none prints.
//
// Paths are the file system's bytes, NUL-terminated, in buffers of kPathChars bytes.
// A folder path ends with '/'.
//
//   TempPath()                 $TMPDIR when set and not empty, else "/tmp", ending with '/'
//   OpenPrivateFolder(dir)     makes dir (mode 0700) when missing; a descriptor of it, or -1
//                              when it is a symbolic link, not a folder, or another user's;
//                              a folder of ours with other permissions is set to 0700 first
//   CreateBackingFile(...)     exclusive "<prefix><hex>.tmp" (mode 0600) in the folder, locked
//                              for as long as the descriptor stays open; -1 on failure, and
//                              then no file of its making is left (one it cannot lock is
//                              deleted; a lock that fails other than by EWOULDBLOCK ends
//                              the tries at once)
//   ReserveFile(fd, size)      allocates size bytes of disk for the file, so that writes
//                              through a view never meet a full disk
//   MapView(fd, offset, n)     a shared read-write view of n bytes at offset, or null
//   UnmapView(view, n)         ends a view made by MapView
//   DeleteFile(path)           removes a file; the result is not reported
//   RemoveFolder(dir)          removes an empty folder; the result is not reported
//   SweepTmpFiles(dir)         deletes every "*.tmp" in dir that no process holds locked;
//                              true when it found at least one such name
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace raruz::platform {

inline constexpr std::size_t kPathChars = 256;

std::string TempPath();
int OpenPrivateFolder(const char* dir);
int CreateBackingFile(int dir_fd, const char* dir, const char* prefix, char* path,
                      std::size_t path_chars);
bool ReserveFile(int fd, std::uint32_t size);
void* MapView(int fd, std::uint64_t offset, std::size_t bytes);
void UnmapView(void* view, std::size_t bytes);
void CloseFile(int fd);
void DeleteFile(const char* path);
void RemoveFolder(const char* dir);
bool SweepTmpFiles(const char* dir);

// The system calls behind ReserveFile, MapView and the backing files' locks. Tests swap
// them to make a full disk, a refused mapping or a file system without locks happen;
// the library never changes them.
struct MappedFileCalls {
  int (*reserve)(int fd, off_t offset, off_t length);
  void* (*map)(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset);
  int (*lock)(int fd, int operation);  // flock(2)
};
MappedFileCalls& MappedFileSysCalls();

}  // namespace raruz::platform
