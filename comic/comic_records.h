// Comic template records, byte-exact: the store's 9616-byte record, the forms a host
// reads and writes, and their parts. They travel in the blob, so sizes are format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

// Array lengths of the records. A count stored beside an array may claim more than
// these (a host's own record, stamp information taken from a file); see comic_counts.h.
namespace raruz::comic {
// Fixes the byte layout of a comic template, from a single animation key up to the stored record.
// The played, extended and stored forms are prefixes of one another, so ProcessExtTbComic and
// ProcessExtComic narrow a record with one memcpy of its leading bytes, and SetExTemplate and
// SetTemplate widen it by copying into a cleared larger form. Going to the played form also
// applies the extension to keys, stamp and duration. The assertions below pin the offsets and
// sizes those copies depend on; the array lengths are spelled out again inside the structs, so a
// constant and its struct must change together.
inline constexpr int kTrackCount = 4;
inline constexpr int kKeysPerTrack = 64;
inline constexpr int kSequencesPerStamp = 16;
inline constexpr int kFramesPerSequence = 128;
// Adds up as head 28, tracks 4 * 1284, stamp 2124, checksum and flag 8, extension 168, flag 4 and
// text style 2148.
inline constexpr std::uint32_t kRecordBytes = 9616;  // _JXDOMemComicTemplateExTbU
}  // namespace raruz::comic

#pragma pack(push, 1)

// Packing gives the key an alignment of 1, which the comic set needs: LayTrack places the keys
// directly behind a track entry without rounding up.
struct RARUZ_API ComicKey {
  // An extension plays it as (Time + shift) * Speed / 256, where shift is the summed Duration of
  // the earlier repetitions: Time 100, shift 200 and Speed 512 give 600.
  std::uint16_t Time;     // hundredths of a frame
  std::uint8_t Attr[8];   // carried unchanged, except Attr[1], the opacity 0..255
  std::uint8_t Reserved[2];
  // Scaled by ScaleX, then by ScaleX2, with rounding after each step and a final cap of 1023. Size
  // 100 with factors 384 and 128 becomes 150, then 75.
  std::uint16_t SizeX;
  std::uint16_t SizeY;
  // After OffsetX is added the position is held within -1023..1023, so 1000 moved by 100 ends at
  // 1023.
  std::int16_t PosX;
  std::int16_t PosY;
};

struct RARUZ_API ComicTrack {
  ComicKey Keys[64];
  // Bounds how often ProcessExtComic can repeat the tracks: with 20 keys it fits three repetitions
  // (60 keys), and a fourth would need 80, so the loop stops there even if the sub-image sequence
  // runs longer.
  std::uint16_t KeyCount;  // keys in use from the first
  std::uint8_t Reserved[2];
};

struct RARUZ_API SubImageSequence {
  // Can exceed the array in a played form: 100 frames at SubImageRate 512 give 200, though only
  // 128 are written. Read it through FramesInSequence, as LaySequences does.
  std::uint16_t Length;  // frames in use
  std::uint8_t Reserved[2];
  std::uint8_t Frames[128];  // sub-image index shown in each frame
};

struct RARUZ_API StampInfo {
  std::int16_t StampImageID;
  std::uint16_t SubImageCount;  // at most 16; GridDim1 * GridDim2 when valid
  std::int16_t GridDim1;
  std::int16_t GridDim2;
  // DriveSubImages raises 0 to 1, because it writes the resampled sequence into entry 0.
  std::uint16_t SequenceCount;  // entries of Sequences in use
  std::int16_t StampReserved;
  SubImageSequence Sequences[16];
};

