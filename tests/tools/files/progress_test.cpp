// The progress line: nothing for work done within the first second, then the step and
// its count as they change, and the line cleared at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/progress.h"

namespace {

using namespace std::chrono_literals;

// What the progress line writes, read from a pipe as a terminal would take it.
class Terminal {
 public:
  Terminal() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    out_ = ::fdopen(fds[1], "w");
    reader_ = std::thread([this, fd = fds[0]] {
      char block[256];
      for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
        const std::lock_guard lock(mutex_);
        text_.append(block, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }
  ~Terminal() { Close(); }
  std::FILE* out() const { return out_; }
  // Everything written, once the writer is closed.
  std::string Close() {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    if (reader_.joinable()) reader_.join();
    return text_;
  }
  // Whether `want` has been written within a few seconds.
  bool Shows(const std::string& want) {
    for (int k = 0; k < 500; ++k) {
      {
        const std::lock_guard lock(mutex_);
        if (text_.find(want) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::FILE* out_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

TEST(Progress, WorkDoneWithinTheDelayShowsNothing) {
  Terminal terminal;
  {
    const tpltool::Progress progress("reading a.pak", terminal.out(), 1h);
    progress.Step("writing the frames", 3, 128);
    progress.Count(128);
  }
  EXPECT_EQ(terminal.Close(), "");
}

TEST(Progress, ShowsTheStepAndItsCountThenClearsTheLine) {
  Terminal terminal;
  {
    const tpltool::Progress progress("reading a.pak", terminal.out(), 0ms);
    EXPECT_TRUE(terminal.Shows("\rtpltool: reading a.pak...\x1b[K"));
    progress.Step("drawing the frames of a.gif", 0, 128);
    EXPECT_TRUE(terminal.Shows("\rtpltool: drawing the frames of a.gif (0 of 128)...\x1b[K"));
    // Counted from several threads, as pictures are encoded side by side: the line
    // comes to show the last count.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&progress, t] {
        for (std::size_t k = 0; k < 25; ++k) progress.Count(std::size_t(t) * 25 + k);
      });
    for (std::thread& w : workers) w.join();
    progress.Count(128);
    EXPECT_TRUE(terminal.Shows("(128 of 128)...\x1b[K"));
    progress.Step("writing a.gif");
    EXPECT_TRUE(terminal.Shows("\rtpltool: writing a.gif...\x1b[K"));
  }
  const std::string text = terminal.Close();
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K") << "the line is cleared at the end";
  EXPECT_EQ(text.find("\n"), std::string::npos) << "the line is repainted in place";
}

TEST(Progress, DoneClearsOnceAndLaterStepsShowNothing) {
  Terminal terminal;
  auto progress = std::make_unique<tpltool::Progress>("reading a.pak", terminal.out(), 0ms);
  EXPECT_TRUE(terminal.Shows("reading a.pak..."));
  progress->Done();
  progress->Step("writing", 1, 2);
  progress->Done();
  std::this_thread::sleep_for(200ms);  // a repaint would come within 100 ms
  progress.reset();
  EXPECT_EQ(terminal.Close(), "\rtpltool: reading a.pak...\x1b[K\r\x1b[K");
}

}  // namespace
