// A reader-writer lock: many holders of the shared side or one of the exclusive side. An
// SRWLOCK on Windows (the threads library's own reader-writer lock there is not used), a
// std::shared_mutex on POSIX. It satisfies SharedLockable, so std::shared_lock and
// std::unique_lock hold it. Not recursive on either side.
#pragma once

#include <cstddef>

namespace raruz::platform {

class CKVSharedLock {
 public:
  CKVSharedLock() noexcept;
  ~CKVSharedLock();
  CKVSharedLock(const CKVSharedLock&) = delete;
  CKVSharedLock& operator=(const CKVSharedLock&) = delete;

  void lock() noexcept;
  void unlock() noexcept;
  void lock_shared() noexcept;
  void unlock_shared() noexcept;

  // Room for the native lock object, which each backend checks at compile time.
  static constexpr std::size_t kStorageBytes = 64;

 private:
  alignas(16) unsigned char storage_[kStorageBytes];
};

}  // namespace raruz::platform
