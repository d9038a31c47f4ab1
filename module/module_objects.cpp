// The library's static objects, defined in one file so that they are built in this
// order when the library loads and destroyed in the reverse order when it unloads:
// the module state, the application object, the key track's scratch list, the four
// memory systems (0 to 3), and last the module entry that starts the application once
// all of them exist. At unload the memory systems delete every backing file still in
// use, so blocks a host never freed leave nothing behind.
#include <vector>

#include "mmf/mmf_system.h"
#include "module/raruz_app.h"
#include "platform/app_base.h"
#include "stores/key_sort_scratch.h"

namespace {
CModuleState g_ModuleState;
CRARUZezAvudadApp theApp;
// The key track's shared sort scratch list, empty until the first sort.
std::vector<_JXDOMEMFloatKeyEdit> g_KeySortScratch;
}  // namespace

CKVMMFSys g_MMFSystems[kMMFSystemCount];

namespace {
CModuleEntry g_ModuleEntry;
}  // namespace

CRARUZezAvudadApp& TheRaruzApp() { return theApp; }

namespace raruz::stores {
std::vector<_JXDOMEMFloatKeyEdit>& KeySortScratch() { return g_KeySortScratch; }
}  // namespace raruz::stores
