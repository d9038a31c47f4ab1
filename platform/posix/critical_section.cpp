// The recursive lock on POSIX: a std::recursive_mutex built in the lock's own storage.
#include <mutex>
#include <new>

#include "platform/critical_section.h"

namespace raruz::platform {
namespace {

using Native = std::recursive_mutex;
static_assert(sizeof(Native) <= CKVCriticalSection::kStorageBytes);
static_assert(alignof(Native) <= 16);

}  // namespace

CKVCriticalSection::CKVCriticalSection() noexcept { ::new (storage_) Native(); }
CKVCriticalSection::~CKVCriticalSection() { std::launder(reinterpret_cast<Native*>(storage_))->~Native(); }
// A recursive_mutex fails to lock only for a resource shortage the system reports as an
// exception; a lock that cannot be taken cannot be served at all, so it ends the process.
void CKVCriticalSection::Enter() noexcept { std::launder(reinterpret_cast<Native*>(storage_))->lock(); }
void CKVCriticalSection::Leave() noexcept { std::launder(reinterpret_cast<Native*>(storage_))->unlock(); }

}  // namespace raruz::platform
