// The errors of a refused open on Windows: CreateFileW refuses a folder (no backup
// semantics are asked) with ERROR_ACCESS_DENIED.
#include <windows.h>

#include "platform/last_file_error_fixture.h"

namespace raruz::test {

int MissingFileError() { return ERROR_FILE_NOT_FOUND; }
int FolderAsFileError() { return ERROR_ACCESS_DENIED; }

}  // namespace raruz::test
