// The progress line: a thread that waits out the first second, then repaints the line
// when it changes, at most ten times a second, so a step of many costs the work nothing.
#include "files/progress.h"

#include "files/os_files.h"

namespace tpltool {
namespace {

// Paints from a thread of its own, which sleeps on a condition variable while callers change the
// step and counts. One mutex guards that state and the painting, and each change raises a
// generation number that tells the thread its line is stale. With a null stream no thread starts,
// and the calls only update fields.
constexpr std::chrono::milliseconds kRepaint{100};

}  // namespace

Progress::Progress(const std::string& step)
    : out_(os::StderrIsTerminal() ? stderr : nullptr), delay_(std::chrono::seconds(1)), step_(step) {
  Start();
}

Progress::Progress(const std::string& step, std::FILE* out, std::chrono::milliseconds delay)
    : out_(out), delay_(delay), step_(step) {
  Start();
}

void Progress::Start() {
  if (out_ != nullptr) thread_ = std::thread(&Progress::Run, this);
}

// Done must come before the join: without it the thread would wait on for changes and the join
// would not return.
Progress::~Progress() {
  Done();
  if (thread_.joinable()) thread_.join();
}

void Progress::Step(const std::string& step) const { Step(step, 0, 0); }

void Progress::Step(const std::string& step, std::size_t done, std::size_t total) const {
  std::lock_guard lock(mutex_);
  step_ = step;
  done_count_ = done;
  total_ = total;
  ++generation_;
  changed_.notify_all();
}

void Progress::Count(std::size_t done) const {
  std::lock_guard lock(mutex_);
  done_count_ = done;
  ++generation_;
  changed_.notify_all();
}

void Progress::Done() const {
  std::lock_guard lock(mutex_);
  if (done_) return;
  done_ = true;
  // Work that finished within the delay painted nothing, so there is nothing to erase.
  if (shown_) {
    std::fprintf(out_, "\r\x1b[K");
    std::fflush(out_);
  }
  changed_.notify_all();
}

void Progress::Paint() const {
  std::string line = "\rtpltool: " + step_;
  if (total_ != 0) line += " (" + std::to_string(done_count_) + " of " + std::to_string(total_) + ")";
  line += "...\x1b[K";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void Progress::Run() {
  std::unique_lock lock(mutex_);
  if (changed_.wait_for(lock, delay_, [&] { return done_; })) return;
  while (!done_) {
    const unsigned painted = generation_;
    Paint();
    shown_ = true;
    // Sleeps out the full interval whatever changes, waking early only for Done; changes made
    // meanwhile share the next repaint.
    if (changed_.wait_for(lock, kRepaint, [&] { return done_; })) break;
    changed_.wait(lock, [&] { return done_ || generation_ != painted; });
  }
}

}  // namespace tpltool
