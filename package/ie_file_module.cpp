// CJXIEFileModule: package framing over CFile. Every CFile exception but those of Close
// becomes a 0 result here.
#include "package/ie_file_module.h"

#include <cstring>

namespace {

constexpr unsigned kWriteFlags = CFile::modeCreate | CFile::modeWrite;
constexpr unsigned kReadFlags = CFile::modeRead | CFile::shareDenyWrite;

// Copies a tag of up to 4 characters and pads it with NULs; reads nothing past the NUL
// of a shorter one.
void CopyTag(char (&dst)[4], const char* tag) {
  std::memset(dst, 0, sizeof dst);
  if (tag) std::memcpy(dst, tag, strnlen(tag, sizeof dst));
}

}  // namespace

CJXIEFileModule::CJXIEFileModule() : m_bOpen(0), m_bWrite(0), m_Header{} {}

CJXIEFileModule::~CJXIEFileModule() {
  try {
    Close();
  } catch (...) {
    // A destructor never throws; Close has closed the file on every path.
  }
}

int CJXIEFileModule::CreatePackage(const wchar_t* path, const char* tag) {
  if (m_bOpen || !CFile::Open(path, kWriteFlags)) return 0;
  return StartPackage(tag);
}

int CJXIEFileModule::CreatePackage(raruz::platform::CAtomicSave& save, const char* tag) {
  if (m_bOpen || !save.Create(*this)) return 0;
  return StartPackage(tag);
}

int CJXIEFileModule::StartPackage(const char* tag) {
  m_Header.Count = 0;
  CopyTag(m_Header.Tag, tag);
  try {
    CFile::Write(&m_Header, sizeof m_Header);
  } catch (const CFileException&) {
    CFile::Abort();
    return 0;
  }
  m_bOpen = 1;
  m_bWrite = 1;
  return 1;
}

int CJXIEFileModule::OpenPackage(const wchar_t* path) {
  if (m_bOpen || !CFile::Open(path, kReadFlags)) return 0;
  m_Header = IEFileHeader{};
  try {
    CFile::Read(&m_Header, sizeof m_Header);
  } catch (const CFileException&) {
    return 0;  // the file closes with the object
  }
  m_bOpen = 1;
  m_bWrite = 0;
  return 1;
}

int CJXIEFileModule::ReadEntryHeader(IEEntryHeader* header) {
  if (!header) return 0;
  IEEntryHeader read{};
  try {
    if (CFile::Read(&read, sizeof read) != sizeof read) return 0;
  } catch (const CFileException&) {
    return 0;
  }
  *header = read;
  return 1;
}

int CJXIEFileModule::BeginEntry(const IEEntryHeader* header, const void* data) {
  try {
    CFile::Write(header, sizeof *header);
    if (header->Size > 0 && data) CFile::Write(data, header->Size);
  } catch (const CFileException&) {
    return 0;
  }
  ++m_Header.Count;
  return 1;
}

int CJXIEFileModule::WriteEntry(const char* tag, std::uint32_t size, const void* data,
                                std::uint32_t value) {
  IEEntryHeader header{};
  CopyTag(header.Tag, tag);
  header.Value = value;
  header.Size = size;
  return BeginEntry(&header, data);
}

int CJXIEFileModule::WriteImageEntry(const char* tag, const _KVImage* image, std::uint32_t value) {
  if (static_cast<std::int32_t>(value) > kIEImageValueMax) return 0;
  if (!image || !KVImageHasPixels(image)) return 1;
  // The payload size is computed wide: a record whose dimensions would wrap the 32-bit
  // size is refused rather than written with a size that disagrees with its bytes.
  if (image->width < 0 || image->height < 0 || image->bytesPerPixel < 0) return 0;
  const std::uint64_t row = std::uint64_t{static_cast<std::uint32_t>(image->width)} *
                            static_cast<std::uint32_t>(image->bytesPerPixel);
  const std::uint64_t pixels = row * static_cast<std::uint32_t>(image->height);
  if (pixels > UINT32_MAX - kIEImageEntryHead) return 0;
  const KVImagePixels access(*image);
  if (!access.data()) return 0;

  IEEntryHeader header{};
  CopyTag(header.Tag, tag);
  header.Value = value;
  header.Size = static_cast<std::uint32_t>(pixels) + kIEImageEntryHead;
  if (!BeginEntry(&header, nullptr)) return 0;
  const std::int32_t head[3] = {image->width, image->height,
                                static_cast<std::int32_t>(image->format)};
  static_assert(sizeof head == kIEImageEntryHead);
  try {
    CFile::Write(head, sizeof head);
    // Rows are stored packed; padded rows are written one at a time.
    const bool packed = image->stride <= 0 || static_cast<std::uint64_t>(image->stride) <= row;
    if (packed || image->height <= 1) {
      CFile::Write(access.data(), static_cast<std::uint32_t>(pixels));
    } else {
      for (std::int32_t y = 0; y < image->height; ++y) {
        CFile::Write(access.row(*image, y), static_cast<std::uint32_t>(row));
      }
    }
  } catch (const CFileException&) {
    return 0;  // the entry is already counted: the package is incomplete
  }
  return 1;
}

void CJXIEFileModule::Close() {
  if (!m_bOpen) return;
  const bool finish = m_bWrite == 1;
  m_bOpen = 0;
  m_bWrite = 0;
  if (finish) {
    try {
      const std::uint64_t end = CFile::GetPosition();
      CFile::Seek(0, CFile::begin);
      CFile::Write(&m_Header, sizeof m_Header);
      CFile::SetLength(end);
    } catch (...) {
      CFile::Abort();
      throw;
    }
  }
  CFile::Close();
}
