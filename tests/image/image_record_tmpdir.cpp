// Gives this test program a fresh temporary folder before anything else runs: the memory
// systems read the temporary path when the library's static objects are built, so the
// variable must be set before them, and no test may reach the user's real temporary folder.
#include "support/scratch.h"

RARUZ_TEST_PROCESS_TEMP_FOLDER("image-tmp-")
