// A progress line on stderr for work that takes a while: shown only when stderr is a
// terminal, once the work has run for about a second, then kept current (a step and,
// for a step of many, its count) and cleared when done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tpltool {

class Progress {
 public:
  // On stderr, when it is a terminal.
  explicit Progress(const std::string& step);
  // On `out`, taken for a terminal, once `delay` has passed (what the tests watch).
  Progress(const std::string& step, std::FILE* out, std::chrono::milliseconds delay);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The next step.
  void Step(const std::string& step) const;
  // The next step, one of many: shown as "step (done of total)".
  void Step(const std::string& step, std::size_t done, std::size_t total) const;
  // How many of the step's many are done; from any thread.
  void Count(std::size_t done) const;
  // Clears the line (also done by the destructor).
  void Done() const;

 private:
  void Start();
  void Run();
  void Paint() const;

  std::FILE* out_;
  std::chrono::milliseconds delay_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::string step_;
  mutable std::size_t done_count_ = 0, total_ = 0;
  mutable unsigned generation_ = 0;
  mutable bool done_ = false;
  mutable bool shown_ = false;
  std::thread thread_;
};

}  // namespace tpltool
