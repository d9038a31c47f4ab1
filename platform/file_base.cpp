// CFile's parts that both backends share: opening constructor, destructor, Attach and
// the exceptions. Everything that touches the handle is the backend's.
#include "platform/file.h"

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
  throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName.c_str());
}

void CFile::ThrowIfClosed() const {
  if (!IsOpen()) {
    throw CFileException(CFileException::invalidFile, raruz::platform::OsErrors().bad_handle,
                         m_strFileName.c_str());
  }
}
