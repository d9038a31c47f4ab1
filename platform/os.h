// What the platform layer reports failure with, on every platform: an OS handle and the
// OS's own error number. The rest of the code never asks which platform it runs on; a
// behaviour that differs between the backends is named where the contract declares it.
//
// One rule for all of platform/: a call that fails leaves its OS error where
// LastOsError() reads it (errno on POSIX, GetLastError() on Windows), unless the call
// says it returns the error itself.
#pragma once

#include <cstdint>

namespace raruz::platform {

// A file, folder or mapping handle: a descriptor on POSIX, a HANDLE on Windows.
using OsHandle = std::intptr_t;
inline constexpr OsHandle kNoHandle = -1;

int LastOsError();
void SetLastOsError(int error);

// The OS errors that callers and tests must tell apart, in the backend's numbering.
struct OsErrorCodes {
  int not_found;      // a file or the folder it should be in does not exist
  int exists;         // an exclusive create met an existing name
  int disk_full;      // no space for the bytes asked for
  int no_memory;      // no address space or memory for a view
  int lock_held;      // another handle holds the lock
  int no_locks;       // the file system cannot lock at all
  int access_denied;  // permission refused
  int bad_handle;     // the handle is closed or none
  int invalid;        // an argument the call refuses
};
const OsErrorCodes& OsErrors();

// The OS's own words for an error, for messages.
const char* OsErrorText(int error);

}  // namespace raruz::platform
