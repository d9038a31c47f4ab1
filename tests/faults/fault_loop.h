// The loops of the fault tests. An operation is made afresh for every run (its
// constructor builds the inputs, its destructor frees them and what it handed over),
// run once cleanly to learn its result and how many fault points it passes, then once
// per fault point with that point failing. Every run must end in the clean result or
// in one of the operation's error results (or the allocator's exception, for
// allocation faults), never in a crash, and its Check must hold afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alloc_seam.h"
#include "platform/file.h"

namespace raruz::test {

class FaultOperation {
 public:
  virtual ~FaultOperation() = default;
  // The operation itself, the only part that runs under the fault.
  virtual int Run() = 0;
  // The state afterwards: `failed` is set for an error result or an exception. A
  // failed call must have changed nothing; a successful one must match the clean run.
  virtual void Check(int result, bool failed) = 0;
};

struct FaultCase {
  std::string name;
  std::function<std::unique_ptr<FaultOperation>()> make;
  std::vector<int> errors;  // the results a failed call may give
  bool allocates = true;    // false: the operation must make no allocation at all
  bool file_exceptions = false;  // a failure may reach the caller as a CFileException
};

// How the runs of one loop ended.
struct FaultTally {
  std::uint64_t points = 0;     // fault points tried
  std::uint64_t succeeded = 0;  // the fault was absorbed and the clean result came out
  std::uint64_t failed = 0;     // an error result
  std::uint64_t threw = 0;      // the allocator's exception reached the caller
};

inline std::ostream& operator<<(std::ostream& out, const FaultTally& t) {
  return out << t.points << " points: " << t.succeeded << " succeeded, " << t.failed
             << " error results, " << t.threw << " out-of-memory exceptions";
}

// Runs `op` and sorts its outcome; any exception but std::bad_alloc (and, where the
// operation reports its file errors so, CFileException) is a defect.
inline bool RunOnce(FaultOperation& op, int* result, bool* threw, const std::string& where,
                    bool file_exceptions = false) {
  *threw = false;
  try {
    *result = op.Run();
    return true;
  } catch (const std::bad_alloc&) {
    *threw = true;
    return true;
  } catch (const CFileException& e) {
    if (file_exceptions) {
      *threw = true;
      return true;
    }
    ADD_FAILURE() << where << ": unexpected exception: " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << where << ": unexpected exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << where << ": unexpected exception";
  }
  return false;
}

inline bool IsError(const FaultCase& c, int result) {
  return std::find(c.errors.begin(), c.errors.end(), result) != c.errors.end();
}

// The clean result of `c`, after two clean runs (the first may fill the library's
// caches); `points` gets the number of allocations one run makes.
inline int CleanRun(const FaultCase& c, std::uint64_t* allocations) {
  int result = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const std::int64_t live = alloc::Live();
    {
      auto op = c.make();
      bool threw = false;
      const std::string where = c.name + " (clean run)";
      alloc::ScopedCount count;
      const bool ran = RunOnce(*op, &result, &threw, where, c.file_exceptions);
      *allocations = alloc::Seen();
      alloc::Disarm();
      EXPECT_TRUE(ran && !threw) << c.name;
      EXPECT_FALSE(IsError(c, result)) << c.name << ": the clean run fails with " << result;
      op->Check(result, false);
    }
    if (pass == 1) {
      EXPECT_EQ(alloc::Live(), live) << c.name << ": the clean run leaks";
    }
  }
  return result;
}

// One run with the nth allocation failing; the change in live blocks comes back.
inline std::int64_t FailingRun(const FaultCase& c, std::uint64_t n, int clean, FaultTally* tally) {
  const std::string where = c.name + ", allocation " + std::to_string(n);
  const std::int64_t live = alloc::Live();
  {
    auto op = c.make();
    int result = 0;
    bool threw = false;
    alloc::FailNth(n);
    const bool ran = RunOnce(*op, &result, &threw, where, c.file_exceptions);
    alloc::Disarm();
    if (!ran) return 0;
    EXPECT_TRUE(alloc::Fired()) << where << ": the operation is not repeatable";
    const bool failed = threw || result != clean;
    if (failed && !threw) {
      EXPECT_TRUE(IsError(c, result)) << where << ": result " << result << " is neither "
                                      << clean << " nor an error result";
    }
    op->Check(result, failed);
    if (tally != nullptr) {
      ++tally->points;
      ++(threw ? tally->threw : failed ? tally->failed : tally->succeeded);
    }
  }
  return alloc::Live() - live;
}

// Fails each allocation of the operation in turn. A run that ends with more live blocks
// is run again: a table of the library that grew once (a memory system's first region)
// keeps its blocks, a leak loses them on every run.
inline FaultTally RunAllocationLoop(const FaultCase& c) {
  FaultTally tally;
  std::uint64_t allocations = 0;
  const bool had_failure = ::testing::Test::HasFailure();
  const int clean = CleanRun(c, &allocations);
  for (std::uint64_t n = 1; n <= allocations; ++n) {
    if (FailingRun(c, n, clean, &tally) != 0) {
      EXPECT_EQ(FailingRun(c, n, clean, nullptr), 0)
          << c.name << ", allocation " << n << ": blocks leaked";
    }
    if (!had_failure && ::testing::Test::HasFailure()) break;  // one finding is enough
  }
  return tally;
}

}  // namespace raruz::test
