// The scratch list that re-sorting a key track uses. It is one object for the whole
// process, built with the library's static objects, so two sorts must not overlap.
#pragma once

#include <vector>

#include "stores/key_records.h"

namespace raruz::stores {
std::vector<_JXDOMEMFloatKeyEdit>& KeySortScratch();
}
