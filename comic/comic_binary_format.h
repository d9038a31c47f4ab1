// The comic binary format ("cf4" block): its byte-exact headers and payloads, and the
// conversions between the file forms and the stored record. Internal to the library.
//
// A block is an 8-byte file header, then `count` chunks, each a 16-byte chunk header
// followed by `size` payload bytes. All numbers are little-endian, as the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "comic/comic_records.h"
#include "image/record/kv_image.h"

class CFile;

namespace raruz::comic::binary {

using Bytes = std::span<const std::byte>;

// A chunk or file tag: three letters and a NUL.
struct Tag {
  char text[4];
  friend bool operator==(const Tag& a, const Tag& b) {
    return std::memcmp(a.text, b.text, sizeof a.text) == 0;
  }
};

inline constexpr Tag kFileTag{{'c', 'f', '4', '\0'}};
inline constexpr Tag kTmpTag{{'t', 'm', 'p', '\0'}};
inline constexpr Tag kTrkTag{{'t', 'r', 'k', '\0'}};
inline constexpr Tag kSifTag{{'s', 'i', 'f', '\0'}};
inline constexpr Tag kExtTag{{'e', 'x', 't', '\0'}};
inline constexpr Tag kImgTag{{'i', 'm', 'g', '\0'}};
inline constexpr Tag kTxtTag{{'t', 'x', 't', '\0'}};
inline constexpr Tag kTifTag{{'t', 'i', 'f', '\0'}};
inline constexpr Tag kTiuTag{{'t', 'i', 'u', '\0'}};
inline constexpr Tag kOriTag{{'o', 'r', 'i', '\0'}};
inline constexpr Tag kFilTag{{'f', 'i', 'l', '\0'}};

#pragma pack(push, 1)

struct FileHeader {
  Tag tag;  // "cf4"
  std::int32_t count;  // chunks that follow
};

struct ChunkHeader {
  Tag tag;
  std::int32_t value;  // the track index of a "trk" chunk, else 0
  std::uint32_t size;  // payload bytes
  std::uint32_t reserved;
};

// "tmp": the template head. Bytes 16..19, 24..27 and 28..31 are 4-byte windows of the
// record starting at HeadParam2, HeadParam3 and HeadParam4; readers take only the
// first two bytes of each.
struct TmpPayload {
  char Name[12];
  std::uint32_t TemplateID;
  std::uint8_t fromHeadParam2[4];
  std::int32_t frames;
  std::uint8_t fromHeadParam3[4];
  std::uint8_t fromHeadParam4[4];
};

// One key of a "trk" chunk: times in whole frames, the reserved words dropped.
struct FileKey {
  std::uint8_t frame;
  std::uint8_t Attr[8];
  std::uint8_t zero1;
  std::uint16_t SizeX;
  std::uint16_t SizeY;
  std::int16_t PosX;
  std::int16_t PosY;
  std::uint8_t zero2[2];
};

// "img" and "ori": this header, then width x height x bytes-per-pixel pixel bytes.
struct ImageHeader {
  std::int32_t width;
  std::int32_t height;
  std::uint32_t format;
};

// "txt": the text style's layout values and its colour as text.
struct TxtPayload {
  std::int16_t TextParams[6];
  std::int16_t TextParam8;
  std::int16_t TextParam9;
  char colorText[48];  // "RGB(r, g, b)", NUL-padded
};

// "tif": the narrow text style. Its fields span 1070 bytes, but the chunk holds only
// the first 1066: the last 4 bytes of Text never reach the block.
struct TifFields {
  char FontName[32];
  std::uint8_t Color[4];
  std::int16_t TextParam8Lead;  // TextParam8 once more, ahead of the pair readers take
  std::int16_t TextParam7;
  std::int16_t TextParam8;
  std::int32_t styleFlags;  // bit 0 StyleFlag1, bit 1 StyleFlag2, bit 2 StyleFlag3
  char Text[1024];
};

// "tiu": the wide text style.
struct TiuPayload {
  char16_t FontName[32];
  std::uint8_t Color[4];
  std::int16_t TextParam8Lead;
  std::int16_t TextParam7;
  std::int16_t TextParam8;
  std::int32_t styleFlags;
  char16_t Text[1024];
};

#pragma pack(pop)

static_assert(sizeof(Tag) == 4);
static_assert(sizeof(FileHeader) == 8);
static_assert(offsetof(FileHeader, count) == 4);
static_assert(sizeof(ChunkHeader) == 16);
static_assert(offsetof(ChunkHeader, value) == 4);
static_assert(offsetof(ChunkHeader, size) == 8);
static_assert(offsetof(ChunkHeader, reserved) == 12);
static_assert(sizeof(TmpPayload) == 32);
static_assert(offsetof(TmpPayload, TemplateID) == 12);
static_assert(offsetof(TmpPayload, fromHeadParam2) == 16);
static_assert(offsetof(TmpPayload, frames) == 20);
static_assert(offsetof(TmpPayload, fromHeadParam3) == 24);
static_assert(offsetof(TmpPayload, fromHeadParam4) == 28);
static_assert(sizeof(FileKey) == 20);
static_assert(offsetof(FileKey, Attr) == 1);
static_assert(offsetof(FileKey, zero1) == 9);
static_assert(offsetof(FileKey, SizeX) == 10);
static_assert(offsetof(FileKey, SizeY) == 12);
static_assert(offsetof(FileKey, PosX) == 14);
static_assert(offsetof(FileKey, PosY) == 16);
static_assert(offsetof(FileKey, zero2) == 18);
static_assert(sizeof(ImageHeader) == 12);
static_assert(offsetof(ImageHeader, height) == 4);
static_assert(offsetof(ImageHeader, format) == 8);
static_assert(sizeof(TxtPayload) == 64);
static_assert(offsetof(TxtPayload, TextParam8) == 12);
static_assert(offsetof(TxtPayload, TextParam9) == 14);
static_assert(offsetof(TxtPayload, colorText) == 16);
static_assert(sizeof(TifFields) == 1070);
static_assert(offsetof(TifFields, Color) == 32);
static_assert(offsetof(TifFields, TextParam8Lead) == 36);
static_assert(offsetof(TifFields, TextParam7) == 38);
static_assert(offsetof(TifFields, TextParam8) == 40);
static_assert(offsetof(TifFields, styleFlags) == 42);
static_assert(offsetof(TifFields, Text) == 46);
static_assert(sizeof(TiuPayload) == 2126);
static_assert(offsetof(TiuPayload, Color) == 64);
static_assert(offsetof(TiuPayload, TextParam8Lead) == 68);
static_assert(offsetof(TiuPayload, TextParam7) == 70);
static_assert(offsetof(TiuPayload, TextParam8) == 72);
static_assert(offsetof(TiuPayload, styleFlags) == 74);
static_assert(offsetof(TiuPayload, Text) == 78);

// Payload sizes as they stand in a block.
inline constexpr std::uint32_t kTmpSize = sizeof(TmpPayload);
inline constexpr std::uint32_t kSifSize = sizeof(StampInfo);
inline constexpr std::uint32_t kExtSize = sizeof(_JXDOMemComicExtInfo);
inline constexpr std::uint32_t kTxtSize = sizeof(TxtPayload);
inline constexpr std::uint32_t kTifSize = 1066;
inline constexpr std::uint32_t kTiuSize = sizeof(TiuPayload);
inline constexpr std::uint32_t kImageHeaderSize = sizeof(ImageHeader);
// Narrow text bytes of "tif" that reach the block.
inline constexpr std::size_t kTifTextBytes = kTifSize - offsetof(TifFields, Text);
static_assert(kTifTextBytes == 1020);

// Plain-struct reads and writes at any alignment.
template <class T>
T Load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
template <class T>
void Store(std::byte* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
}

// Writes onto `file` the very block SaveToBinary lays out for these arguments (which
// it has accepted), the images' rows straight from their pixel memory. False when an
// image cannot be reached, before anything is written; the file's own failures are
// its CFileException.
bool WriteBlock(CFile& file, const _JXDOMemComicTemplateExTbU& rec, const _KVImage& stamp,
                const _KVImage* original);

// The file forms, both ways (comic_binary_forms.cpp).
TmpPayload TmpFromRecord(const _JXDOMemComicTemplateExTbU& rec);
void TmpToRecord(const TmpPayload& tmp, _JXDOMemComicTemplateExTbU& rec);
FileKey KeyToFile(const ComicKey& key);
ComicKey KeyFromFile(const FileKey& key);
TxtPayload TxtFromStyle(const _JXDOMemComicTextInfoU& style);
TifFields TifFromStyle(const _JXDOMemComicTextInfoU& style);
TiuPayload TiuFromStyle(const _JXDOMemComicTextInfoU& style);
// A "txt" chunk's colour text, NUL past its end, for String2Color(style, text, last).
struct ColorText {
  char text[51];
  int last;
};
// Readers of the text forms take only the bytes the chunk holds (at least its size).
ColorText TxtToStyle(Bytes payload, _JXDOMemComicTextInfoU& style);
void TifToStyle(Bytes payload, _JXDOMemComicTextInfoU& style);
void TiuToStyle(const TiuPayload& tiu, _JXDOMemComicTextInfoU& style);

}  // namespace raruz::comic::binary
