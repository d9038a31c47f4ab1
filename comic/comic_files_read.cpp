// Reading plain comic template files into the store: ".cft" with its ".sib" stamp
// file, and ".cf4" binary blocks and their GUID. Files are opened, read and closed
// within one call; nothing is added unless the whole file was read.
#include <cstring>

#include "comic/comic_binary_chunks.h"
#include "comic/comic_files.h"
#include "comic/comic_files_source.h"
#include "comic/comic_store.h"
#include "platform/file_failure.h"

namespace files = raruz::comic::files;
using raruz::platform::FileCall;
using raruz::platform::NoteFileFailure;

int CJXDOMemComic::AddFromFile(const wchar_t* cft, const wchar_t* sib) {
  FileCall call(cft);
  if (!files::HasExtension(cft, ".cft")) {
    NoteFileFailure(cft == nullptr ? CFileException::genericException : CFileException::badPath);
    return call.Done(-1, true);
  }
  _JXDOMemComicTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  if (LoadFromJXF(cft, m_nCount, &rec) == 0) return call.Done(-1, true);
  if (sib != nullptr) {
    if (!files::HasExtension(sib, ".sib")) {
      NoteFileFailure(CFileException::badPath, 0, sib);
      return call.Done(-1, true);
    }
    FileCall stamp(sib);  // a refusal without its own cause names the ".sib"
    const int read = LoadFromSIB(sib, m_nCount, &rec);
    if (stamp.Done(read, read == 0) == 0) return call.Done(-1, true);
  } else {
    raruz::comic::binary::ApplyStampDefaults(rec.Stamp);
  }
  rec.Stamp.StampImageID = static_cast<std::int16_t>(m_nCount);
  const int result = SetExTemplate(m_nCount, &rec);
  if (result == 0) ++m_nCount;
  // The file was read: a refusal here is the store's (full, or a count out of range).
  return call.Done(result, result != 0, CFileException::genericException);
}

int CJXDOMemComic::LoadFromJXF(const wchar_t* path, int /*index*/, _JXDOMemComicTemplateEx* rec) {
  CFile file;
  std::uint64_t length = 0;
  if (rec == nullptr || !files::OpenForReading(file, path, length)) return 0;
  files::FileSource src(file, length);
  return files::ParseCft(src, *rec) ? 1 : 0;
}

int CJXDOMemComic::LoadFromSIB(const wchar_t* path, int /*index*/, _JXDOMemComicTemplateEx* rec) {
  CFile file;
  std::uint64_t length = 0;
  if (rec == nullptr || !files::OpenForReading(file, path, length)) return 0;
  files::FileSource src(file, length);
  return files::ParseSib(src, rec->Stamp) ? 1 : 0;
}

// The block's sizes are 32-bit, so a file of 4 GiB or more is no block.
int CJXDOMemComic::LoadFromCF4(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                               _KVImage* stamp, _KVImage* original) {
  CFile file;
  std::uint64_t length = 0;
  if (!files::OpenForReading(file, path, length)) return 0;
  if (length == 0 || length > 0xFFFFFFFFu) {
    NoteFileFailure(length == 0 ? CFileException::endOfFile : CFileException::invalidFile);
    return 0;
  }
  const auto size = static_cast<std::uint32_t>(length);
  files::FileBlockSource block(file, 0, size);
  return raruz::comic::binary::LoadBlock(*this, &CJXDOMemComic::String2Color, block, size, index,
                                         rec, stamp, original);
}

unsigned long CJXDOMemComic::GetGUIDFromCF4(const wchar_t* path) {
  FileCall call(path);
  CFile file;
  std::uint64_t length = 0;
  if (!files::OpenForReading(file, path, length)) return call.Done(0ul, true);
  files::FileSource src(file, length);
  std::uint8_t head[files::kIdentifierBytes];
  const bool read = files::ReadIdentifierBytes(src, head);
  return call.Done(read ? files::GuidFromIdentifierBytes(head) : 0ul, !read);
}
