// How every file the tool writes reaches its name: the bytes go to a fresh temporary
// beside the target, which is renamed over it only once complete and on the disk. A
// failure leaves the earlier file (or no file) and no temporary; a target that is a
// folder, a device or a pipe is refused, never written into or removed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "files/interrupt_cleanup.h"

namespace tpltool {

// A target named by the user may be a link to the file it means; the fixed names a
// command writes in a folder (dump's, extract's) are never followed out of it.
enum class Links { kFollow, kRefuse };

// Throws a file error naming `path` when it exists (after its links) and is not a
// regular file, or is a file the command reads (an output never replaces an input).
// For the writers the tool does not own (the stores' package writers), and to check
// every target before the first is written.
void CheckOutputTarget(const std::string& path, Links links = Links::kFollow);

class AtomicOutput {
 public:
  // Checks the target and creates the temporary; a file error when either fails.
  explicit AtomicOutput(const std::string& target, Links links = Links::kFollow);
  // Removes the temporary unless it was committed.
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // The temporary, open for writing at offset 0.
  std::FILE* stream() { return stream_; }
  // Flushes, syncs and closes the temporary: every byte is on the disk. A file error
  // (with the temporary removed) when any step fails.
  void Finish();
  // Finishes (when not yet done) and renames the temporary over the target.
  void Commit();
  // Removes the temporary now; a later Commit is an error.
  void Discard();
  const std::string& target() const { return target_; }

 private:
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string target_;  // as the user named it, for messages
  std::string final_;   // the file its links lead to, which the rename replaces
  std::string temp_;
  std::FILE* stream_ = nullptr;
  bool finished_ = false;
  InterruptCleanup cleanup_;  // the temporary goes when an interruption ends the tool
};

// Puts `file`, complete, in place of `target` as an AtomicOutput would (links
// followed, the replaced file's permission bits, on the disk before the rename), by
// renaming it: it must lie on the target's file system, as a scratch folder beside the
// target does. Where the rename fails (the target a link to another file system) its
// bytes are copied through an AtomicOutput.
void PutFileInPlace(const std::string& file, const std::string& target, Links links = Links::kFollow);

// Writes `data` as the whole of `path` through an AtomicOutput.
void WriteFileAtomically(const std::string& path, std::string_view data, Links links = Links::kFollow);

}  // namespace tpltool
