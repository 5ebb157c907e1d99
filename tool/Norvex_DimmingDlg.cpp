// The main dialog: construction, data exchange, start, painting, the message map, the show-folder
// choice and its two readers, the intensity buttons, the sequence list, Save, the reading of
// Config.txt, leaving, and the handler of the rewrite run.
#include "Norvex_DimmingDlg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AfxDlgs.h"
#include "ConfigFile.h"
#include "RegularFile.h"
#include "ReplacementFile.h"
#include "SequenceRewrite.h"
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

  LoadConfig();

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
    if (SetShowFolderPaths(m_strFolderPath) != 2) {
      MessageBox(
          "Does NOT Appear to be an Norvex Folder - Can't find norvex_networks.xml or "
          "norvex_rgbeffects.xml");
    } else {
      ClearAllData();
      ReadShowFolder(true);
      ++g_nChangeCount;
    }
  }
  m_bBusy = 0;
}

// A folder whose models file could not be read still counts as loaded, so that Yes to the save
// question is never ignored; Save then keeps the percents that Config.txt held.
void CNorvexDimmingDlg::ReadShowFolder(bool folderKnown) {
  ReadNetworksFile();
  ReadEffectsFile();
  m_loadedShow.m_bFolderLoaded = folderKnown;
  m_loadedShow.m_bModelsRead = DocumentHoldsModels(g_xmlDoc);
  if (folderKnown) m_loadedShow.m_strFolder = m_strFolderPath;
}

int SetShowFolderPaths(const CString& folder) {
  g_strNetworksPath = folder + "/norvex_networks.xml";
  g_strEffectsPath = folder + "/norvex_rgbeffects.xml";
  int found = 0;
  if (FileExists(g_strNetworksPath)) ++found;
  if (FileExists(g_strEffectsPath)) ++found;
  return found;
}

// ---------------------------------------------------------------------------------------------
// The show folder's readers (ShowData.cpp does the work). A show file that exists but does not
// read whole is reported once, by its reader; the reader still takes what the document holds.

namespace {

CString ReportShowFile(const char* path, const ShowFileLoad& load, bool rootFound,
                       const char* noRoot) {
  const CString fault = ShowFileFault(path, load, rootFound, noRoot);
  if (!fault.IsEmpty()) AfxMessageBox(fault, MB_OK);
  return fault;
}

}  // namespace

// Controllers take consecutive channel blocks from g_nNextChannel on, in file order.
void CNorvexDimmingDlg::ReadNetworksFile() {
  const ShowFileLoad load =
      LoadShowFile(g_strNetworksPath, FileExists(g_strNetworksPath) != 0, g_xmlDoc);
  ControllersRead read = ReadControllers(g_xmlDoc, g_nNextChannel);
  m_loadedShow.m_strNetworksFault =
      ReportShowFile(g_strNetworksPath, load, read.rootFound, "no Networks element");
  g_controllers.reserve(g_controllers.size() + read.controllers.size());
  for (std::unique_ptr<CControllerRecord>& controller : read.controllers) {
    g_controllers.push_back(controller.release());
  }
  g_nNextChannel = read.nextChannel;
}

// Runs right after ReadNetworksFile, with g_models and the model list empty.
void CNorvexDimmingDlg::ReadEffectsFile() {
  const ShowFileLoad load =
      LoadShowFile(g_strEffectsPath, FileExists(g_strEffectsPath) != 0, g_xmlDoc);
  ModelsRead read = ReadModels(g_xmlDoc, g_controllers, g_nNextChannel);
  m_loadedShow.m_strEffectsFault =
      ReportShowFile(g_strEffectsPath, load, read.modelsFound, "no zorb element holding models");
  if (!read.modelsFound) return;
  g_models.reserve(g_models.size() + read.models.size());
  for (std::unique_ptr<CModelRecord>& model : read.models) g_models.push_back(model.release());
  // Like the outputs, the export is left as it was while a file of the show is damaged.
  if (!m_loadedShow.IsDamaged()) WriteModelsCsv(g_models);
  RebuildNameOrder();
  ApplySavedIntensities(g_models, g_savedIntensities);

  UpdateData(TRUE);  // a refused percent field does not stop the list
  FillModelList();
  UpdateData(FALSE);
}

void CNorvexDimmingDlg::FillModelList() {
  m_listModels.AddStrings(ModelListLines(g_models, g_nameOrder));
}

void CNorvexDimmingDlg::RefillModelList() {
  m_listModels.ResetContent();
  FillModelList();
}

// ---------------------------------------------------------------------------------------------
// The intensity buttons. A refused percent changes nothing; every other press counts a change,
// also one that changed no percent.

