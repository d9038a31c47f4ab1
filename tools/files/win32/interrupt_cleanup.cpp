// The interruption handler on Windows: a console control handler for Ctrl-C, Ctrl-Break
// and the console's closing. It runs on a thread of its own, so it takes the table's lock
// (which HoldInterrupts holds while a thing is made and registered), removes what is
// registered, and keeps the lock while the system ends the tool with the status an
// interruption has: nothing is made and registered after the sweep.
#include "files/interrupt_cleanup.h"

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "files/os_files.h"

namespace tpltool {
namespace {

constexpr int kSlots = 64;

struct Slot {
  InterruptCleanup::Kind kind = InterruptCleanup::Kind::kFile;
  bool used = false;
  std::string path;
};

// The lock is recursive: a thing is registered while the thread holds it already.
std::recursive_mutex& TableLock() {
  static std::recursive_mutex lock;
  return lock;
}
Slot g_slots[kSlots];

void RemoveAll() {
  for (const Slot& slot : g_slots) {
    if (!slot.used) continue;
    if (slot.kind == InterruptCleanup::Kind::kFile) {
      os::RemoveFile(slot.path);
    } else if (slot.kind == InterruptCleanup::Kind::kFolder) {
      std::error_code ec;
      std::filesystem::remove_all(os::FsPath(slot.path), ec);
    }
  }
  // Emptied of the temporaries above, a folder the command made goes too.
  for (const Slot& slot : g_slots)
    if (slot.used && slot.kind == InterruptCleanup::Kind::kMadeFolder) os::RemoveEmptyFolder(slot.path);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      TableLock().lock();  // never released: the tool ends while it is held
      RemoveAll();
      return FALSE;  // the next handler, the system's, ends the tool
    default:
      return FALSE;
  }
}

}  // namespace

void InstallInterruptCleanup() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

HoldInterrupts::HoldInterrupts() { TableLock().lock(); }

HoldInterrupts::~HoldInterrupts() { TableLock().unlock(); }

void InterruptCleanup::Set(Kind kind, const std::string& path) {
  const std::lock_guard<std::recursive_mutex> hold(TableLock());
  Clear();
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].used) continue;
    g_slots[i].kind = kind;
    g_slots[i].path = path;
    g_slots[i].used = true;
    slot_ = i;
    return;
  }
}

void InterruptCleanup::Clear() {
  const std::lock_guard<std::recursive_mutex> hold(TableLock());
  if (slot_ < 0) return;
  g_slots[slot_].used = false;
  g_slots[slot_].path.clear();
  slot_ = -1;
}

}  // namespace tpltool
