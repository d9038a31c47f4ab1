// CRARUZezAvudadApp: the library's application object. It adds nothing to CWinApp but
// its own (empty) message map, which chains to CWinApp's.
#pragma once

#include "platform/app_base.h"

class CRARUZezAvudadApp : public CWinApp {
 public:
  CRARUZezAvudadApp();
  ~CRARUZezAvudadApp() override;

  const AFX_MSGMAP* GetMessageMap() const override;
  static const AFX_MSGMAP* GetThisMessageMap();
};

// The one instance, built with the library's static objects.
CRARUZezAvudadApp& TheRaruzApp();
