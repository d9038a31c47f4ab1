// The recursive lock on Windows: a CRITICAL_SECTION built in the lock's own storage.
#include "platform/critical_section.h"

#include "platform/win32/windows_api.h"

namespace raruz::platform {
namespace {

static_assert(sizeof(CRITICAL_SECTION) <= CKVCriticalSection::kStorageBytes);
static_assert(alignof(CRITICAL_SECTION) <= 16);

CRITICAL_SECTION* Native(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

}  // namespace

CKVCriticalSection::CKVCriticalSection() noexcept { ::InitializeCriticalSection(Native(storage_)); }
CKVCriticalSection::~CKVCriticalSection() { ::DeleteCriticalSection(Native(storage_)); }
void CKVCriticalSection::Enter() noexcept { ::EnterCriticalSection(Native(storage_)); }
void CKVCriticalSection::Leave() noexcept { ::LeaveCriticalSection(Native(storage_)); }

}  // namespace raruz::platform
