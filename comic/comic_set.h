// The comic set that GetComic packs into a host's buffer: every template in played
// form, with pointers into the same buffer, in the natural layout of the platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comic/comic_records.h"
#include "platform/export.h"

// Behind the header come n ComicSetTemplate entries, then n ComicSetStamp entries, then
// per template in index order: each non-empty track's ComicSetTrack directly followed by
// its ComicKey records, then the template's ComicSetSequence entries followed by the
// frame bytes of each sequence. Every ComicSetTrack and every run of ComicSetSequence
// entries starts at the next multiple of alignof(void*) from the buffer's start (zero
// bytes in between), so a buffer aligned for a pointer can be read through these types.
struct RARUZ_API ComicSetTrack {
  ComicKey* Keys;  // KeyCount consecutive keys
  std::uint16_t KeyCount;
};

struct RARUZ_API ComicSetSequence {
  std::uint16_t Length;
  std::uint8_t* Frames;  // Length consecutive bytes
};

struct RARUZ_API ComicSetTemplate {
  char Name[12];
  std::uint32_t HeadParam1;
  std::uint16_t Index;     // the template's index in the store
  std::uint16_t Duration;  // played length
  std::int16_t HeadParam3;
  std::int16_t HeadParam4;
  ComicSetTrack* Tracks[4];  // null for a track without keys
};

struct RARUZ_API ComicSetStamp {
  std::int16_t StampImageID;
  std::uint16_t SubImageCount;
  std::int16_t GridDim1;
  std::int16_t GridDim2;
  std::uint16_t SequenceCount;
  std::int16_t StampReserved;
  ComicSetSequence* Sequences;  // SequenceCount entries
};

struct RARUZ_API ComicSet {
  std::uint16_t TemplateCount;
  std::uint16_t TemplateCount2;
  ComicSetStamp* Stamps;        // TemplateCount entries
  ComicSetTemplate* Templates;  // TemplateCount entries
};

// The layout with 64-bit pointers; the sizes follow from sizeof.
static_assert(sizeof(void*) == 8, "the comic set is laid out for 64-bit pointers");
static_assert(sizeof(ComicSet) == 24);
static_assert(offsetof(ComicSet, TemplateCount) == 0);
static_assert(offsetof(ComicSet, TemplateCount2) == 2);
static_assert(offsetof(ComicSet, Stamps) == 8);
static_assert(offsetof(ComicSet, Templates) == 16);

static_assert(sizeof(ComicSetTemplate) == 56);
static_assert(offsetof(ComicSetTemplate, Name) == 0);
static_assert(offsetof(ComicSetTemplate, HeadParam1) == 12);
static_assert(offsetof(ComicSetTemplate, Index) == 16);
static_assert(offsetof(ComicSetTemplate, Duration) == 18);
static_assert(offsetof(ComicSetTemplate, HeadParam3) == 20);
static_assert(offsetof(ComicSetTemplate, HeadParam4) == 22);
static_assert(offsetof(ComicSetTemplate, Tracks) == 24);

static_assert(sizeof(ComicSetStamp) == 24);
static_assert(offsetof(ComicSetStamp, StampImageID) == 0);
static_assert(offsetof(ComicSetStamp, SubImageCount) == 2);
static_assert(offsetof(ComicSetStamp, GridDim1) == 4);
static_assert(offsetof(ComicSetStamp, GridDim2) == 6);
static_assert(offsetof(ComicSetStamp, SequenceCount) == 8);
static_assert(offsetof(ComicSetStamp, StampReserved) == 10);
static_assert(offsetof(ComicSetStamp, Sequences) == 16);

static_assert(sizeof(ComicSetTrack) == 16);
static_assert(offsetof(ComicSetTrack, Keys) == 0);
static_assert(offsetof(ComicSetTrack, KeyCount) == 8);

static_assert(sizeof(ComicSetSequence) == 16);
static_assert(offsetof(ComicSetSequence, Length) == 0);
static_assert(offsetof(ComicSetSequence, Frames) == 8);

static_assert(alignof(ComicKey) == 1, "keys follow their track entry unaligned");