void CNorvexDimmingDlg::OnBnClickedSetAll() {
  if (!UpdateData(TRUE)) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;
  for (CModelRecord* model : g_models) model->m_nIntensity = m_nAllIntensity;
  RefillModelList();
  g_nChangeCount += 1;
  UpdateData(FALSE);
  m_bBusy = 0;
}

// Of models with the same name, the one that comes first in start order takes the percent.
void CNorvexDimmingDlg::OnBnClickedSetSelected() {
  if (!UpdateData(TRUE)) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;
  const int n = m_listModels.GetSelCount();
  if (n > 0) {
    std::vector<int> selected(static_cast<size_t>(n));
    const int fetched = m_listModels.GetSelItems(n, selected.data());
    selected.resize(static_cast<size_t>(fetched < 0 ? 0 : fetched));
    for (const int index : selected) {
      CString line;
      m_listModels.GetText(index, line);
      const CString name = ModelListLineName(line);
      for (CModelRecord* model : g_models) {
        if (model->m_strName == name) {
          model->m_nIntensity = m_nSelectedIntensity;
          break;
        }
      }
    }
  }
  RefillModelList();
  g_nChangeCount += 1;
  UpdateData(FALSE);
  m_bBusy = 0;
}

// ---------------------------------------------------------------------------------------------
// The sequence list.

namespace {

// The message that refuses a path, or null. Config.txt keeps paths in quotes, one a line, and
// an entry's path ends at the first marker, so those three could not come back as they went.
const char* SequencePathRefusal(const CString& path) {
  if (path.Find(',') >= 0) return "Please Remove the comma (,) embedded in the Filename";
  if (path.Find('|') >= 0) return "Please Remove the bar (|) embedded in the Filename";
  if (path.Find('"') >= 0) return "Please Remove the quote (\") embedded in the Filename";
  if (path.Find(kSequenceEntryMarker) >= 0) {
    return "Please Remove the arrow (-->) embedded in the Filename";
  }
  if (path.Find('\n') >= 0 || path.Find('\r') >= 0) {
    return "Please Remove the line break embedded in the Filename";
  }
  return nullptr;
}

}  // namespace

// The busy flag is tested only once the file dialog has closed: a choice made while another
// handler is under way is dropped. A listed path is compared byte for byte: here two names that
// differ only in case are two files.
void CNorvexDimmingDlg::OnBnClickedAddSequence() {
  CFileDialog F(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr, 0,
                TRUE);
  UpdateData(TRUE);
  F.GetOFN().lpstrFilter = "Sequence FSEQ (*.fseq)\0*.fseq\0\0";
  F.GetOFN().Flags |= 0x9000A;  // adds OFN_NOCHANGEDIR: the working folder stays as it is
  if (F.DoModal() == IDCANCEL) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;

  const CString C = F.GetPathName();
  if (const char* refusal = SequencePathRefusal(C)) {
    AfxMessageBox(refusal, MB_OK, 0);
    m_bBusy = 0;
    return;
  }
  bool duplicate = false;
  for (int i = 0; i < m_listSequences.GetCount() && !duplicate; ++i) {
    CString entry;
    m_listSequences.GetText(i, entry);
    duplicate = SequenceEntryPath(entry) == C;
  }
  if (!duplicate) {
    m_listSequences.AddString(MakeSequenceEntry(C));
    g_nChangeCount += 1;
  }
  UpdateData(FALSE);
  m_bBusy = 0;
}

void CNorvexDimmingDlg::OnBnClickedRemoveSequence() {
  UpdateData(TRUE);
  const int selected = m_listSequences.GetCurSel();
  if (selected == LB_ERR) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;
  m_listSequences.DeleteString(static_cast<UINT>(selected));
  UpdateData(FALSE);
  g_nChangeCount += 1;
  m_bBusy = 0;
}

// ---------------------------------------------------------------------------------------------
// Config.txt (ConfigFile.cpp makes and reads its text).

namespace {

// The file as Save writes it. While the loaded folder's models could not be read, the percents
// read from Config.txt stand in for them, so that saving drops none of them.
std::string SavedConfigText(CNorvexDimmingDlg& dlg) {
  std::vector<ConfigPercent> percents;
  if (dlg.m_loadedShow.m_bModelsRead) {
    percents.reserve(g_models.size());
    for (const CModelRecord* model : g_models) {
      percents.push_back({model->m_strName, static_cast<int32_t>(model->m_nIntensity)});
    }
  } else {
    percents.reserve(g_savedIntensities.size());
    for (const CModelIntensity* saved : g_savedIntensities) {
      percents.push_back({saved->m_strName, saved->m_nIntensity});
    }
  }
  std::vector<CString> paths;
  for (int i = 0; i < dlg.m_listSequences.GetCount(); ++i) {
    CString entry;
    dlg.m_listSequences.GetText(i, entry);
    paths.push_back(SequenceEntryPath(entry));
  }
  return ConfigText(dlg.m_loadedShow.m_strFolder, percents, paths);
}

}  // namespace

