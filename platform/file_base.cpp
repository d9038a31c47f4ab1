// CFile's parts that both backends share: opening constructor, destructor, Attach and
// the exceptions. Everything that touches the handle is the backend's.
#include "platform/file.h"

#include "platform/file_failure.h"

CFile::CFile(const wchar_t* path, unsigned openFlags) {
  CFileException error;
  if (!Open(path, openFlags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

void CFile::Attach(raruz::platform::OsHandle handle, const wchar_t* path) {
  Abort();
  m_hFile = handle;
  m_strFileName = path ? path : L"";
}

void CFile::ThrowOsError(int osError) const {
  raruz::platform::NoteFileFailure(CFileException::OsErrorToCause(osError), osError,
                                   m_strFileName.c_str());
  throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName.c_str());
}

void CFile::ThrowIfClosed() const {
  if (!IsOpen()) {
    const int badHandle = raruz::platform::OsErrors().bad_handle;
    raruz::platform::NoteFileFailure(CFileException::invalidFile, badHandle, m_strFileName.c_str());
    throw CFileException(CFileException::invalidFile, badHandle, m_strFileName.c_str());
  }
}
