// Reading comic packages, and the operations that take either binary kind of file:
// AddFromFile of a ".cf4" or ".pak", LoadStampFromFile and the identifiers. A package's
// template is its first "dat" entry of value 2; every walk stays inside the file and,
// once that entry is found, inside the entry.
#include "comic/comic_binary_chunks.h"
#include "comic/comic_files.h"
#include "comic/comic_files_source.h"
#include "comic/comic_store.h"
#include "package/ie_file_module.h"
#include "platform/file_failure.h"

namespace files = raruz::comic::files;
using raruz::platform::FileCall;
using raruz::platform::NoteFileFailure;

namespace {

// Comic packages mark their entries with this value.
constexpr std::uint32_t kComicEntryValue = 2;

// Opens a comic package and walks to its template: the first "dat" entry, which must
// carry the value 2. On true the package stands at the payload's first byte and `size`
// holds the length the entry claims, which the file may not hold whole.
// The entry headers are read through a file source, which reads ahead and skips without
// a system call: a package of many small entries is walked at the speed of its bytes.
bool OpenTemplateEntry(CJXIEFileModule& package, const wchar_t* path, std::uint32_t& size) {
  if (path == nullptr || package.OpenPackage(path) == 0) return false;
  std::uint64_t left = 0;
  if (!files::BytesLeft(package, left)) return false;
  if (!files::TagIs(package.GetTag(), "pak")) {
    // A file shorter than its header has no tag to compare.
    NoteFileFailure(package.GetPosition() < sizeof(IEFileHeader) ? CFileException::endOfFile
                                                                 : CFileException::invalidFile);
    return false;
  }
  files::FileSource walk(package, left);
  IEEntryHeader entry;
  // An entry header cut short, or an entry running past the end of the file, leaves no
  // entry behind it.
  while (walk.Read(&entry, sizeof entry)) {
    if (files::TagIs(entry.Tag, "dat")) {
      if (entry.Value != kComicEntryValue) {
        NoteFileFailure(CFileException::invalidFile);  // an expression package, or another kind
        return false;
      }
      size = entry.Size;
      return walk.Settle();
    }
    if (!walk.Skip(entry.Size)) return false;
  }
  return false;
}

// The 16 identifier bytes of the template block in a package.
bool PackageIdentifierBytes(const wchar_t* path, std::uint8_t (&head)[files::kIdentifierBytes]) {
  CJXIEFileModule package;
  std::uint32_t size = 0;
  if (!OpenTemplateEntry(package, path, size)) return false;
  files::FileSource src(package, size);
  return files::ReadIdentifierBytes(src, head);
}

}  // namespace

int CJXDOMemComic::AddFromFile(const wchar_t* path, _KVImage* stamp, _KVImage* original, int add) {
  FileCall call(path);
  const int result = [&]() -> int {
    const bool cf4 = files::HasExtension(path, ".cf4");
    if (!cf4 && !files::HasExtension(path, ".pak")) {
      NoteFileFailure(path == nullptr ? CFileException::genericException : CFileException::badPath);
      return -1;
    }
    // A full store is known before the file is read, so a template that cannot be added
    // never replaces the caller's images. A negative count is reported (-2) only for a
    // file that loads (a file that fails is -1 whatever the count); the file is then read
    // into images of our own, so that a refused add leaves the caller's images alone too.
    if (add != 0 && m_nCount >= 0 && m_nCount >= RecordsInBlock()) {
      NoteFileFailure(CFileException::genericException);
      return -1;
    }
    _JXDOMemComicTemplateExTbU rec;
    if (add != 0 && m_nCount < 0) {
      _KVImage own_stamp{}, own_original{};
      const int loaded = cf4 ? LoadFromCF4(path, m_nCount, &rec, stamp ? &own_stamp : nullptr,
                                           original ? &own_original : nullptr)
                             : LoadFromPAK(path, m_nCount, &rec, stamp ? &own_stamp : nullptr,
                                           original ? &own_original : nullptr);
      KVImageFree(&own_stamp);
      KVImageFree(&own_original);
      return loaded == 0 ? -1 : -2;
    }
    const int loaded = cf4 ? LoadFromCF4(path, m_nCount, &rec, stamp, original)
                           : LoadFromPAK(path, m_nCount, &rec, stamp, original);
    if (loaded == 0) return -1;
    if (add == 0) return 0;
    if (WriteRecord(m_nCount, &rec) != 0) {
      NoteFileFailure(CFileException::genericException);
      return -1;
    }
    ++m_nCount;
    return 0;
  }();
  // A -1 without its own cause is a block the loader refused; -2 is the store's count.
  return call.Done(result, result != 0,
                   result == -1 ? CFileException::invalidFile : CFileException::genericException);
}

int CJXDOMemComic::LoadStampFromFile(const wchar_t* path, _KVImage* stamp) {
  return AddFromFile(path, stamp, nullptr, 0);
}

int CJXDOMemComic::LoadFromPAK(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                               _KVImage* stamp, _KVImage* original) {
  CJXIEFileModule package;
  std::uint32_t size = 0;
  if (!OpenTemplateEntry(package, path, size)) return 0;
  // An entry claiming more than the file holds is no block, whatever its chunks say.
  std::uint64_t left = 0;
  if (!files::BytesLeft(package, left)) return 0;
  if (size > left) {
    NoteFileFailure(CFileException::endOfFile);
    return 0;
  }
  std::uint64_t start = 0;
  try {
    start = package.GetPosition();
  } catch (const CFileException&) {
    return 0;
  }
  files::FileBlockSource block(package, start, size);
  return raruz::comic::binary::LoadBlock(*this, &CJXDOMemComic::String2Color, block, size, index,
                                         rec, stamp, original);
}

// The identifier calls fail with 0, which a readable file may hold as well: the record
// tells the two apart.
unsigned long CJXDOMemComic::GetGUID(const wchar_t* path) {
  FileCall call(path);
  if (files::HasExtension(path, ".cf4")) return GetGUIDFromCF4(path);
  if (files::HasExtension(path, ".pak")) return GetGUIDFromPAK(path);
  NoteFileFailure(path == nullptr ? CFileException::genericException : CFileException::badPath);
  return call.Done(0ul, true);
}

unsigned long CJXDOMemComic::GetCustomGUID(const wchar_t* path) {
  FileCall call(path);
  if (files::HasExtension(path, ".pak")) return GetCustomIDFromPAK(path);
  NoteFileFailure(path == nullptr ? CFileException::genericException : CFileException::badPath);
  return call.Done(0ul, true);
}

unsigned long CJXDOMemComic::GetGUIDFromPAK(const wchar_t* path) {
  FileCall call(path);
  std::uint8_t head[files::kIdentifierBytes];
  const bool read = PackageIdentifierBytes(path, head);
  return call.Done(read ? files::GuidFromIdentifierBytes(head) : 0ul, !read);
}

unsigned long CJXDOMemComic::GetCustomIDFromPAK(const wchar_t* path) {
  FileCall call(path);
  std::uint8_t head[files::kIdentifierBytes];
  const bool read = PackageIdentifierBytes(path, head);
  return call.Done(read ? files::CustomIdFromIdentifierBytes(head) : 0ul, !read);
}