// Factors are fixed point with 256 = 1.0.
struct RARUZ_API _JXDOMemComicExtInfo {
  std::int16_t Speed;
  std::int16_t ScaleX;
  std::int16_t ScaleY;
  std::int16_t OffsetX;
  std::int16_t OffsetY;
  // Multiplies Attr[1] and caps the result at 255: 200 with 384 would be 300 and becomes 255.
  std::uint16_t Opacity;
  // Played frame k takes source frame k * 256 / rate, at most 127. Rate 512 therefore shows each
  // source frame twice and turns a length of 10 into 20.
  std::uint16_t SubImageRate;  // 256 = one step per frame; 0 counts as 1
  std::uint8_t Reserved[6];
  std::int32_t ScaleX2;
  std::int32_t ScaleY2;
  std::int16_t StampImageID;
  // When zero, the stamp is left alone and the tracks are played once. Otherwise the tracks repeat
  // until they cover the resampled sequence or the next repetition would overfill a track.
  std::uint16_t SubImageCount;  // non-zero: the extension also drives the sub-images
  std::int16_t GridDim1;
  std::int16_t GridDim2;
  SubImageSequence Sequence;
};

struct RARUZ_API _JXDOMemComicTextInfoU {
  std::int16_t TextParams[6];
  char16_t FontName[32];
  std::uint8_t Color[4];  // R, G, B, A
  std::int16_t TextParam7;
  std::int16_t TextParam8;
  std::int32_t StyleFlag1;
  std::int32_t StyleFlag2;
  std::int32_t StyleFlag3;
  std::int16_t TextParam9;
  char16_t Text[1024];
  std::uint8_t Reserved[2];
};

// The narrow text style of _JXDOMemComicTemplateExTb; never stored, only converted.
struct RARUZ_API _JXDOMemComicTextInfo {
  std::int16_t TextParams[6];
  char FontName[32];
  std::uint8_t Color[4];
  std::int16_t TextParam7;
  std::int16_t TextParam8;
  std::int32_t StyleFlag1;
  std::int32_t StyleFlag2;
  std::int32_t StyleFlag3;
  std::int16_t TextParam9;
  char Text[1024];
};

// The played form: no extension, no text style.
struct RARUZ_API _JXDOMemComicTemplate {
  std::uint32_t TemplateID;
  // A 12-character name fills the field and has no terminating NUL, so it must not be handled as a
  // C string. FindTemplate compares it ignoring ASCII case.
  char Name[12];  // narrow; its leading decimal digits are the template's GUID in files
  std::uint32_t HeadParam1;
  std::int16_t HeadParam2;
  std::uint16_t Duration;  // hundredths of a frame
  std::int16_t HeadParam3;
  std::int16_t HeadParam4;
  ComicTrack Tracks[4];
  StampInfo Stamp;
};

struct RARUZ_API _JXDOMemComicTemplateEx {
  std::uint32_t TemplateID;
  char Name[12];
  std::uint32_t HeadParam1;
  std::int16_t HeadParam2;
  std::uint16_t Duration;
  std::int16_t HeadParam3;
  std::int16_t HeadParam4;
  ComicTrack Tracks[4];
  StampInfo Stamp;
  std::uint32_t StampCheckSum;
  // ProcessExtComic tests only for zero, so any other value applies the extension.
  std::int32_t HasExtInfo;  // 1 when ExtInfo is valid
  _JXDOMemComicExtInfo ExtInfo;
};

// The stored record.
struct RARUZ_API _JXDOMemComicTemplateExTbU {
  std::uint32_t TemplateID;
  char Name[12];
  std::uint32_t HeadParam1;
  std::int16_t HeadParam2;
  std::uint16_t Duration;
  std::int16_t HeadParam3;
  std::int16_t HeadParam4;
  ComicTrack Tracks[4];
  StampInfo Stamp;
  std::uint32_t StampCheckSum;
  std::int32_t HasExtInfo;
  _JXDOMemComicExtInfo ExtInfo;
  // SetExTemplate writes 0 here and clears TextInfo, so storing through a narrower form drops a
  // text style the slot held before.
  std::int32_t HasTextInfo;  // 1 when TextInfo is valid
  _JXDOMemComicTextInfoU TextInfo;
};

