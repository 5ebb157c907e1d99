// The reset of the tool's program state: the dialog's own clearing, then what it leaves.
#include "ProgramState.h"

#include "Norvex_DimmingDlg.h"
#include "ShowData.h"

namespace testsupport {

void resetProgramState(CNorvexDimmingDlg* dialog) {
  if (dialog != nullptr) {
    dialog->ClearAllData();
    dialog->m_listModels.ResetContent();
    dialog->m_strFolderPath.Empty();
    dialog->m_nSelectedIntensity = 30;
    dialog->m_nAllIntensity = 30;
    dialog->m_strCurrentFile.Empty();
    dialog->m_nFrame = 0;
    dialog->m_bBusy = 0;
    dialog->m_loadedShow = CLoadedShow();
    dialog->UpdateData(FALSE);
  } else {
    DeleteShowRecords();
  }
  g_nNextChannel = 0;
  g_strNetworksPath.Empty();
  g_strEffectsPath.Empty();
  g_xmlDoc.Clear();
  g_nChangeCount = 0;
}

}  // namespace testsupport
