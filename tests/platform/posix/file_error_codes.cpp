// The errors of a refused open on POSIX.
#include <cerrno>

#include "platform/last_file_error_fixture.h"

namespace raruz::test {

int MissingFileError() { return ENOENT; }
int FolderAsFileError() { return EISDIR; }

}  // namespace raruz::test
