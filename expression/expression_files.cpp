// The expression store's file operations: choosing the form by the extension, reading a
// file's bytes for the text reader, and saving through the atomic save.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "expression/expression_files.h"
#include "expression/expression_store.h"
#include "image/load/kv_image_load.h"
#include "package/ie_file_module.h"
#include "platform/atomic_save.h"
#include "platform/file_failure.h"
#include "platform/file.h"
#include "platform/file_window.h"

namespace {
using namespace raruz::expression;
using raruz::platform::FileCall;
using raruz::platform::NoteFileFailure;

constexpr std::uint32_t kEntryValue = 5;  // the "thm" and "dat" entries' kind number
constexpr std::uint32_t kReadChunk = 64 * 1024;

enum class FileForm { kOther, kText, kPackage };

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

// Where the extension of the file name (the last part of the path) starts: at its last
// '.', or at the end when it has none.
std::size_t ExtensionAt(const std::wstring& path) {
  return static_cast<std::size_t>(raruz::platform::PathExtension(path.c_str()) - path.c_str());
}

FileForm FormOf(const wchar_t* path) {
  const std::wstring p(path);
  std::wstring ext = p.substr(ExtensionAt(p));
  std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
  if (ext == L".tpl") return FileForm::kText;
  if (ext == L".pak") return FileForm::kPackage;
  return FileForm::kOther;
}

// The package's bytes, read where the walk asks for them through a read window: a walk
// over many small entries costs one system call per window, not two per entry.
class FilePackageBytes final : public PackageBytes {
 public:
  explicit FilePackageBytes(CFile& file) : window_(file) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> dst) override {
    return window_.ReadAt(offset, dst.data(), dst.size());
  }

 private:
  raruz::platform::CFileReadWindow window_;
};

// Everything from the current position to the end of the file, when that is at most the
// largest template text; false for a longer one. The file's length is checked first,
// and the read stops one byte past the limit, so a file that grows meanwhile is bounded
// too.
bool ReadTextToEnd(CFile& file, std::vector<std::byte>& bytes) {
  const std::uint64_t length = file.GetLength();
  const std::uint64_t at = file.GetPosition();
  const auto tooLong = [] {
    NoteFileFailure(CFileException::invalidFile);
    return false;
  };
  if (at < length && length - at > kMaxTemplateTextBytes) return tooLong();
  bytes.clear();
  for (;;) {
    const std::size_t had = bytes.size();
    if (had > kMaxTemplateTextBytes) return tooLong();
    bytes.resize(had + kReadChunk);
    const std::uint32_t n = file.Read(bytes.data() + had, kReadChunk);
    bytes.resize(had + n);
    if (n == 0) return bytes.size() <= kMaxTemplateTextBytes || tooLong();
  }
}

// The text a file holds and the size its reader's buffer gets; false when the file
// cannot be read, is no template file, or holds more than a template text can be.
bool ReadTemplateBytes(const wchar_t* path, FileForm form, std::vector<std::byte>& text,
                       std::uint32_t& size) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  try {
    if (form == FileForm::kText) {
      if (!ReadTextToEnd(file, text)) return false;
      size = static_cast<std::uint32_t>(text.size());
      return true;
    }
    FilePackageBytes bytes(file);
    PackageText where;
    switch (FindPackageText(bytes, where)) {
      case PackageWalk::kText: break;
      case PackageWalk::kNotPackage: NoteFileFailure(CFileException::invalidFile); return false;
      case PackageWalk::kShortHeader:
      case PackageWalk::kShortEntry: NoteFileFailure(CFileException::endOfFile); return false;
    }
    size = where.size;
    if (size == 0) return true;  // an empty text: nothing to read
    file.Seek(static_cast<std::int64_t>(where.offset), CFile::begin);
    return ReadTextToEnd(file, text);
  } catch (const CFileException&) {
    return false;  // a read error is a file that cannot be read, not a shorter text
  }
}

