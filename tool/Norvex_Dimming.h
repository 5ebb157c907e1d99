// The application object: starts the main dialog and tidies up after it.
#pragma once

#include "AfxWin.h"

class CNorvexDimmingApp : public CWinApp {
 public:
  CNorvexDimmingApp();
  ~CNorvexDimmingApp() override;

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CNorvexDimmingApp theApp;
