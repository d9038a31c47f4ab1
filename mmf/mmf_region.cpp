// The region base: the backing file and its mapping, which both kinds share, and the
// bodies of the operations that only the derived kinds give a meaning.
#include "mmf/mmf_region.h"

#include <cerrno>

namespace {

// Another process that shares the folder removes it when its own last region goes, which
// can happen between our making the folder and our file in it: make it again then.
int MakeBackingFile(const char* dir, const char* prefix, char* path, std::size_t path_chars) {
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int dir_fd = raruz::platform::OpenPrivateFolder(dir);
    if (dir_fd < 0 && errno != ENOENT) return -1;
    if (dir_fd < 0) continue;
    const int fd = raruz::platform::CreateBackingFile(dir_fd, dir, prefix, path, path_chars);
    const int error = errno;
    raruz::platform::CloseFile(dir_fd);
    if (fd >= 0 || error != ENOENT) return fd;
  }
  return -1;
}

}  // namespace

CKVMMFObj::CKVMMFObj(std::uint8_t share) : m_szFile{}, m_dwSize(0), m_hMap(-1), m_bShare(share) {}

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
  const int fd = MakeBackingFile(dir, prefix, m_szFile, sizeof m_szFile);
  if (fd < 0) return false;
  // The descriptor stays with the region, also when the space cannot be had, so that the
  // file stays locked until the destruction deletes it.
  m_hMap = fd;
  m_dwSize = size;
  return raruz::platform::ReserveFile(fd, size);
}

// The file is deleted before its descriptor closes: until then it carries our lock, so
// no other process's sweep can take it, and no later file of the same name can be hit.
void CKVMMFObj::ReleaseBacking() {
  CKVCriticalSectionSmartLock hold(&m_cs);
  if (m_szFile[0] != '\0') {
    raruz::platform::DeleteFile(m_szFile);
    m_szFile[0] = '\0';
  }
  if (m_hMap >= 0) {
    raruz::platform::CloseFile(m_hMap);
    m_hMap = -1;
  }
  m_dwSize = 0;
}
