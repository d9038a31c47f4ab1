// Reading, writing, adding and finding whole comic records in their three forms.
// Every access is one 9616-byte copy of a slot through the virtual copy operations.
#include <cstring>

#include "comic/comic_store.h"
#include "stores/record_block.h"

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// `name` equals the 12-byte field `field` ignoring ASCII case; the field ends at its
// NUL or after 12 bytes.
bool NameMatches(const char* name, const char (&field)[12]) {
  for (std::size_t k = 0; k < sizeof field; ++k) {
    const auto a = static_cast<unsigned char>(name[k]);
    const auto b = static_cast<unsigned char>(field[k]);
    if (FoldAscii(a) != FoldAscii(b)) return false;
    if (a == 0) return true;
  }
  return name[sizeof field] == '\0';
}

}  // namespace

// A count imported from a blob can name slots far past the block; RecordOffset keeps
// their offsets from wrapping around onto the first records.
int CJXDOMemComic::ReadRecord(int i, _JXDOMemComicTemplateExTbU* r) {
  std::uint32_t offset = 0;
  if (!raruz::stores::RecordOffset(i, kRecordSize, offset)) return -1;
  return CopyToMemory(offset, r, kRecordSize);
}

int CJXDOMemComic::WriteRecord(int i, const _JXDOMemComicTemplateExTbU* r) {
  std::uint32_t offset = 0;
  if (!raruz::stores::RecordOffset(i, kRecordSize, offset)) return -1;
  return CopyFromMemory(offset, const_cast<_JXDOMemComicTemplateExTbU*>(r), kRecordSize);
}

int CJXDOMemComic::AddTemplate(_JXDOMemComicTemplate* t) {
  if (t == nullptr) return -2;
  const int result = SetTemplate(m_nCount, t);
  if (result == 0) ++m_nCount;
  return result;
}

int CJXDOMemComic::AddExTemplate(_JXDOMemComicTemplateEx* t) {
  if (t == nullptr) return -2;
  const int result = SetExTemplate(m_nCount, t);
  if (result == 0) ++m_nCount;
  return result;
}

int CJXDOMemComic::AddExTbTemplate(_JXDOMemComicTemplateExTbU* t) {
  if (t == nullptr || m_nCount < 0) return -2;
  const int result = WriteRecord(m_nCount, t);
  if (result == 0) ++m_nCount;
  return result;
}

int CJXDOMemComic::GetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t) {
  if (t == nullptr || !InRange(i)) return -2;
  return ReadRecord(i, t);
}

int CJXDOMemComic::SetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t) {
  if (t == nullptr || !InRange(i)) return -2;
  return WriteRecord(i, t);
}

int CJXDOMemComic::GetExTemplate(int i, _JXDOMemComicTemplateEx* t) {
  if (t == nullptr) return -1;
  if (!InRange(i)) return -2;
  _JXDOMemComicTemplateExTbU record;
  if (ReadRecord(i, &record) != 0) return -1;
  return ProcessExtTbComic(&record, t);
}

int CJXDOMemComic::SetExTemplate(int i, _JXDOMemComicTemplateEx* t) {
  if (t == nullptr) return -1;
  _JXDOMemComicTemplateExTbU record{};
  std::memcpy(&record, t, sizeof *t);  // the text style stays cleared
  if (!InRange(i)) return -2;
  return WriteRecord(i, &record);
}

int CJXDOMemComic::GetTemplate(int i, _JXDOMemComicTemplate* t) {
  if (t == nullptr) return -1;
  _JXDOMemComicTemplateEx ex;
  const int result = GetExTemplate(i, &ex);
  if (result != 0) return result;
  return ProcessExtComic(&ex, t);
}

int CJXDOMemComic::SetTemplate(int i, _JXDOMemComicTemplate* t) {
  if (t == nullptr) return -1;
  _JXDOMemComicTemplateEx ex{};
  std::memcpy(&ex, t, sizeof *t);  // no checksum, no extension
  return SetExTemplate(i, &ex);
}

int CJXDOMemComic::FindTemplate(const char* name, unsigned long id) {
  const auto wanted = static_cast<std::uint32_t>(id);
  if (name == nullptr && wanted == 0) return -2;
  _JXDOMemComicTemplateEx t;
  for (int i = 0; i < m_nCount; ++i) {
    if (GetExTemplate(i, &t) != 0) break;
    if ((name == nullptr || NameMatches(name, t.Name)) && (wanted == 0 || wanted == t.TemplateID))
      return i;
  }
  return -1;
}
