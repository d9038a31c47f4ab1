// What a comic template holds that the file formats allow but that cannot play as meant:
// a sequence frame past the stamp's sub-images, keys out of time order. build warns of
// each (and refuses with --strict); info and preview say the same.
#pragma once

#include <string>
#include <vector>

#include <RARUZezAvudad.h>

namespace tpltool {

// One a cause, in the order of the record; `path` as in the template's JSON.
struct Unplayable {
  std::string path;    // "template.Stamp.Sequences[0].Frames[3]"
  std::string reason;  // "sub-image 42 does not exist: the stamp has 8 sub-images (0 to 7)"
  std::string line() const { return path + ": " + reason; }
};
std::vector<Unplayable> UnplayableParts(const _JXDOMemComicTemplateExTbU& rec);
// Each as a warning of the command about `file`: "cannot play as meant: PATH: reason".
void WarnUnplayable(const std::string& file, const _JXDOMemComicTemplateExTbU& rec);

}  // namespace tpltool
