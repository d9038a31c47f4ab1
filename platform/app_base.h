// The application object's base chain: CObject, CCmdTarget with its message map,
// CWinThread, CWinApp, and the module state that knows the module's application.
// Only what a library's application object needs: no windows, no message pump.
//
//   CModuleState          one per module, built first among its static objects;
//                         AfxGetModuleState() is the module's, null outside its life
//   AfxGetApp()           the module's application object, or null
//   CWinApp(name)         registers itself with the module state (a null name is allowed)
//   InitInstance()        the default succeeds (true); ExitInstance() returns 0
#pragma once

#include <cstdint>
#include <string>

class CWinApp;
class CCmdTarget;

// One entry of a message map; an all-zero entry ends the map.
struct AFX_MSGMAP_ENTRY {
  std::uint32_t nMessage;
  std::uint32_t nCode;
  std::uint32_t nID;
  std::uint32_t nLastID;
  std::uintptr_t nSig;
  void (CCmdTarget::*pfn)();
};

// A class's message map: its entries and the accessor of its base class's map.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};

class CCmdTarget : public CObject {
 public:
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();
};

class CWinThread : public CCmdTarget {
 public:
  virtual bool InitInstance();
  virtual int ExitInstance();
};

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(const wchar_t* lpszAppName = nullptr);
  ~CWinApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  const AFX_MSGMAP* GetMessageMap() const override;
  static const AFX_MSGMAP* GetThisMessageMap();

  const wchar_t* AppName() const { return m_bHasName ? m_strAppName.c_str() : nullptr; }

 private:
  std::wstring m_strAppName;
  bool m_bHasName;
};

// The module's own state: its application object, and whether the module entry has
// started it (InitInstance ran) and not yet stopped it.
class CModuleState {
 public:
  CModuleState();
  ~CModuleState();
  CModuleState(const CModuleState&) = delete;
  CModuleState& operator=(const CModuleState&) = delete;

  CWinApp* m_pCurrentWinApp = nullptr;
  bool m_bInstanceRunning = false;
};

CModuleState* AfxGetModuleState();
CWinApp* AfxGetApp();

// The module's load and unload entry: built after every other static object of the
// module, it starts the application (InitInstance) once they all exist, and stops it
// (ExitInstance) before any of them is destroyed.
class CModuleEntry {
 public:
  CModuleEntry();
  ~CModuleEntry();
  CModuleEntry(const CModuleEntry&) = delete;
  CModuleEntry& operator=(const CModuleEntry&) = delete;
};
