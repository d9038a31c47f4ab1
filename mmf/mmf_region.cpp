// The region base: the backing file and its mapping, which both kinds share, and the
// bodies of the operations that only the derived kinds give a meaning.
#include "mmf/mmf_region.h"

namespace {

namespace platform = raruz::platform;

// Another process that shares the folder removes it when its own last region goes, which
// can happen between our making the folder and our file in it: make it again then.
platform::OsHandle MakeBackingFile(const char* dir, const char* prefix, char* path,
                                   std::size_t path_chars) {
  constexpr int kTries = 8;
  const int missing = platform::OsErrors().not_found;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const platform::OsHandle folder = platform::OpenPrivateFolder(dir);
    if (folder == platform::kNoHandle && platform::LastOsError() != missing) break;
    if (folder == platform::kNoHandle) continue;
    const platform::OsHandle file = platform::CreateBackingFile(folder, dir, prefix, path, path_chars);
    const int error = platform::LastOsError();
    platform::CloseFile(folder);
    if (file != platform::kNoHandle || error != missing) return file;
  }
  return platform::kNoHandle;
}

}  // namespace

CKVMMFObj::CKVMMFObj(std::uint8_t share)
    : m_szFile{}, m_dwSize(0), m_hMap(platform::kNoHandle), m_hFile(platform::kNoHandle), m_bShare(share) {}

// The derived destructors have unmapped their views already.
CKVMMFObj::~CKVMMFObj() { ReleaseBacking(); }

bool CKVMMFObj::Alloc(std::uint32_t, std::uint32_t* slot) {
  *slot = 0;
  return false;
}

void CKVMMFObj::Free(std::uint32_t, bool* empty) { *empty = true; }

void* CKVMMFObj::Lock(std::uint32_t) { return nullptr; }

void CKVMMFObj::Unlock(std::uint32_t) {}

std::uint32_t CKVMMFObj::GetSize(std::uint32_t) { return 0; }

bool CKVMMFObj::IsFresh(std::uint32_t) { return false; }

bool CKVMMFObj::CreateBacking(const char* dir, const char* prefix, std::uint32_t size) {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (dir == nullptr || prefix == nullptr || dir[0] == '\0' || prefix[0] == '\0') return false;
  const platform::OsHandle file = MakeBackingFile(dir, prefix, m_szFile, sizeof m_szFile);
  if (file == platform::kNoHandle) return false;
  // The file stays with the region, also when the space or the mapping cannot be had, so
  // that it stays locked until the destruction deletes it.
  m_hFile = file;
  m_dwSize = size;
  if (!platform::ReserveFile(file, size)) return false;
  m_hMap = platform::MapFile(file, size);
  return m_hMap != platform::kNoHandle;
}

// The file is deleted before its handle closes: until then it carries our lock, so no
// other process's sweep can take it, and no later file of the same name can be hit.
void CKVMMFObj::ReleaseBacking() {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (m_szFile[0] != '\0') {
    platform::RemoveFile(m_szFile);
    m_szFile[0] = '\0';
  }
  if (m_hMap != platform::kNoHandle) {
    platform::CloseMapping(m_hMap);
    m_hMap = platform::kNoHandle;
  }
  if (m_hFile != platform::kNoHandle) {
    platform::CloseFile(m_hFile);
    m_hFile = platform::kNoHandle;
  }
  m_dwSize = 0;
}
