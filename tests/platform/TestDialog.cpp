// The platform tests' application, template and dialog.
#include "TestDialog.h"

#include "Resources.h"

// The test program's application object, named after the test program.
CWinApp testApp;

namespace {

const DWORD kChild = WS_CHILD | WS_VISIBLE;
// One item list is shared by both dialog templates. IDC_SORTED carries LBS_SORT and IDC_MULTIPLE
// carries LBS_MULTIPLESEL; these two styles decide the list box behaviours the list box tests
// check.
const DialogItemResource kItems[] = {
    {ControlClass::Button, IDC_COUNT, "Count", kChild | WS_TABSTOP, 0, 7, 7, 50, 14},
    {ControlClass::Edit, IDC_TEXT, "", kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 7, 25,
     100, 14},
    {ControlClass::ListBox, IDC_SORTED, "", kChild | LBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
     0, 7, 45, 100, 60},
    {ControlClass::ListBox, IDC_MULTIPLE, "",
     kChild | LBS_MULTIPLESEL | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0, 115, 45, 100, 60},
    {ControlClass::Edit, IDC_NUMBER, "", kChild | ES_READONLY | WS_TABSTOP, 0, 115, 25, 40, 14},
    {ControlClass::Button, IDCANCEL, "Cancel", kChild | WS_TABSTOP, 0, 165, 7, 50, 14},
};

// The two templates differ in id, caption and the plain one's lack of WS_SYSMENU; their controls
// are the same.
const DialogResource kDialogs[] = {
    {IDD_TEST_DIALOG, "Test dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 230,
     120, 8, FW_NORMAL, 0, DEFAULT_CHARSET, "MS Shell Dlg", kItems,
     sizeof kItems / sizeof kItems[0]},
    {IDD_PLAIN_DIALOG, "Plain dialog", WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 230, 120, 8,
     FW_NORMAL, 0, DEFAULT_CHARSET, "MS Shell Dlg", kItems, sizeof kItems / sizeof kItems[0]},
};

// The module holds only dialog templates; its other tables are empty.
const ResourceModule kModule = {kDialogs, sizeof kDialogs / sizeof kDialogs[0], nullptr, 0,
                                nullptr};
// A namespace-scope object is constructed before main runs, so the templates are registered before
// any test creates a dialog.
const AfxResourceRegistrar registrar(&kModule);

}  // namespace

// Command ids map to handlers here; CPlainDialog has no map entries of its own, so its commands
// reach the base map instead.
BEGIN_MESSAGE_MAP(CTestDialog, CDialogEx)
ON_BN_CLICKED(IDC_COUNT, &CTestDialog::OnCount)
ON_BN_CLICKED(IDOK, &CTestDialog::OnOk)
ON_BN_CLICKED(IDCANCEL, &CTestDialog::OnCancelCommand)
END_MESSAGE_MAP()

void CTestDialog::DoDataExchange(CDataExchange* pDX) {
  // The base exchange runs first. DDX_Control then attaches m_sorted and m_multiple to their
  // controls, which the list box tests depend on.
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SORTED, m_sorted);
  DDX_Control(pDX, IDC_MULTIPLE, m_multiple);
  DDX_Text(pDX, IDC_TEXT, m_strText);
  DDX_Text(pDX, IDC_NUMBER, m_nNumber);
}

void CTestDialog::OnCancelCommand() {
  ++m_cancels;
  // Each cancel is counted, but the dialog closes only when m_endOnCancel is set, so a test can
  // observe cancels while keeping the dialog open.
  if (m_endOnCancel) EndDialog(IDCANCEL);
}