// Matches the stored record up to offset 7468; only the text style differs, 1090 bytes instead of
// 2148, since its font name and text use one byte per character.
struct RARUZ_API _JXDOMemComicTemplateExTb {
  std::uint32_t TemplateID;
  char Name[12];
  std::uint32_t HeadParam1;
  std::int16_t HeadParam2;
  std::uint16_t Duration;
  std::int16_t HeadParam3;
  std::int16_t HeadParam4;
  ComicTrack Tracks[4];
  StampInfo Stamp;
  std::uint32_t StampCheckSum;
  std::int32_t HasExtInfo;
  _JXDOMemComicExtInfo ExtInfo;
  std::int32_t HasTextInfo;
  _JXDOMemComicTextInfo TextInfo;
};

#pragma pack(pop)

static_assert(sizeof(ComicKey) == 20);
static_assert(offsetof(ComicKey, Time) == 0);
static_assert(offsetof(ComicKey, Attr) == 2);
static_assert(offsetof(ComicKey, Reserved) == 10);
static_assert(offsetof(ComicKey, SizeX) == 12);
static_assert(offsetof(ComicKey, SizeY) == 14);
static_assert(offsetof(ComicKey, PosX) == 16);
static_assert(offsetof(ComicKey, PosY) == 18);

static_assert(sizeof(ComicTrack) == 1284);
static_assert(offsetof(ComicTrack, Keys) == 0);
static_assert(offsetof(ComicTrack, KeyCount) == 1280);
static_assert(offsetof(ComicTrack, Reserved) == 1282);

static_assert(sizeof(SubImageSequence) == 132);
static_assert(offsetof(SubImageSequence, Length) == 0);
static_assert(offsetof(SubImageSequence, Reserved) == 2);
static_assert(offsetof(SubImageSequence, Frames) == 4);

static_assert(sizeof(StampInfo) == 2124);
static_assert(offsetof(StampInfo, StampImageID) == 0);
static_assert(offsetof(StampInfo, SubImageCount) == 2);
static_assert(offsetof(StampInfo, GridDim1) == 4);
static_assert(offsetof(StampInfo, GridDim2) == 6);
static_assert(offsetof(StampInfo, SequenceCount) == 8);
static_assert(offsetof(StampInfo, StampReserved) == 10);
static_assert(offsetof(StampInfo, Sequences) == 12);

static_assert(sizeof(_JXDOMemComicExtInfo) == 168);
static_assert(offsetof(_JXDOMemComicExtInfo, Speed) == 0);
static_assert(offsetof(_JXDOMemComicExtInfo, ScaleX) == 2);
static_assert(offsetof(_JXDOMemComicExtInfo, ScaleY) == 4);
static_assert(offsetof(_JXDOMemComicExtInfo, OffsetX) == 6);
static_assert(offsetof(_JXDOMemComicExtInfo, OffsetY) == 8);
static_assert(offsetof(_JXDOMemComicExtInfo, Opacity) == 10);
static_assert(offsetof(_JXDOMemComicExtInfo, SubImageRate) == 12);
static_assert(offsetof(_JXDOMemComicExtInfo, Reserved) == 14);
static_assert(offsetof(_JXDOMemComicExtInfo, ScaleX2) == 20);
static_assert(offsetof(_JXDOMemComicExtInfo, ScaleY2) == 24);
static_assert(offsetof(_JXDOMemComicExtInfo, StampImageID) == 28);
static_assert(offsetof(_JXDOMemComicExtInfo, SubImageCount) == 30);
static_assert(offsetof(_JXDOMemComicExtInfo, GridDim1) == 32);
static_assert(offsetof(_JXDOMemComicExtInfo, GridDim2) == 34);
static_assert(offsetof(_JXDOMemComicExtInfo, Sequence) == 36);

// The wide text fields are counted in 2-byte units; wchar_t would not do, being 4 bytes on some
// platforms.
static_assert(sizeof(char16_t) == 2);
static_assert(sizeof(_JXDOMemComicTextInfoU) == 2148);
static_assert(offsetof(_JXDOMemComicTextInfoU, TextParams) == 0);
static_assert(offsetof(_JXDOMemComicTextInfoU, FontName) == 12);
static_assert(offsetof(_JXDOMemComicTextInfoU, Color) == 76);
static_assert(offsetof(_JXDOMemComicTextInfoU, TextParam7) == 80);
static_assert(offsetof(_JXDOMemComicTextInfoU, TextParam8) == 82);
static_assert(offsetof(_JXDOMemComicTextInfoU, StyleFlag1) == 84);
static_assert(offsetof(_JXDOMemComicTextInfoU, StyleFlag2) == 88);
static_assert(offsetof(_JXDOMemComicTextInfoU, StyleFlag3) == 92);
static_assert(offsetof(_JXDOMemComicTextInfoU, TextParam9) == 96);
static_assert(offsetof(_JXDOMemComicTextInfoU, Text) == 98);
static_assert(offsetof(_JXDOMemComicTextInfoU, Reserved) == 2146);

