// Message-map search and command routing: window, then dialog, then the application.
#include "AfxWin.h"

// The root of every chain: an empty table, with a null base so that the walk stops here.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
  return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
  // Tables are searched from the most derived class down, so a derived entry for the same command
  // hides its base's; outside WM_COMMAND only the message number is matched.
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
      if (entry->nMessage != nMessage) continue;
      if (nMessage == WM_COMMAND && (entry->nCode != nCode || entry->nID != nID)) continue;
      return entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  // A matching entry with a null handler counts as unhandled.
  if (entry == nullptr || entry->pfn == nullptr) return FALSE;
  (this->*(entry->pfn))();
  return TRUE;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
  // The dialog's own chain, derived classes first, is tried before the application's.
  if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
  // A command the dialog does not handle goes on to the application.
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->OnCmdMsg(nID, nCode) : FALSE;
}

void CDialog::OnOK() {
  // On a failed exchange the dialog stays open, and the exchange has moved the focus to the
  // control that failed when that control exists.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()
