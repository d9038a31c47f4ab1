// The application object: constructed with no application name.
#include "module/raruz_app.h"

CRARUZezAvudadApp::CRARUZezAvudadApp() : CWinApp(nullptr) {}

CRARUZezAvudadApp::~CRARUZezAvudadApp() = default;

const AFX_MSGMAP* CRARUZezAvudadApp::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
  // The base is held as a function and not as a map pointer, so building this map does not need
  // CWinApp's map to exist yet.
  static const AFX_MSGMAP map{&CWinApp::GetThisMessageMap, entries};
  return &map;
}

const AFX_MSGMAP* CRARUZezAvudadApp::GetMessageMap() const { return GetThisMessageMap(); }
