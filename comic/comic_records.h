/// \file
/// Comic template records, byte-exact: the store's 9616-byte record, the forms a host
/// reads and writes, and their parts. They travel in the blob, so sizes are format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

/// Array lengths of the records. A count stored beside an array may claim more than
/// these (a host's own record, stamp information taken from a file): such a count stands
/// for the whole array, and every walk of the library over keys, sequences or frames
/// stops at the array's end.
namespace raruz::comic {
inline constexpr int kTrackCount = 4;  ///< key tracks of a template
inline constexpr int kKeysPerTrack = 64;  ///< keys a track holds
inline constexpr int kSequencesPerStamp = 16;  ///< sub-image sequences a stamp holds
inline constexpr int kFramesPerSequence = 128;  ///< frames a sequence holds
inline constexpr std::uint32_t kRecordBytes = 9616;  ///< _JXDOMemComicTemplateExTbU
}  // namespace raruz::comic

#pragma pack(push, 1)

/// One key of a comic track: when (Time), how large, where, and how opaque.
struct RARUZ_API ComicKey {
  std::uint16_t Time;     ///< when the key applies, in hundredths of a frame (files store whole frames)
  std::uint8_t Attr[8];   ///< carried unchanged, except Attr[1], the opacity: 0 clear to 255 opaque
  std::uint8_t Reserved[2];  ///< not stored in files; 0 in keys that files produce
  std::uint16_t SizeX;  ///< horizontal size in pixels, before the extension's scale; 0 to 1023 once played
  std::uint16_t SizeY;  ///< vertical size in pixels, before the extension's scale; 0 to 1023 once played
  std::int16_t PosX;  ///< horizontal position in pixels, before the extension's offset; -1023 to 1023 once played
  std::int16_t PosY;  ///< vertical position in pixels, before the extension's offset; -1023 to 1023 once played
};

/// A key track of up to 64 keys, in time order. A KeyCount above 64 stands for all 64.
struct RARUZ_API ComicTrack {
  ComicKey Keys[64];  ///< the keys, in use from the first; a key's Time orders the track
  std::uint16_t KeyCount;  ///< keys in use from the first
  std::uint8_t Reserved[2];  ///< 0; no file stores it
};

/// The order in which a stamp's sub-images are shown, one entry a frame. A Length
/// above 128 stands for all 128 frames.
struct RARUZ_API SubImageSequence {
  std::uint16_t Length;  ///< frames in use
  std::uint8_t Reserved[2];  ///< carried unchanged by the writers
  std::uint8_t Frames[128];  ///< the sub-image shown in each frame, by its index
};

/// The stamp image's grid of sub-images and its sequences. A SequenceCount above 16
/// stands for all 16 sequences.
struct RARUZ_API StampInfo {
  std::int16_t StampImageID;  ///< identifier of the stamp image; a template loaded from a file gets its index
  std::uint16_t SubImageCount;  ///< sub-images of the stamp image, at most 16; GridDim1 * GridDim2 when valid
  std::int16_t GridDim1;  ///< sub-images along the stamp image's first grid dimension
  std::int16_t GridDim2;  ///< sub-images along the second grid dimension
  std::uint16_t SequenceCount;  ///< entries of Sequences in use
  std::int16_t StampReserved;  ///< 0 in templates the store builds
  SubImageSequence Sequences[16];  ///< the sub-image sequences
};

/// The extension: how a template is changed when it is played. Factors are fixed point
/// with 256 = 1.0; a key's sizes and positions are stored before the extension's scale
/// and offset, and the played form (GetTemplate) has them applied.
struct RARUZ_API _JXDOMemComicExtInfo {
  std::int16_t Speed;  ///< time factor on key times and the template's length, 256 = 1.0
  std::int16_t ScaleX;  ///< factor on each key's SizeX, 256 = 1.0, rounded
  std::int16_t ScaleY;  ///< factor on each key's SizeY, 256 = 1.0, rounded
  std::int16_t OffsetX;  ///< pixels added to each key's PosX
  std::int16_t OffsetY;  ///< pixels added to each key's PosY
  std::uint16_t Opacity;  ///< factor on each key's opacity Attr[1], 256 = 1.0, at most 255 after it
  std::uint16_t SubImageRate;  ///< sub-image steps a frame, 256 = one step per frame; 0 counts as 1
  std::uint8_t Reserved[6];  ///< 0; carried unchanged by the writers
  std::int32_t ScaleX2;  ///< second factor on SizeX, after ScaleX, 256 = 1.0, rounded
  std::int32_t ScaleY2;  ///< second factor on SizeY, after ScaleY, 256 = 1.0, rounded
  std::int16_t StampImageID;  ///< the stamp image identifier the played form gets when SubImageCount is non-zero
  std::uint16_t SubImageCount;  ///< sub-image count; non-zero: the extension also drives the sub-images
  std::int16_t GridDim1;  ///< the played form's GridDim1 when SubImageCount is non-zero
  std::int16_t GridDim2;  ///< the played form's GridDim2 when SubImageCount is non-zero
  SubImageSequence Sequence;  ///< the sequence the extension plays, resampled by SubImageRate
};

/// The text style of a balloon template, wide text.
struct RARUZ_API _JXDOMemComicTextInfoU {
  std::int16_t TextParams[6];  ///< text layout values, carried unchanged
  char16_t FontName[32];  ///< font name, UTF-16, NUL-terminated
  std::uint8_t Color[4];  ///< R, G, B, A
  std::int16_t TextParam7;  ///< carried unchanged
  std::int16_t TextParam8;  ///< carried unchanged
  std::int32_t StyleFlag1;  ///< 1 when set
  std::int32_t StyleFlag2;  ///< 1 when set
  std::int32_t StyleFlag3;  ///< 1 when set
  std::int16_t TextParam9;  ///< carried unchanged
  char16_t Text[1024];  ///< the text, UTF-16, NUL-terminated
  std::uint8_t Reserved[2];  ///< 0
};

