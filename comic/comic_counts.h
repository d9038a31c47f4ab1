// The one rule for counts larger than their arrays: such a count stands for the whole
// array. Every walk over keys, sequences or frames takes its length from here.
#pragma once

#include <algorithm>
#include <cstdint>

#include "comic/comic_records.h"

namespace raruz::comic {

// Keys of a track that exist: KeyCount, at most 64.
inline int KeysInTrack(const ComicTrack& track) {
  return std::min<int>(track.KeyCount, kKeysPerTrack);
}

// Sequences of a stamp that exist: SequenceCount, at most 16.
inline int SequencesInStamp(const StampInfo& stamp) {
  return std::min<int>(stamp.SequenceCount, kSequencesPerStamp);
}

// Frames of a sequence that exist: Length, at most 128.
inline int FramesInSequence(const SubImageSequence& sequence) {
  return std::min<int>(sequence.Length, kFramesPerSequence);
}

}  // namespace raruz::comic