// Depends on the packing: 1090 is no multiple of 4, so natural alignment would pad the record to
// 1092.
static_assert(sizeof(_JXDOMemComicTextInfo) == 1090);
static_assert(offsetof(_JXDOMemComicTextInfo, TextParams) == 0);
static_assert(offsetof(_JXDOMemComicTextInfo, FontName) == 12);
static_assert(offsetof(_JXDOMemComicTextInfo, Color) == 44);
static_assert(offsetof(_JXDOMemComicTextInfo, TextParam7) == 48);
static_assert(offsetof(_JXDOMemComicTextInfo, TextParam8) == 50);
static_assert(offsetof(_JXDOMemComicTextInfo, StyleFlag1) == 52);
static_assert(offsetof(_JXDOMemComicTextInfo, StyleFlag2) == 56);
static_assert(offsetof(_JXDOMemComicTextInfo, StyleFlag3) == 60);
static_assert(offsetof(_JXDOMemComicTextInfo, TextParam9) == 64);
static_assert(offsetof(_JXDOMemComicTextInfo, Text) == 66);

// The four template forms share their head; each begins with the one before.
#define RARUZ_COMIC_HEAD_OFFSETS(T)                 \
  static_assert(offsetof(T, TemplateID) == 0);      \
  static_assert(offsetof(T, Name) == 4);            \
  static_assert(offsetof(T, HeadParam1) == 16);     \
  static_assert(offsetof(T, HeadParam2) == 20);     \
  static_assert(offsetof(T, Duration) == 22);       \
  static_assert(offsetof(T, HeadParam3) == 24);     \
  static_assert(offsetof(T, HeadParam4) == 26);     \
  static_assert(offsetof(T, Tracks) == 28);         \
  static_assert(offsetof(T, Stamp) == 5164)
// The last assertion has no semicolon, so each use supplies it.
#define RARUZ_COMIC_EX_OFFSETS(T)                   \
  RARUZ_COMIC_HEAD_OFFSETS(T);                      \
  static_assert(offsetof(T, StampCheckSum) == 7288); \
  static_assert(offsetof(T, HasExtInfo) == 7292);   \
  static_assert(offsetof(T, ExtInfo) == 7296)

RARUZ_COMIC_HEAD_OFFSETS(_JXDOMemComicTemplate);
static_assert(sizeof(_JXDOMemComicTemplate) == 7288);
RARUZ_COMIC_EX_OFFSETS(_JXDOMemComicTemplateEx);
static_assert(sizeof(_JXDOMemComicTemplateEx) == 7464);
RARUZ_COMIC_EX_OFFSETS(_JXDOMemComicTemplateExTbU);
static_assert(offsetof(_JXDOMemComicTemplateExTbU, HasTextInfo) == 7464);
static_assert(offsetof(_JXDOMemComicTemplateExTbU, TextInfo) == 7468);
static_assert(sizeof(_JXDOMemComicTemplateExTbU) == raruz::comic::kRecordBytes);
RARUZ_COMIC_EX_OFFSETS(_JXDOMemComicTemplateExTb);
static_assert(offsetof(_JXDOMemComicTemplateExTb, HasTextInfo) == 7464);
static_assert(offsetof(_JXDOMemComicTemplateExTb, TextInfo) == 7468);
static_assert(sizeof(_JXDOMemComicTemplateExTb) == 8558);

#undef RARUZ_COMIC_EX_OFFSETS
#undef RARUZ_COMIC_HEAD_OFFSETS
