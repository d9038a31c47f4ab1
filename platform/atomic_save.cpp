// CAtomicSave's parts that both backends share: construction, destruction and the
// reports of a failed save. Create, Commit and Discard are the backend's.
#include "platform/atomic_save.h"

#include "platform/file_failure.h"

namespace raruz::platform {

CAtomicSave::CAtomicSave(const wchar_t* target) : target_(target ? target : L"") {}

CAtomicSave::~CAtomicSave() { Discard(); }

bool CAtomicSave::Report(CFileException* error, int osError) const {
  NoteFileFailure(CFileException::OsErrorToCause(osError), osError, target_.c_str());
  if (error) {
    *error = CFileException(CFileException::OsErrorToCause(osError), osError, target_.c_str());
  }
  return false;
}

bool CAtomicSave::Fail(CFileException* error, int osError) {
  Report(error, osError);
  Discard();
  return false;
}

}  // namespace raruz::platform
