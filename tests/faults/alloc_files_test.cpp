// Allocation failure in the template files: every allocation of each save and load
// fails in turn (the thumbnail's decode and fit included). A failed save keeps the
// earlier file and leaves no temporary; a failed load adds nothing and keeps the
// caller's images; nothing leaks.
#include <gtest/gtest.h>

#include "fault_loop.h"
#include "file_ops.h"
#include "scratch.h"

namespace raruz::test {
namespace {

class FileAllocation : public ScratchTest {};

TEST_F(FileAllocation, EveryAllocationOfEachSaveAndLoadFailsInTurn) {
  FileSet files{Folder()};
  files.Make();
  ASSERT_FALSE(HasFatalFailure());
  for (const FaultCase& c : FileCases(files)) {
    const FaultTally tally = RunAllocationLoop(c);
    EXPECT_GT(tally.points, 0u) << c.name;
    std::cout << "[ tally    ] " << c.name << ": " << tally << "\n";
  }
}

}  // namespace
}  // namespace raruz::test
