// Field-by-field differences of two template documents, each named by its JSON path;
// images are compared by their pixels.
#pragma once

#include <string>
#include <vector>

#include "textform/template_document.h"

namespace tpltool {

struct Difference {
  std::string path;  // "template.Tracks[1].Keys[3].PosX"
  Json a, b;         // the two values; null for a missing one; image descriptions for images
  bool pixels = false;  // an image whose pixels differ
};

// The template, the package values both have, and the images. The source kinds and the
// images' file names are not compared.
std::vector<Difference> DiffDocuments(const TemplateDocument& a, const TemplateDocument& b);

// "template.Tracks[1].Keys[3].PosX: 12 -> 40", "images.stamp: differ (32 x 32 BGRA32 -> ...)".
std::string DifferenceLine(const Difference& d);
Json DifferenceJson(const Difference& d);

}  // namespace tpltool
