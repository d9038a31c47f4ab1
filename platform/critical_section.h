// A recursive lock for one owner object: a CRITICAL_SECTION on Windows, a
// std::recursive_mutex on POSIX. It satisfies BasicLockable, so std::lock_guard and
// std::unique_lock hold it; Enter and Leave are the same calls by their Win32 names.
#pragma once

#include <cstddef>

namespace raruz::platform {

class CKVCriticalSection {
 public:
  CKVCriticalSection() noexcept;
  ~CKVCriticalSection();
  CKVCriticalSection(const CKVCriticalSection&) = delete;
  CKVCriticalSection& operator=(const CKVCriticalSection&) = delete;

  void Enter() noexcept;
  void Leave() noexcept;
  void lock() noexcept { Enter(); }
  void unlock() noexcept { Leave(); }

  // Room for the native lock object, which each backend checks at compile time.
  static constexpr std::size_t kStorageBytes = 64;

 private:
  alignas(16) unsigned char storage_[kStorageBytes];
};

}  // namespace raruz::platform
