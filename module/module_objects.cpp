// The library's static objects, defined in one file so that they are built in this
// order when the library loads and destroyed in the reverse order when it unloads.
#include <vector>

#include "stores/key_sort_scratch.h"

namespace {
// The key track's shared sort scratch list, empty until the first sort.
std::vector<_JXDOMEMFloatKeyEdit> g_KeySortScratch;
}  // namespace

namespace raruz::stores {
std::vector<_JXDOMEMFloatKeyEdit>& KeySortScratch() { return g_KeySortScratch; }
}  // namespace raruz::stores