// `path` with its extension replaced by ".tpl" (added when it has none).
std::wstring TextPathFor(const wchar_t* path) {
  std::wstring p(path);
  p.resize(ExtensionAt(p));
  return p + L".tpl";
}

// Releases a decoded thumbnail on every way out of the save.
class ThumbnailImage {
 public:
  ThumbnailImage() { std::memset(&image_, 0, sizeof image_); }
  ~ThumbnailImage() { KVImageFree(&image_); }
  ThumbnailImage(const ThumbnailImage&) = delete;
  ThumbnailImage& operator=(const ThumbnailImage&) = delete;
  _KVImage* get() { return &image_; }

 private:
  _KVImage image_;
};

int SavePackage(const wchar_t* path, const _KVImage* thumbnail, const std::string& text) {
  raruz::platform::CAtomicSave save(path);
  CJXIEFileModule package;
  if (package.CreatePackage(save, "pak") != 1) return -1;
  if (package.WriteImageEntry("thm", thumbnail, kEntryValue) != 1 ||
      package.WriteEntry("dat", static_cast<std::uint32_t>(text.size() + 1), text.c_str(),
                         kEntryValue) != 1) {
    return -1;  // the temporary goes with `save`; the earlier file stays
  }
  return save.Commit(package) ? 0 : -1;
}

// A failure here is no result: the file layer's exception reaches the caller.
void SaveText(const wchar_t* path, const std::string& text) {
  const std::wstring target = TextPathFor(path);
  raruz::platform::CAtomicSave save(target.c_str());
  CFile file;
  CFileException error;
  if (!save.Create(file, &error)) throw error;
  file.Write(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
  if (!save.Commit(file, &error)) throw error;
}
}  // namespace

int CJXDOMemExpression::LoadTemplateFromFile(const wchar_t* path,
                                             _JXDOMemExpressionTemplateEx* rec) {
  FileCall call(path);
  if (path == nullptr || rec == nullptr) {
    return call.Done(-1, true, CFileException::genericException);
  }
  const FileForm form = FormOf(path);
  if (form == FileForm::kOther) return call.Done(-1, true, CFileException::badPath);
  std::vector<std::byte> text;
  std::uint32_t size = 0;
  if (!ReadTemplateBytes(path, form, text, size)) return call.Done(-1, true);
  ReadTemplateText(text, size, *rec);
  CheckHaveBone(&rec->Data);
  return call.Done(0, false);
}

// A failure that is no file's (arguments, memory) is genericException; the thumbnail's
// and the target's causes come from the image loader and the file layer.
int CJXDOMemExpression::SaveTemplateToFile(const wchar_t* path, const wchar_t* thumbnail,
                                           _JXDOMemExpressionTemplateEx* rec) {
  FileCall call(path);
  if (path == nullptr || rec == nullptr) return call.Done(-1, true, CFileException::genericException);
  ThumbnailImage image;
  if (thumbnail != nullptr && KVImageLoadFromFile(image.get(), nullptr, thumbnail) < 0)
    return call.Done(-1, true);
  const std::string text = BuildTemplateText(*rec);
  if (thumbnail != nullptr) {
    const int saved = SavePackage(path, image.get(), text);
    return call.Done(saved, saved != 0, CFileException::genericException);
  }
  SaveText(path, text);
  return call.Done(0, false);
}

int CJXDOMemExpression::AddFromFile(const wchar_t* path) {
  FileCall call(path);
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  if (LoadTemplateFromFile(path, &rec) != 0) return call.Done(-1, true);
  const bool added = AddTemplateEx(&rec) == 0;
  return call.Done(added ? 0 : -1, !added, CFileException::genericException);
}

unsigned long CJXDOMemExpression::GetGUID(const wchar_t* path) {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  if (LoadTemplateFromFile(path, &rec) != 0) return 0;
  return rec.GUID;
}
