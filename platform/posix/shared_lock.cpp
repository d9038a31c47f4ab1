// The reader-writer lock on POSIX: a std::shared_mutex built in the lock's own storage.
#include <new>
#include <shared_mutex>

#include "platform/shared_lock.h"

namespace raruz::platform {
namespace {

using Native = std::shared_mutex;
static_assert(sizeof(Native) <= CKVSharedLock::kStorageBytes);
static_assert(alignof(Native) <= 16);

Native& Of(unsigned char* storage) { return *std::launder(reinterpret_cast<Native*>(storage)); }

}  // namespace

CKVSharedLock::CKVSharedLock() noexcept { ::new (storage_) Native(); }
CKVSharedLock::~CKVSharedLock() { Of(storage_).~Native(); }
void CKVSharedLock::lock() noexcept { Of(storage_).lock(); }
void CKVSharedLock::unlock() noexcept { Of(storage_).unlock(); }
void CKVSharedLock::lock_shared() noexcept { Of(storage_).lock_shared(); }
void CKVSharedLock::unlock_shared() noexcept { Of(storage_).unlock_shared(); }

}  // namespace raruz::platform
