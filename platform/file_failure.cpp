// The record of the last failed file call, one per thread. It holds no object with a
// destructor: a thread-local destructor would keep the shared object loaded after
// dlclose for as long as the thread lives.
#include "platform/file_failure.h"

#include <cwchar>

namespace raruz::platform {

namespace {

constexpr std::size_t kPathUnits = 1024;

struct Record {
  int depth;                 // file calls open on this thread
  bool noted;                // the open call has its cause
  const wchar_t* callPath;   // the innermost open call's file
  int cause;
  int osError;
  wchar_t path[kPathUnits];  // the failed file's path, cut to kPathUnits - 1 units
};

thread_local Record record{};

void Keep(int cause, int osError, const wchar_t* path) {
  record.cause = cause;
  record.osError = osError;
  record.path[0] = L'\0';
  if (path != nullptr) {
    std::wcsncpy(record.path, path, kPathUnits - 1);
    record.path[kPathUnits - 1] = L'\0';
  }
  record.noted = true;
}

void Clear() {
  record.cause = CFileException::none;
  record.osError = 0;
  record.path[0] = L'\0';
  record.noted = false;
}

}  // namespace

FileCall::FileCall(const wchar_t* path)
    : path_(path),
      outerPath_(record.callPath),
      outermost_(record.depth == 0),
      notedBefore_(record.depth != 0 && record.noted) {
  if (outermost_) Clear();
  record.callPath = path;
  ++record.depth;
}

FileCall::~FileCall() {
  --record.depth;
  record.callPath = outerPath_;
}

void FileCall::Finish(bool failed, int fallback) {
  if (failed) {
    if (!record.noted) Keep(fallback, 0, path_);
  } else if (!notedBefore_) {
    Clear();
  }
}

void NoteFileFailure(int cause, int osError, const wchar_t* path) {
  if (record.depth == 0 || record.noted) return;
  Keep(cause, osError, path != nullptr ? path : record.callPath);
}

void NoteFileFailure(const CFileException& e) {
  NoteFileFailure(e.m_cause, e.m_lOsError,
                  e.m_strFileName.empty() ? nullptr : e.m_strFileName.c_str());
}

}  // namespace raruz::platform

CFileException RARUZGetLastFileError() {
  using raruz::platform::record;
  return CFileException(record.cause, record.osError, record.path[0] ? record.path : nullptr);
}
