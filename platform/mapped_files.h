// The file-system and mapping calls that memory-mapped memory stands on: the user's
// temporary path, a private folder for backing files, exclusive backing files held
// under a lock, reserved space, a mapping with its views, and the sweep of stray files.
//
// Failure rule: every call reports failure through its result (false, kNoHandle or
// null) and leaves the OS error where LastOsError() reads it; none throws, none prints.
//
// Paths are UTF-8, NUL-terminated, in buffers of kPathChars bytes; a folder path ends
// with the platform's separator ('/' on POSIX, '\' on Windows).
//
//   TempPath()                 POSIX: $TMPDIR when set and not empty, else "/tmp";
//                              Windows: GetTempPathW (TMP, TEMP, then the user's profile);
//                              ending with the separator
//   SubfolderPath(folder, n)   folder + n + the separator
//   OpenPrivateFolder(dir)     makes dir when missing, private to this user (POSIX: mode 0700;
//                              Windows: a protected DACL that grants the owner alone); a
//                              handle of it, or kNoHandle when it is a link (a reparse point),
//                              not a folder, or another user's. POSIX: a folder of ours with
//                              other permissions is set to 0700 first
//   CreateBackingFile(...)     exclusive "<prefix><hex>.tmp" in the folder, locked for as long
//                              as the handle stays open; kNoHandle on failure, and then no file
//                              of its making is left (one it cannot lock is deleted; a lock
//                              that fails other than by lock_held ends the tries at once).
//                              POSIX: mode 0600, an flock(2) lock. Windows: CREATE_NEW with
//                              FILE_ATTRIBUTE_TEMPORARY, shared for writing only, deleted by
//                              the system when its last handle closes (also when the process
//                              dies), and a LockFileEx lock on a byte far past its end
//   ReserveFile(file, size)    gives the file size bytes of disk, so that writes through a
//                              view never meet a full disk
//   MapFile(file, size)        the read-write mapping of size bytes over the file. POSIX: the
//                              descriptor itself serves as the mapping; Windows:
//                              CreateFileMappingW
//   MapView(map, offset, n)    a shared read-write view of n bytes at offset, or null
//   UnmapView(view, n)         ends a view made by MapView
//   CloseMapping(map)          ends a mapping made by MapFile (POSIX: nothing to end)
//   CloseFile(handle)          closes a handle of this file
//   RemoveFile(path)           removes a file; the result is not reported. Windows: a backing
//                              file still open is not removed here, its last close removes it
//   RemoveFolder(dir)          removes an empty folder; the result is not reported
//   SweepTmpFiles(dir)         deletes every "*.tmp" in dir that no process holds locked (on
//                              Windows also none that a process holds open); true when it
//                              found at least one such name
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os.h"

namespace raruz::platform {

inline constexpr std::size_t kPathChars = 256;

std::string TempPath();
std::string SubfolderPath(const std::string& folder, const char* name);
OsHandle OpenPrivateFolder(const char* dir);
OsHandle CreateBackingFile(OsHandle dir_handle, const char* dir, const char* prefix, char* path,
                           std::size_t path_chars);
bool ReserveFile(OsHandle file, std::uint32_t size);
OsHandle MapFile(OsHandle file, std::uint32_t size);
void* MapView(OsHandle mapping, std::uint64_t offset, std::size_t bytes);
void UnmapView(void* view, std::size_t bytes);
void CloseMapping(OsHandle mapping);
void CloseFile(OsHandle handle);
void RemoveFile(const char* path);
void RemoveFolder(const char* dir);
bool SweepTmpFiles(const char* dir);

// The system calls behind ReserveFile, MapView and the backing files' locks. Tests swap
// them to make a full disk, a refused mapping or a file system without locks happen;
// the library never changes them.
struct MappedFileCalls {
  int (*reserve)(OsHandle file, std::uint64_t length);  // 0 or the OS error
  // A view, or null with the OS error set.
  void* (*map)(OsHandle mapping, std::uint64_t offset, std::size_t bytes);
  // Takes the file's exclusive lock without waiting: 0, or the OS error (lock_held when
  // another handle holds it).
  int (*lock)(OsHandle file);
};
MappedFileCalls& MappedFileSysCalls();

}  // namespace raruz::platform
