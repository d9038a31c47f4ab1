// The reader-writer lock on Windows: a slim reader-writer lock, which needs no clean-up.
#include "platform/shared_lock.h"

#include "platform/win32/windows_api.h"

namespace raruz::platform {
namespace {

static_assert(sizeof(SRWLOCK) <= CKVSharedLock::kStorageBytes);
static_assert(alignof(SRWLOCK) <= 16);

SRWLOCK* Of(unsigned char* storage) { return reinterpret_cast<SRWLOCK*>(storage); }

}  // namespace

CKVSharedLock::CKVSharedLock() noexcept { ::InitializeSRWLock(Of(storage_)); }
CKVSharedLock::~CKVSharedLock() = default;
void CKVSharedLock::lock() noexcept { ::AcquireSRWLockExclusive(Of(storage_)); }
void CKVSharedLock::unlock() noexcept { ::ReleaseSRWLockExclusive(Of(storage_)); }
void CKVSharedLock::lock_shared() noexcept { ::AcquireSRWLockShared(Of(storage_)); }
void CKVSharedLock::unlock_shared() noexcept { ::ReleaseSRWLockShared(Of(storage_)); }

}  // namespace raruz::platform
