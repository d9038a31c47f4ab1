// Shared helpers of the memory-mapped memory tests: a region folder in a fresh temporary
// path, a probe for whether an address is still mapped, and swapped system calls that make a
// mapping or a disk reservation fail.
#pragma once

#include <cstdint>
#include <string>

#include "mmf/mmf_region.h"
#include "mmf/scratch_dir.h"
#include "platform/mapped_files.h"
#include "support/memory.h"

namespace raruz::test {

// Replaces the mapping, reservation or lock call for its lifetime. A lock fails with
// `lock_error` (a file system without locks: no_locks; a lock held elsewhere: lock_held)
// and counts its calls.
class FailingCalls {
 public:
  enum What { kMap, kReserve, kLock };
  explicit FailingCalls(What what, int lock_error = platform::OsErrors().no_locks)
      : saved_(platform::MappedFileSysCalls()) {
    auto& calls = platform::MappedFileSysCalls();
    if (what == kMap) calls.map = [](platform::OsHandle, std::uint64_t, std::size_t) -> void* {
      platform::SetLastOsError(platform::OsErrors().no_memory);
      return nullptr;
    };
    if (what == kReserve) {
      calls.reserve = [](platform::OsHandle, std::uint64_t) { return platform::OsErrors().disk_full; };
    }
    if (what == kLock) {
      LockError() = lock_error;
      LockCalls() = 0;
      calls.lock = [](platform::OsHandle) {
        ++LockCalls();
        return LockError();
      };
    }
  }
  static int& LockCalls() {
    static int calls = 0;
    return calls;
  }
  ~FailingCalls() { platform::MappedFileSysCalls() = saved_; }
  FailingCalls(const FailingCalls&) = delete;
  FailingCalls& operator=(const FailingCalls&) = delete;

 private:
  static int& LockError() {
    static int error = 0;
    return error;
  }
  platform::MappedFileCalls saved_;
};

// Backing files named "KV_" + hexadecimal digits + ".tmp".
inline bool IsBackingName(const std::string& name) {
  if (name.size() <= 7 || name.rfind("KV_", 0) != 0 || name.substr(name.size() - 4) != ".tmp")
    return false;
  return name.find_first_not_of("0123456789ABCDEF", 3) == name.size() - 4;
}

}  // namespace raruz::test
