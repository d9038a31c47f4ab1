// I/O failure under every save and load of the template files: the nth open, read,
// write, fsync, close, rename or disk reservation fails in turn with EIO or ENOSPC,
// writes also short followed by a full disk; every call is also interrupted (EINTR)
// and cut short once, which the file layer must absorb without a trace. A failed save
// keeps the earlier file byte for byte and leaves no temporary; a failed load adds
// nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include "fault_loop.h"
#include "file_ops.h"
#include "io_seam.h"
#include "scratch.h"

namespace raruz::test {
namespace {

struct IoTally {
  std::uint64_t points = 0;     // fault points tried
  std::uint64_t absorbed = 0;   // the clean result came out
  std::uint64_t failed = 0;     // an error result (or the file layer's exception)
};

// One run with `plan` armed. `must_succeed`: the fault is one the layer retries.
bool IoRun(const FaultCase& c, const io::Plan& plan, int clean, bool must_succeed, IoTally* tally) {
  const std::string where = c.name + ": " + io::CallName(plan.call) + " " +
                            std::to_string(plan.nth) +
                            (plan.fault == io::kInterrupt ? " interrupted"
                             : plan.fault == io::kShort   ? (plan.then_full ? " short, then disk full" : " short")
                                                          : " fails, errno " + std::to_string(plan.error));
  const bool had_failure = ::testing::Test::HasFailure();
  auto op = c.make();
  int result = 0;
  bool threw = false;
  io::Arm(plan);
  const bool ran = RunOnce(*op, &result, &threw, where, c.file_exceptions);
  io::Disarm();
  if (!ran) return false;
  EXPECT_TRUE(io::Fired()) << where << ": the operation is not repeatable";
  const bool failed = threw || result != clean;
  if (must_succeed) {
    EXPECT_FALSE(failed) << where << ": a retried fault was reported (result " << result << ")";
  } else if (failed && !threw) {
    EXPECT_TRUE(IsError(c, result)) << where << ": result " << result << " is neither " << clean
                                    << " nor an error result";
  }
  op->Check(result, failed);
  ++tally->points;
  ++(failed ? tally->failed : tally->absorbed);
  return had_failure || !::testing::Test::HasFailure();
}

IoTally RunIoLoop(const FaultCase& c) {
  IoTally tally;
  std::uint64_t seen[io::kCallKinds] = {};
  int clean = 0;
  for (int pass = 0; pass < 2; ++pass) {  // the first may fill caches
    auto op = c.make();
    bool threw = false;
    io::Arm({});
    const bool ran = RunOnce(*op, &clean, &threw, c.name, c.file_exceptions);
    for (int k = 0; k < io::kCallKinds; ++k) seen[k] = io::Seen(static_cast<io::Call>(k));
    io::Disarm();
    EXPECT_TRUE(ran && !threw && !IsError(c, clean)) << c.name << ": the clean run fails";
    op->Check(clean, false);
  }
  for (int k = 0; k < io::kCallKinds; ++k) {
    const auto call = static_cast<io::Call>(k);
    for (std::uint64_t n = 1; n <= seen[k]; ++n) {
      const int error = call == io::kWrite || call == io::kReserve ? ENOSPC : EIO;
      bool ok = IoRun(c, {call, n, io::kErrno, error}, clean, false, &tally);
      if (call == io::kWrite) ok = ok && IoRun(c, {call, n, io::kErrno, EIO}, clean, false, &tally);
      // Interruptions are tried where the call moves or commits data; close is never
      // retried (an interrupted close has released its descriptor).
      if (call == io::kRead || call == io::kWrite || call == io::kFsync || call == io::kRename) {
        ok = ok && IoRun(c, {call, n, io::kInterrupt}, clean, true, &tally);
      }
      if (call == io::kRead || call == io::kWrite) {
        ok = ok && IoRun(c, {call, n, io::kShort}, clean, true, &tally);
      }
      if (call == io::kWrite) {
        ok = ok && IoRun(c, {call, n, io::kShort, 0, true}, clean, false, &tally);
      }
      if (!ok) return tally;  // one finding is enough to report
    }
  }
  return tally;
}

class FileIo : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    files_.folder = Folder();
    files_.Make();
  }
  FileSet files_;
  io::ScopedIoSeam seam_;
};

TEST_F(FileIo, EveryCallOfEachSaveAndLoadFailsInTurn) {
  ASSERT_FALSE(HasFatalFailure());
  for (const FaultCase& c : FileCases(files_)) {
    const IoTally tally = RunIoLoop(c);
    EXPECT_GT(tally.points, 0u) << c.name;
    std::cout << "[ tally    ] " << c.name << ": " << tally.points << " points: " << tally.absorbed
              << " absorbed, " << tally.failed << " failed cleanly\n";
  }
}

}  // namespace
}  // namespace raruz::test

namespace raruz::test {
namespace {

// A memory-mapped image too large to share a region reserves disk for a file of its
// own; a full disk there fails the creation or moves it to the next memory system.
class MappedCreateOp : public FaultOperation {
 public:
  MappedCreateOp() : image_(KV_STORAGE_MMF) {}
  int Run() override { return KVImageCreate(&image_.r, 300, 200, KV_FORMAT_BGRA32, &KVColorZero); }
  void Check(int, bool failed) override {
    const FileBytes state = ImageState(image_.r);  // every byte the record claims is there
    if (!failed) {
      EXPECT_EQ(state.size(), 16u + 300u * 200u * 4u);
    }
  }

 private:
  Image image_;
};

TEST_F(FileIo, EveryDiskReservationOfAMappedImageFailsInTurn) {
  const FaultCase c{"mapped KVImageCreate", [] { return std::make_unique<MappedCreateOp>(); },
                    {KV_E_OUTOFMEMORY}};
  const IoTally tally = RunIoLoop(c);
  EXPECT_GT(tally.points, 0u);
  std::cout << "[ tally    ] " << c.name << ": " << tally.points << " points: " << tally.absorbed
            << " absorbed, " << tally.failed << " failed cleanly\n";
}

}  // namespace
}  // namespace raruz::test