// Writes nothing while no show folder is loaded: an existing Config.txt keeps the intensities
// and sequences it saved. A failure leaves the old file, unless it had to be written in place
// (no temporary file can be made in its folder), and says why.
void CNorvexDimmingDlg::OnBnClickedSave() {
  if (g_strNetworksPath.IsEmpty()) return;
  if (!m_loadedShow.m_bFolderLoaded) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;
  os::ReplacementFile file;
  const bool saved =
      file.open(kConfigFileName, os::TemporaryName(), os::NoTemporary::WriteInPlace) &&
      file.write(SavedConfigText(*this)) && file.commit();
  if (!saved) {
    AfxMessageBox(CString("Config.txt could not be saved: ") + std::strerror(file.error()), MB_OK);
  }
  m_bBusy = 0;
}

// Runs once, at dialog start, with the lists still empty. A saved folder that lacks a show file
// stops the reading there: the lines after it take no effect and no show is read. A Config.txt
// that is no regular file (a pipe, a device, a folder) is no configuration.
void CNorvexDimmingDlg::LoadConfig() {
  std::string content;
  if (!os::readRegularFile(kConfigFileName, content)) return;
  bool folderRead = false;
  for (const ConfigLine& line : ReadConfigText(content)) {
    switch (line.key) {
      case ConfigKey::Folder:
        m_strFolderPath = line.value.c_str();
        UpdateData(FALSE);
        folderRead = true;
        if (SetShowFolderPaths(m_strFolderPath) != 2) return;
        break;
      case ConfigKey::Sequence:
        m_listSequences.AddString(MakeSequenceEntry(line.value.c_str()));
        break;
      case ConfigKey::Model: {
        auto* saved = new CModelIntensity;
        saved->m_strName = line.value.c_str();
        saved->m_nIntensity = line.percent;
        g_savedIntensities.push_back(saved);
        break;
      }
    }
  }
  ReadShowFolder(folderRead);
}

// The dialog ends here only: the Cancel button, Esc and closing the window all come here.
// The question comes after any change since the dialog opened, also after a Save, and is
// answered by Yes or No only (the box takes no Esc and no close request); only Yes saves.
void CNorvexDimmingDlg::OnBnClickedCancel() {
  if (g_nChangeCount != 0 &&
      MessageBox("Do You Wish to SAVE your Changes?", "", MB_YESNO) == IDYES) {
    OnBnClickedSave();
  }
  ClearAllData();
  CDialogEx::OnCancel();
}

// ---------------------------------------------------------------------------------------------
// The rewrite run (SequenceRewrite.cpp does the work).

// Show data read in part would dim the wrong channels, or none: while a show file is damaged
// the run shows its box again, and writes nothing.
void CNorvexDimmingDlg::OnBnClickedModifySequences() {
  if (m_loadedShow.IsDamaged()) {
    for (const CString* fault :
         {&m_loadedShow.m_strNetworksFault, &m_loadedShow.m_strEffectsFault}) {
      if (!fault->IsEmpty()) AfxMessageBox(*fault, MB_OK);
    }
    return;
  }
  const int n = m_listSequences.GetCount();
  for (int i = 0; i < n; ++i) {
    CString entry;
    m_listSequences.GetText(i, entry);
    if (!SequenceEntryIsDated(entry)) continue;
    m_strCurrentFile = SequenceEntryPath(entry);
    UpdateData(FALSE);
    // Shown now: the run serves the window system only at its progress ticks.
    if (CWnd* field = GetDlgItem(IDC_CURRENT_FILE)) field->UpdateWindow();
    const CString path = m_strCurrentFile;
    const int r = ModifySequence(path);
    Beep(1000, 200);
    // Input made while the file was copied goes now: neither a box nor, once the run is over,
    // the dialog gets it.
    AfxServeEventsDroppingInput();
    if (r != 0) MessageBox("Some Error in Modifing FSEQ File", "", MB_OK);
  }
}

// Only the frame field: re-reading the percent fields here could raise a message per frame.
void CNorvexDimmingDlg::SetFrameNumber(int nFrame) {
  m_nFrame = static_cast<UINT>(nFrame);
  CWnd* field = GetDlgItem(IDC_FRAME_NUMBER);
  if (field == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, "%u", m_nFrame);
  field->SetWindowText(text);
  field->UpdateWindow();
}

// Leaves the model list alone: its callers empty or refill it themselves.
void CNorvexDimmingDlg::ClearAllData() {
  DeleteShowRecords();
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
