// What the tool removes when SIGINT, SIGTERM or SIGHUP ends it: the temporaries of its
// atomic saves and its scratch folders, each registered while it exists. The handler
// then ends the tool with the signal's own status. On Windows a console control handler
// does the same for Ctrl-C, Ctrl-Break and a closed console. The library installs no handler (a
// host owns its signals); only the tool's main installs these.
#pragma once

#include <cstdint>
#include <string>

namespace tpltool {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, unless the signal is ignored
// (as `nohup` leaves SIGHUP): an ignored signal stays ignored.
void InstallInterruptCleanup();

// The signals the handler removes things for are held off while one is made and
// registered, so an interruption never falls between the two.
class HoldInterrupts {
 public:
  HoldInterrupts();
  ~HoldInterrupts();
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;

 private:
  // What the backend restores: the signal mask before, on POSIX.
  alignas(std::uint64_t) unsigned char saved_[256];
};

// One thing to remove on an interruption: a file (unlinked), a scratch folder (emptied
// and removed), or an output folder the command made (removed only when empty, after
// everything else: outputs already put in place in it stay). Unregistered when the object ends or Clear is called; the owner removes the
// thing itself in the normal course.
class InterruptCleanup {
 public:
  enum class Kind { kFile, kFolder, kMadeFolder };
  InterruptCleanup() = default;
  ~InterruptCleanup() { Clear(); }
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // Registers `path` (replacing what this object held). A path too long for the table,
  // or a full table, is not registered: the thing is then only removed normally.
  void Set(Kind kind, const std::string& path);
  void Clear();

 private:
  int slot_ = -1;
};

}  // namespace tpltool
