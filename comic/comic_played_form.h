// The counts of a template's played form, had without playing its keys: what the
// comic set's size depends on. Internal.
#pragma once

#include <cstdint>

#include "comic/comic_records.h"

namespace raruz::comic {

// Every count already cut to its array, as a reader of the played form takes it.
struct PlayedShape {
  int keys[kTrackCount];          // keys of each played track
  int sequences;                  // sub-image sequences of the played stamp
  int frames[kSequencesPerStamp]; // frames of each of them
};

// The shape of what ProcessExtComic makes of `src`.
PlayedShape ShapeOfPlayed(const _JXDOMemComicTemplateEx& src);

}  // namespace raruz::comic
