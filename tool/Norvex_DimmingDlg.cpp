// The main dialog: construction, data exchange, start, painting, message map, show-folder choice.
#include "Norvex_DimmingDlg.h"

#include "AfxDlgs.h"
#include "ShowData.h"
#include "WinFile.h"

CNorvexDimmingDlg* g_pDlg = nullptr;
int g_nChangeCount = 0;
CString g_strNetworksPath;
CString g_strEffectsPath;
tinyxml2::XMLDocument g_xmlDoc(true, tinyxml2::PRESERVE_WHITESPACE);
int32_t g_nNextChannel = 0;

CNorvexDimmingDlg::CNorvexDimmingDlg(CWnd* pParent)
    : CDialogEx(IDD_DIMMING_DIALOG, pParent),
      m_hIcon(nullptr),
      m_nSelectedIntensity(30),
      m_nAllIntensity(30),
      m_nFrame(0),
      m_bBusy(0) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CNorvexDimmingDlg::~CNorvexDimmingDlg() {}

void CNorvexDimmingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SEQUENCE_LIST, m_listSequences);
  DDX_Control(pDX, IDC_MODEL_LIST, m_listModels);
  DDX_Text(pDX, IDC_FOLDER_PATH, m_strFolderPath);
  DDX_Text(pDX, IDC_SELECTED_INTENSITY, m_nSelectedIntensity);
  DDV_MinMaxUInt(pDX, m_nSelectedIntensity, 3, 100);
  DDX_Text(pDX, IDC_ALL_INTENSITY, m_nAllIntensity);
  DDV_MinMaxUInt(pDX, m_nAllIntensity, 3, 100);
  DDX_Text(pDX, IDC_CURRENT_FILE, m_strCurrentFile);
  DDX_Text(pDX, IDC_FRAME_NUMBER, m_nFrame);
}

BEGIN_MESSAGE_MAP(CNorvexDimmingDlg, CDialogEx)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDOK, &CNorvexDimmingDlg::OnBnClickedOk)
ON_BN_CLICKED(IDC_CHOOSE_FOLDER, &CNorvexDimmingDlg::OnBnClickedChooseFolder)
ON_BN_CLICKED(IDCANCEL, &CNorvexDimmingDlg::OnBnClickedCancel)
ON_BN_CLICKED(IDC_SAVE, &CNorvexDimmingDlg::OnBnClickedSave)
ON_BN_CLICKED(IDC_ADD_SEQUENCE, &CNorvexDimmingDlg::OnBnClickedAddSequence)
ON_BN_CLICKED(IDC_REMOVE_SEQUENCE, &CNorvexDimmingDlg::OnBnClickedRemoveSequence)
ON_BN_CLICKED(IDC_SET_ALL, &CNorvexDimmingDlg::OnBnClickedSetAll)
ON_BN_CLICKED(IDC_SET_SELECTED, &CNorvexDimmingDlg::OnBnClickedSetSelected)
ON_BN_CLICKED(IDC_MODIFY_SEQUENCES, &CNorvexDimmingDlg::OnBnClickedModifySequences)
END_MESSAGE_MAP()

BOOL CNorvexDimmingDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  g_pDlg = this;

  return TRUE;
}

// Minimised, the dialog draws its icon in the middle of its client area.
void CNorvexDimmingDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);

    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;

    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CNorvexDimmingDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Enter with the focus off the push buttons: the dialog stays as it is.
void CNorvexDimmingDlg::OnBnClickedOk() {}

// The dialog ends here only: the Cancel button, Esc and closing the window all come here.
void CNorvexDimmingDlg::OnBnClickedCancel() { CDialogEx::OnCancel(); }

// The folder shows, and both paths point into it, before its test; only a folder that holds
// both show files replaces the show data.
void CNorvexDimmingDlg::OnBnClickedChooseFolder() {
  if (m_bBusy) return;
  m_bBusy = 1;
  UpdateData(TRUE);  // a refused percent field does not stop the choice
  m_listModels.ResetContent();

  CFolderPickerDialog dlgFolder;
  if (dlgFolder.DoModal() == IDOK) {
    m_strFolderPath = dlgFolder.GetPathName();
    UpdateData(FALSE);
    g_strNetworksPath = m_strFolderPath + "/norvex_networks.xml";
    g_strEffectsPath = m_strFolderPath + "/norvex_rgbeffects.xml";
    int found = 0;
    if (FileExists(g_strNetworksPath)) ++found;
    if (FileExists(g_strEffectsPath)) ++found;
    if (found != 2) {
      MessageBox(
          "Does NOT Appear to be an Norvex Folder - Can't find norvex_networks.xml or "
          "norvex_rgbeffects.xml");
    } else {
      ClearAllData();
      ReadNetworksFile();
      ReadEffectsFile();
      ++g_nChangeCount;
    }
  }
  m_bBusy = 0;
}

// The handlers below are routed here and do their work once the configuration file, the
// sequence list, the intensity editing and the rewrite run exist.
void CNorvexDimmingDlg::OnBnClickedSave() {}
void CNorvexDimmingDlg::OnBnClickedAddSequence() {}
void CNorvexDimmingDlg::OnBnClickedRemoveSequence() {}
void CNorvexDimmingDlg::OnBnClickedSetAll() {}
void CNorvexDimmingDlg::OnBnClickedSetSelected() {}
void CNorvexDimmingDlg::OnBnClickedModifySequences() {}

// Leaves the model list alone: its callers empty or refill it themselves.
void CNorvexDimmingDlg::ClearAllData() {
  for (CControllerRecord* controller : g_controllers) delete controller;
  g_controllers.clear();
  for (CModelRecord* model : g_models) delete model;
  g_models.clear();
  for (CModelIntensity* saved : g_savedIntensities) delete saved;
  g_savedIntensities.clear();
  g_nameOrder.clear();
  g_nNextChannel = 0;
  m_listSequences.ResetContent();
}

int FileExists(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Not found, no such folder, no access, or any other reason: no file.
    return 0;
  }
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 ? 1 : 0;
}
