/// \file
/// The comic set that GetComic packs into a host's buffer: every template in played
/// form, with pointers into the same buffer, in the natural layout of the platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comic/comic_records.h"
#include "platform/export.h"
#include "platform/layout.h"

/// A track of the set: its keys in played form.
struct RARUZ_API ComicSetTrack {
  ComicKey* Keys;  ///< KeyCount consecutive keys
  std::uint16_t KeyCount;  ///< keys at Keys
};

/// A sub-image sequence of the set.
struct RARUZ_API ComicSetSequence {
  std::uint16_t Length;  ///< frames at Frames
  std::uint8_t* Frames;  ///< Length consecutive bytes
};

/// A template of the set, in played form.
struct RARUZ_API ComicSetTemplate {
  char Name[12];  ///< the template's Name
  std::uint32_t HeadParam1;  ///< as in the template
  std::uint16_t Index;     ///< the template's index in the store
  std::uint16_t Duration;  ///< played length
  std::int16_t HeadParam3;  ///< as in the template
  std::int16_t HeadParam4;  ///< as in the template
  ComicSetTrack* Tracks[4];  ///< null for a track without keys
};

/// The stamp information of one template of the set.
struct RARUZ_API ComicSetStamp {
  std::int16_t StampImageID;  ///< as in the played template's StampInfo
  std::uint16_t SubImageCount;  ///< as in StampInfo
  std::int16_t GridDim1;  ///< as in StampInfo
  std::int16_t GridDim2;  ///< as in StampInfo
  std::uint16_t SequenceCount;  ///< entries at Sequences
  std::int16_t StampReserved;  ///< as in StampInfo
  ComicSetSequence* Sequences;  ///< SequenceCount entries
};

/// The header at the start of the buffer GetComic fills. Behind it come n
/// ComicSetTemplate entries, then n ComicSetStamp entries, then per template in index
/// order: each non-empty track's ComicSetTrack directly followed by its ComicKey records,
/// then the template's ComicSetSequence entries followed by the frame bytes of each
/// sequence. Every ComicSetTrack and every run of ComicSetSequence entries starts at the
/// next multiple of alignof(void*) from the buffer's start (zero bytes in between), so a
/// buffer aligned for a pointer can be read through these types.
struct RARUZ_API ComicSet {
  std::uint16_t TemplateCount;  ///< templates in the set
  std::uint16_t TemplateCount2;  ///< the same count again
  ComicSetStamp* Stamps;        ///< TemplateCount entries
  ComicSetTemplate* Templates;  ///< TemplateCount entries
};

// The layout from the rules: fields in order, each pointer at the next multiple of its
// alignment, each record padded to that alignment.
static_assert(offsetof(ComicSet, TemplateCount) == 0);
static_assert(offsetof(ComicSet, TemplateCount2) == 2);
static_assert(offsetof(ComicSet, Stamps) == raruz::PointerAfter(4));
static_assert(offsetof(ComicSet, Templates) == offsetof(ComicSet, Stamps) + sizeof(void*));
static_assert(sizeof(ComicSet) == offsetof(ComicSet, Templates) + sizeof(void*));

static_assert(offsetof(ComicSetTemplate, Name) == 0);
static_assert(offsetof(ComicSetTemplate, HeadParam1) == 12);
static_assert(offsetof(ComicSetTemplate, Index) == 16);
static_assert(offsetof(ComicSetTemplate, Duration) == 18);
static_assert(offsetof(ComicSetTemplate, HeadParam3) == 20);
static_assert(offsetof(ComicSetTemplate, HeadParam4) == 22);
static_assert(offsetof(ComicSetTemplate, Tracks) == raruz::PointerAfter(24));
static_assert(sizeof(ComicSetTemplate) == offsetof(ComicSetTemplate, Tracks) + 4 * sizeof(void*));

static_assert(offsetof(ComicSetStamp, StampImageID) == 0);
static_assert(offsetof(ComicSetStamp, SubImageCount) == 2);
static_assert(offsetof(ComicSetStamp, GridDim1) == 4);
static_assert(offsetof(ComicSetStamp, GridDim2) == 6);
static_assert(offsetof(ComicSetStamp, SequenceCount) == 8);
static_assert(offsetof(ComicSetStamp, StampReserved) == 10);
static_assert(offsetof(ComicSetStamp, Sequences) == raruz::PointerAfter(12));
static_assert(sizeof(ComicSetStamp) == offsetof(ComicSetStamp, Sequences) + sizeof(void*));

static_assert(offsetof(ComicSetTrack, Keys) == 0);
static_assert(offsetof(ComicSetTrack, KeyCount) == sizeof(void*));
static_assert(sizeof(ComicSetTrack) == raruz::PointerAfter(sizeof(void*) + 2));

static_assert(offsetof(ComicSetSequence, Length) == 0);
static_assert(offsetof(ComicSetSequence, Frames) == raruz::PointerAfter(2));
static_assert(sizeof(ComicSetSequence) == offsetof(ComicSetSequence, Frames) + sizeof(void*));

// With 32-bit pointers: a 12-byte header, 40-byte template and 16-byte stamp entries,
// 8-byte track and sequence entries.
static_assert(sizeof(void*) != 4 || sizeof(ComicSet) == 12);
static_assert(sizeof(void*) != 4 || sizeof(ComicSetTemplate) == 40);
static_assert(sizeof(void*) != 4 || sizeof(ComicSetStamp) == 16);
static_assert(sizeof(void*) != 4 || sizeof(ComicSetTrack) == 8);
static_assert(sizeof(void*) != 4 || sizeof(ComicSetSequence) == 8);
// With 64-bit pointers: 24, 56, 24, 16 and 16 bytes.
static_assert(sizeof(void*) != 8 || sizeof(ComicSet) == 24);
static_assert(sizeof(void*) != 8 || sizeof(ComicSetTemplate) == 56);
static_assert(sizeof(void*) != 8 || sizeof(ComicSetStamp) == 24);
static_assert(sizeof(void*) != 8 || sizeof(ComicSetTrack) == 16);
static_assert(sizeof(void*) != 8 || sizeof(ComicSetSequence) == 16);

static_assert(alignof(ComicKey) == 1, "keys follow their track entry unaligned");
