// A process killed while it saves a package: a child saves over an earlier package and
// is killed with SIGKILL just before, and just after, each of its file-system calls in
// turn, then at random moments while it saves two packages in turn. Afterwards the
// target is always one complete package, the earlier one or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "file_ops.h"
#include "platform/posix/file_syscalls.h"
#include "scratch.h"

namespace raruz::test {
namespace {

// The child's calls: each one counts, and the chosen one kills the process before or
// after it runs.
struct KillPlan {
  int at = 0;  // 0: never
  bool after = false;
  int seen = 0;
};
KillPlan g_kill;

void Boundary(bool after) {
  if (g_kill.at == 0) return;
  if (!after) ++g_kill.seen;
  if (g_kill.seen == g_kill.at && g_kill.after == after) raise(SIGKILL);
}

const platform::FileSyscalls& KillingTable() {
  static const platform::FileSyscalls table = [] {
    platform::FileSyscalls t = platform::RealFileSyscalls();
    t.open = [](const char* p, int f, mode_t m) {
      Boundary(false);
      const int r = platform::RealFileSyscalls().open(p, f, m);
      Boundary(true);
      return r;
    };
    t.write = [](int fd, const void* b, std::size_t n) {
      Boundary(false);
      const ssize_t r = platform::RealFileSyscalls().write(fd, b, n);
      Boundary(true);
      return r;
    };
    t.fsync = [](int fd) {
      Boundary(false);
      const int r = platform::RealFileSyscalls().fsync(fd);
      Boundary(true);
      return r;
    };
    t.close = [](int fd) {
      Boundary(false);
      const int r = platform::RealFileSyscalls().close(fd);
      Boundary(true);
      return r;
    };
    t.rename = [](const char* a, const char* b) {
      Boundary(false);
      const int r = platform::RealFileSyscalls().rename(a, b);
      Boundary(true);
      return r;
    };
    return t;
  }();
  return table;
}

int SaveNew(const FileSet& files, const std::wstring& target, SaveInputs& in) {
  return in.comic_store.SaveToFile(target.c_str(), files.WPath("thumb.bmp").c_str(), 0, &in.comic,
                                   &in.stamp.r, nullptr);
}

int SaveOld(const FileSet& files, const std::wstring& target, SaveInputs& in) {
  auto rec = ComicRecord("4321", 5);
  Image stamp;
  FillImage(stamp.r, 4, 4, KV_FORMAT_BGRA32, 3);
  return in.comic_store.SaveToFile(target.c_str(), files.WPath("thumb.bmp").c_str(), 0, &rec,
                                   &stamp.r, nullptr);
}

// Runs `body` in a child process; true when the child was killed by SIGKILL, false when
// it ended by itself (with status 0, checked).
template <class Body>
bool InChild(Body body, bool kill_at_random = false, std::mt19937* rng = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  EXPECT_GT(pid, 0);
  if (kill_at_random) {
    std::uniform_int_distribution<int> delay(0, 4000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(*rng)));
    kill(pid, SIGKILL);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save failed";
  return false;
}

class CrashDuringSave : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    files_.folder = Folder();
    WriteFileBytes(files_.Path("thumb.bmp"), BmpFile(20, 10));
    // Both packages come from children, so this process never starts the codec library
    // and every fork copies a process without its threads.
    target_ = files_.WPath("target.pak");
    InChild([&] {
      SaveInputs in;
      _exit(SaveNew(files_, target_, in) == 0 && SaveOld(files_, files_.WPath("old.pak"), in) == 0 ? 0 : 1);
    });
    new_ = Read("target.pak");
    old_ = Read("old.pak");
    ASSERT_FALSE(new_.empty());
    ASSERT_FALSE(old_.empty());
    ASSERT_NE(new_, old_);
  }
  bool IsWhole(const FileBytes& now) const { return now == old_ || now == new_; }

  FileSet files_;
  std::wstring target_;
  FileBytes old_;
  FileBytes new_;
};

TEST_F(CrashDuringSave, KilledAtEveryCallBoundary) {
  int kills = 0;
  for (int at = 1;; ++at) {
    bool killed = false;
    for (const bool after : {false, true}) {
      Write("target.pak", old_);
      killed = InChild([&] {
        SaveInputs in;
        const platform::ScopedFileSyscalls seam(KillingTable());
        g_kill = {at, after, 0};
        _exit(SaveNew(files_, target_, in) == 0 ? 0 : 1);
      });
      const FileBytes now = Read("target.pak");
      ASSERT_TRUE(IsWhole(now)) << "killed " << (after ? "after" : "before") << " call " << at
                                << ": the target is neither package (" << now.size() << " bytes)";
      if (!killed) {
        EXPECT_EQ(now, new_) << "a save that finished left the earlier package";
      }
      kills += killed ? 1 : 0;
    }
    if (!killed) break;  // the save ran to its end before the chosen call
    ASSERT_LT(at, 1000) << "the save never ends";
  }
  EXPECT_GT(kills, 4);
  std::cout << "[ tally    ] killed at " << kills << " call boundaries\n";
}

TEST_F(CrashDuringSave, KilledAtRandomMoments) {
  std::mt19937 rng(20240613);
  int kills = 0;
  for (int round = 0; round < 40; ++round) {
    kills += InChild(
                 [&] {
                   SaveInputs in;
                   for (;;) {
                     if (SaveNew(files_, target_, in) != 0 || SaveOld(files_, target_, in) != 0) _exit(1);
                   }
                 },
                 true, &rng)
                 ? 1
                 : 0;
    const FileBytes now = Read("target.pak");
    ASSERT_TRUE(IsWhole(now)) << "round " << round << ": the target is neither package";
  }
  EXPECT_EQ(kills, 40);
  std::cout << "[ tally    ] killed at " << kills << " random moments\n";
}

}  // namespace
}  // namespace raruz::test
