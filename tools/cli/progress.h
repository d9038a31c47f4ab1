// A progress line on stderr for steps that take a while: shown only when stderr is a
// terminal and a step has run for about a second, and cleared when done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tpltool {

class Progress {
 public:
  explicit Progress(const std::string& step);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The next step; its second starts now.
  void Step(const std::string& step) const;
  // Clears the line (also done by the destructor).
  void Done() const;

 private:
  void Run();

  bool terminal_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::string step_;
  mutable unsigned generation_ = 0;
  mutable bool done_ = false;
  mutable bool shown_ = false;
  std::thread thread_;
};

}  // namespace tpltool
