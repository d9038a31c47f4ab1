// What build's reading back of its own output found: one sentence per cause, naming the
// value the written file keeps, so that writing that value builds the same bytes again.
#pragma once

#include <string>
#include <vector>

#include "textform/template_diff.h"

namespace tpltool {

// The differences between what build was given and what its output reads back as,
// grouped by cause: the deform entries as one, every key time as one, each other field
// pattern (indices left out) as one. Each begins "reads back changed: ".
std::vector<std::string> ReadBackWarnings(const std::vector<Difference>& differences,
                                          const TemplateDocument& read_back);

}  // namespace tpltool