/// The narrow text style of _JXDOMemComicTemplateExTb; never stored, only converted.
struct RARUZ_API _JXDOMemComicTextInfo {
  std::int16_t TextParams[6];  ///< text layout values, carried unchanged
  char FontName[32];  ///< font name in the locale's code page, NUL-terminated
  std::uint8_t Color[4];  ///< text colour R, G, B, A
  std::int16_t TextParam7;  ///< carried unchanged
  std::int16_t TextParam8;  ///< carried unchanged
  std::int32_t StyleFlag1;  ///< 1 when set
  std::int32_t StyleFlag2;  ///< 1 when set
  std::int32_t StyleFlag3;  ///< 1 when set
  std::int16_t TextParam9;  ///< carried unchanged
  char Text[1024];  ///< the text in the locale's code page, NUL-terminated
};

/// The played form: no extension, no text style.
struct RARUZ_API _JXDOMemComicTemplate {
  std::uint32_t TemplateID;  ///< the template's identifier, which FindTemplate searches for
  char Name[12];  ///< narrow; its leading decimal digits are the template's GUID in files
  std::uint32_t HeadParam1;  ///< carried unchanged (not stored in ".cf4" blocks or packages)
  std::int16_t HeadParam2;  ///< carried unchanged
  std::uint16_t Duration;  ///< hundredths of a frame
  std::int16_t HeadParam3;  ///< carried unchanged
  std::int16_t HeadParam4;  ///< carried unchanged
  ComicTrack Tracks[4];  ///< the four key tracks
  StampInfo Stamp;  ///< the stamp image's grid and its sub-image sequences
};

/// A template with its extension and stamp checksum, without the text style (7464 bytes).
struct RARUZ_API _JXDOMemComicTemplateEx {
  std::uint32_t TemplateID;  ///< the template's identifier, which FindTemplate searches for
  char Name[12];  ///< narrow name, NUL-terminated; its leading decimal digits are the template's GUID in files
  std::uint32_t HeadParam1;  ///< carried unchanged (not stored in ".cf4" blocks or packages)
  std::int16_t HeadParam2;  ///< carried unchanged
  std::uint16_t Duration;  ///< length of the template in hundredths of a frame
  std::int16_t HeadParam3;  ///< carried unchanged
  std::int16_t HeadParam4;  ///< carried unchanged
  ComicTrack Tracks[4];  ///< the four key tracks
  StampInfo Stamp;  ///< the stamp image's grid and its sub-image sequences
  std::uint32_t StampCheckSum;  ///< checksum of the stamp image, set by the host
  std::int32_t HasExtInfo;  ///< 1 when ExtInfo is valid
  _JXDOMemComicExtInfo ExtInfo;  ///< the extension, applied when the template is played
};

/// The stored record.
struct RARUZ_API _JXDOMemComicTemplateExTbU {
  std::uint32_t TemplateID;  ///< the template's identifier, which FindTemplate searches for
  char Name[12];  ///< narrow name, NUL-terminated; its leading decimal digits are the template's GUID in files
  std::uint32_t HeadParam1;  ///< carried unchanged (not stored in ".cf4" blocks or packages)
  std::int16_t HeadParam2;  ///< carried unchanged
  std::uint16_t Duration;  ///< length of the template in hundredths of a frame
  std::int16_t HeadParam3;  ///< carried unchanged
  std::int16_t HeadParam4;  ///< carried unchanged
  ComicTrack Tracks[4];  ///< the four key tracks
  StampInfo Stamp;  ///< the stamp image's grid and its sub-image sequences
  std::uint32_t StampCheckSum;  ///< checksum of the stamp image, set by the host
  std::int32_t HasExtInfo;  ///< 1 when ExtInfo is valid
  _JXDOMemComicExtInfo ExtInfo;  ///< the extension, applied when the template is played
  std::int32_t HasTextInfo;  ///< 1 when TextInfo is valid
  _JXDOMemComicTextInfoU TextInfo;  ///< the text style (wide text)
};

/// The stored record's narrow-text twin, converted with TransFormTemplateU2A and TransFormTemplateA2U (8558 bytes).
struct RARUZ_API _JXDOMemComicTemplateExTb {
  std::uint32_t TemplateID;  ///< the template's identifier, which FindTemplate searches for
  char Name[12];  ///< narrow name, NUL-terminated; its leading decimal digits are the template's GUID in files
  std::uint32_t HeadParam1;  ///< carried unchanged (not stored in ".cf4" blocks or packages)
  std::int16_t HeadParam2;  ///< carried unchanged
  std::uint16_t Duration;  ///< length of the template in hundredths of a frame
  std::int16_t HeadParam3;  ///< carried unchanged
  std::int16_t HeadParam4;  ///< carried unchanged
  ComicTrack Tracks[4];  ///< the four key tracks
  StampInfo Stamp;  ///< the stamp image's grid and its sub-image sequences
  std::uint32_t StampCheckSum;  ///< checksum of the stamp image, set by the host
  std::int32_t HasExtInfo;  ///< 1 when ExtInfo is valid
  _JXDOMemComicExtInfo ExtInfo;  ///< the extension, applied when the template is played
  std::int32_t HasTextInfo;  ///< 1 when TextInfo is valid
  _JXDOMemComicTextInfo TextInfo;  ///< the text style (narrow text)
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
