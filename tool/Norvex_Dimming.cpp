// The application object and its start-up and shut-down.
#include "Norvex_Dimming.h"

#include "AfxShell.h"
#include "ConfigFile.h"
#include "Norvex_DimmingDlg.h"
#include "ReplacementFile.h"
#include "SequenceRewrite.h"
#include "ShowData.h"

BEGIN_MESSAGE_MAP(CNorvexDimmingApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name given: the application takes the executable's name.
CNorvexDimmingApp::CNorvexDimmingApp() {}

CNorvexDimmingApp::~CNorvexDimmingApp() {}

CNorvexDimmingApp theApp;

BOOL CNorvexDimmingApp::InitInstance() {
  CWinApp::InitInstance();

  CShellManager* pShellManager = new CShellManager;

  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));

  SetRegistryKey("Local AppWizard-Generated Applications");

  // What a run or a save killed before it ended left in the working folder.
  os::removeStrayTemporaries({{kConfigFileName}, {kModelsFileName}, kPartialOutput});

  CNorvexDimmingDlg dlg;
  m_pMainWnd = &dlg;
  INT_PTR nResponse = dlg.DoModal();
  // IDOK and IDCANCEL need nothing further.
  if (nResponse == -1) {
    TRACE(traceAppMsg, 0,
          "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
    TRACE(traceAppMsg, 0,
          "Warning: if you are using MFC controls on the dialog, you cannot #define "
          "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
  }

  if (pShellManager != nullptr) {
    delete pShellManager;
  }

  ControlBarCleanUp();

  // The dialog has ended: end the process rather than run a message loop of our own.
  return FALSE;
}
