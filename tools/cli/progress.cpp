// The progress line: a thread that waits a second per step and then names it.
#include "cli/progress.h"

#include <chrono>
#include <cstdio>

#include "files/os_files.h"

namespace tpltool {

// Names a running step on stderr once it has lasted a second. One worker thread shares the step
// text, a generation counter and two flags with its callers under one mutex; Step and Done change
// them and wake it. Without a terminal no worker starts, so nothing is drawn.
Progress::Progress(const std::string& step) : terminal_(os::StderrIsTerminal()), step_(step) {
  if (terminal_) thread_ = std::thread(&Progress::Run, this);
}

Progress::~Progress() {
  // Must come before the join, since the worker leaves its loop only on done_.
  Done();
  if (thread_.joinable()) thread_.join();
}

void Progress::Step(const std::string& step) const {
  std::lock_guard lock(mutex_);
  step_ = step;
  ++generation_;
  if (shown_) std::fprintf(stderr, "\rtpltool: %s...\x1b[K", step_.c_str());
  changed_.notify_all();
}

void Progress::Done() const {
  std::lock_guard lock(mutex_);
  if (done_) return;
  done_ = true;
  if (shown_) std::fprintf(stderr, "\r\x1b[K");
  changed_.notify_all();
}

void Progress::Run() {
  std::unique_lock lock(mutex_);
  while (!done_) {
    const unsigned seen = generation_;
    // True means a new step or the end came within the second, so the loop starts over.
    if (changed_.wait_for(lock, std::chrono::seconds(1), [&] { return done_ || generation_ != seen; }))
      continue;
    if (!shown_) {
      shown_ = true;
      std::fprintf(stderr, "\rtpltool: %s...\x1b[K", step_.c_str());
    }
    changed_.wait(lock, [&] { return done_ || generation_ != seen; });
  }
}

}  // namespace tpltool
