// OS errors on POSIX: errno, its text, and the cause of the file classes it stands for.
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/os.h"

namespace raruz::platform {

// Gives the callers one view of errno: it is read and set here, compared with the codes from
// OsErrors, and folded by OsErrorToCause into the smaller set of causes a CFileException carries.
int LastOsError() { return errno; }
void SetLastOsError(int error) { errno = error; }

const OsErrorCodes& OsErrors() {
  static constexpr OsErrorCodes kCodes{ENOENT, EEXIST,      ENOSPC, ENOMEM, EWOULDBLOCK,
                                       ENOLCK, EACCES,      EBADF,  EINVAL};
  return kCodes;
}

// The text may sit in a buffer that a later strerror call overwrites.
const char* OsErrorText(int error) { return std::strerror(error); }

}  // namespace raruz::platform

// Many errors share a cause, so the error cannot be recovered from it: ENOSPC, EDQUOT and EFBIG
// all give diskFull.
int CFileException::OsErrorToCause(int osError) {
  switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EILSEQ: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: case ETXTBSY: return sharingViolation;
    case ENOLCK: return lockViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return diskFull;
    case ESPIPE: case EINVAL: return badSeek;
    case EIO: return hardIO;
    default: return genericException;
  }
}
