// Bodies of the application object's base chain and the module state.
#include "platform/app_base.h"

namespace {

// Null before any constructor runs, so an early AfxGetModuleState call reads null, not garbage.
CModuleState* g_pModuleState = nullptr;

constexpr AFX_MSGMAP_ENTRY kEndOfMap{0, 0, 0, 0, 0, nullptr};

// Ends the chain: whoever follows pfnGetBaseMap upwards must stop at this null.
const AFX_MSGMAP* NoBaseMap() { return nullptr; }

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {kEndOfMap};
  static const AFX_MSGMAP map{&NoBaseMap, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CWinThread::InitInstance() { return false; }

int CWinThread::ExitInstance() { return 0; }

// m_bHasName keeps a null name apart from an empty one, since both store L"".
CWinApp::CWinApp(const wchar_t* lpszAppName)
    : m_strAppName(lpszAppName != nullptr ? lpszAppName : L""), m_bHasName(lpszAppName != nullptr) {
  // Without a module state the object stays unregistered and AfxGetApp cannot find it, so the
  // state must be built first.
  if (CModuleState* state = AfxGetModuleState()) state->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
  CModuleState* state = AfxGetModuleState();
  // Clears only its own registration; a later application that replaced this one stays registered.
  if (state != nullptr && state->m_pCurrentWinApp == this) state->m_pCurrentWinApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

const AFX_MSGMAP* CWinApp::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {kEndOfMap};
  // CWinThread declares no map, so this name resolves to CCmdTarget's: the chain runs CWinApp,
  // CCmdTarget, null.
  static const AFX_MSGMAP map{&CWinThread::GetThisMessageMap, entries};
  return &map;
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

CModuleState::CModuleState() { g_pModuleState = this; }

CModuleState::~CModuleState() {
  if (g_pModuleState == this) g_pModuleState = nullptr;
}

CModuleState* AfxGetModuleState() { return g_pModuleState; }

CWinApp* AfxGetApp() {
  CModuleState* state = AfxGetModuleState();
  return state != nullptr ? state->m_pCurrentWinApp : nullptr;
}

CModuleEntry::CModuleEntry() {
  CModuleState* state = AfxGetModuleState();
  CWinApp* app = AfxGetApp();
  // The virtual call reaches a derived override; a false result also makes the destructor skip
  // ExitInstance.
  if (state != nullptr && app != nullptr) state->m_bInstanceRunning = app->InitInstance();
}

CModuleEntry::~CModuleEntry() {
  CModuleState* state = AfxGetModuleState();
  CWinApp* app = AfxGetApp();
  if (state == nullptr || app == nullptr || !state->m_bInstanceRunning) return;
  app->ExitInstance();
  state->m_bInstanceRunning = false;
}
