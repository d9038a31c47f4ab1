// Operating-system errors in the words the tool's messages use.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "files/os_files.h"
#include "files/tool_error.h"

namespace tpltool {

// Turns an errno value into the cause shown to the user: fixed wording for the common file errors,
// the C library's own text for the rest. ErrnoName gives the symbolic name instead, through the
// platform layer.
std::string ErrnoCause(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "a folder on its path is not a folder";
    case ENOSPC: return "the disk is full";
#ifdef EDQUOT  // not every C library names it
    case EDQUOT: return "the disk quota is used up";
#endif
    case EFBIG: return "the file would exceed the largest size allowed";
    case EROFS: return "the file system is read-only";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "too many symbolic links";
    case EIO: return "an input/output error";
    case EILSEQ: return "the name is not valid UTF-8";
    default: {
      std::string text = std::strerror(error);
      // Lowercased to follow "FILE: " in a message: "Invalid argument" becomes "invalid argument".
      // tolower is undefined for negative values, hence the unsigned char.
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

std::string ErrnoName(int error) {
  return os::ErrnoName(error);
}

}  // namespace tpltool
