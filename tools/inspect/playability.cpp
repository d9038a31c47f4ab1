// The checks of a comic record's playability: each sequence's frames against the
// sub-images that exist, each track's key times against the key before.
#include "inspect/playability.h"

#include <algorithm>

#include "inspect/warnings.h"

namespace tpltool {
namespace {

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The frames of one sequence that name no sub-image: the first by its path, and how many.
void CheckFrames(const SubImageSequence& sequence, int sub_images, const std::string& path,
                 const char* whose, std::vector<Unplayable>& out) {
  const int frames = std::min<int>(sequence.Length, raruz::comic::kFramesPerSequence);
  int first = -1, past = 0;
  for (int f = 0; f < frames; ++f)
    if (sequence.Frames[f] >= sub_images) {
      if (first < 0) first = f;
      ++past;
    }
  if (first < 0) return;
  std::string line = "sub-image " +
                     std::to_string(sequence.Frames[first]) + " does not exist: " + whose + " has " +
                     Plural(sub_images, "sub-image", "sub-images");
  if (sub_images > 0) line += " (0 to " + std::to_string(sub_images - 1) + ")";
  if (past > 1) line += "; " + std::to_string(past - 1) + " more frames of the sequence are past them";
  out.push_back({path + ".Frames[" + std::to_string(first) + "]", line});
}

// Keys play in time order: the first key of a track whose time comes before its
// predecessor's, and how many such keys the track has.
void CheckKeyOrder(const ComicTrack& track, int t, std::vector<Unplayable>& out) {
  const int keys = std::min<int>(track.KeyCount, raruz::comic::kKeysPerTrack);
  int first = -1, back = 0;
  for (int k = 1; k < keys; ++k)
    if (track.Keys[k].Time < track.Keys[k - 1].Time) {
      if (first < 0) first = k;
      ++back;
    }
  if (first < 0) return;
  std::string line = std::to_string(track.Keys[first].Time) + " comes before the time of the key ahead of it (" +
                     std::to_string(track.Keys[first - 1].Time) + "): keys play in time order";
  if (back > 1) line += "; " + std::to_string(back - 1) + " more keys of the track go back in time";
  out.push_back({"template.Tracks[" + std::to_string(t) + "].Keys[" + std::to_string(first) + "].Time", line});
}

}  // namespace

std::vector<Unplayable> UnplayableParts(const _JXDOMemComicTemplateExTbU& rec) {
  std::vector<Unplayable> out;
  for (int t = 0; t < raruz::comic::kTrackCount; ++t) CheckKeyOrder(rec.Tracks[t], t, out);
  const StampInfo& stamp = rec.Stamp;
  const int sequences = std::min<int>(stamp.SequenceCount, raruz::comic::kSequencesPerStamp);
  for (int s = 0; s < sequences; ++s)
    CheckFrames(stamp.Sequences[s], stamp.SubImageCount, "template.Stamp.Sequences[" + std::to_string(s) + "]",
                "the stamp", out);
  // An extension that drives the sub-images shows its own sequence on its own grid.
  if (rec.HasExtInfo != 0 && rec.ExtInfo.SubImageCount != 0)
    CheckFrames(rec.ExtInfo.Sequence, rec.ExtInfo.SubImageCount, "template.ExtInfo.Sequence", "the extension", out);
  return out;
}

void WarnUnplayable(const std::string& file, const _JXDOMemComicTemplateExTbU& rec) {
  for (const Unplayable& u : UnplayableParts(rec)) Warn(file, "cannot play as meant: " + u.line());
}

}  // namespace tpltool
