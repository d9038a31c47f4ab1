// The one way a template file is replaced: the new content goes to a fresh temporary
// file in the target's folder and is renamed over the target only once it is complete
// and on the disk. Until then, and after any failure, the earlier file is untouched and
// no temporary is left behind.
//
//   CAtomicSave save(path);
//   CStdioFile file;                       // or a CJXIEFileModule through CreatePackage
//   if (!save.Create(file, &error)) ...    // the temporary, attached to `file`
//   file.Write(...);
//   if (!save.Commit(file, &error)) ...    // closes `file`, flushes, renames
//
// POSIX: a target that is a symbolic link keeps the link (the file it leads to is
// replaced), an existing target's permission bits carry over to the new file and a new
// one gets 0666 less the umask; the rename is rename(2), made durable by an fsync of the
// folder. Windows: the temporary is made with CREATE_NEW and put in place by MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); a read-only or hidden target is
// refused (accessDenied) rather than replaced, and a target that is a reparse point (a
// link or junction) is refused too. Failure is reported through the results (and the
// CFileException the caller passes, naming the target); nothing here throws.
#pragma once

#include <string>

#include "platform/file.h"

namespace raruz::platform {

class CAtomicSave {
 public:
  explicit CAtomicSave(const wchar_t* target);
  // Removes the temporary unless it was committed.
  ~CAtomicSave();
  CAtomicSave(const CAtomicSave&) = delete;
  CAtomicSave& operator=(const CAtomicSave&) = delete;

  // Creates the temporary exclusively, never through a link, and attaches it to
  // `file`, open for writing at offset 0. Once per object.
  bool Create(CFile& file, CFileException* error = nullptr);
  // Closes `file` through its own Close (a package finishes itself there), flushes the
  // temporary to the disk and renames it over the target. After a failure the
  // temporary is gone and the target is as it was.
  bool Commit(CFile& file, CFileException* error = nullptr);

  // The file that Commit replaces (the target with its links followed) and the
  // temporary, in UTF-8; empty before Create.
  const std::string& FinalPath() const { return final_; }
  const std::string& TempPath() const { return temp_; }

 private:
  bool Report(CFileException* error, int osError) const;  // always false
  bool Fail(CFileException* error, int osError);           // Report, then Discard
  void Discard();

  std::wstring target_;
  std::string final_;
  std::string temp_;
  OsHandle fd_ = kNoHandle;  // our own handle of the temporary, kept for the flush
  bool used_ = false;
};

}  // namespace raruz::platform
