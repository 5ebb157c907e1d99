// The main dialog: its members bound to the controls of template 102, and the program-wide
// objects that belong to it.
#pragma once

#include <tinyxml2.h>

#include <cstdint>

#include "AfxWin.h"
#include "ListText.h"  // the texts of the two lists' lines
#include "resource.h"

// What the show folder last read left beside the show data.
struct CLoadedShow {
  // The folder whose show files passed their test and were read, which Save writes; the folder
  // field may show a folder that was refused since.
  CString m_strFolder;
  bool m_bFolderLoaded = false;
  // The loaded folder's models file held its models; while not, Save writes the saved percents.
  bool m_bModelsRead = false;
  // While the show last read has a file that exists but did not read whole: the text of the box
  // its reader showed, which each rewrite run shows again instead of running. Empty otherwise.
  CString m_strNetworksFault;
  CString m_strEffectsFault;

  // A show read in part would give wrong channels: neither outputs nor Models.csv come of it.
  bool IsDamaged() const { return !m_strNetworksFault.IsEmpty() || !m_strEffectsFault.IsEmpty(); }
};

class CNorvexDimmingDlg : public CDialogEx {
 public:
  explicit CNorvexDimmingDlg(CWnd* pParent = nullptr);
  ~CNorvexDimmingDlg() override;

  enum { IDD = IDD_DIMMING_DIALOG };

  HICON m_hIcon;
  CListBox m_listSequences;
  CListBox m_listModels;
  CString m_strFolderPath;
  UINT m_nSelectedIntensity;
  UINT m_nAllIntensity;
  CString m_strCurrentFile;
  UINT m_nFrame;
  int m_bBusy;  // set while an editing handler does its work, so that no other starts
  CLoadedShow m_loadedShow;

  // Drops every controller, model and saved intensity, and empties the sequence list.
  void ClearAllData();
  // The show folder's two readers, run one after the other: each loads its file into g_xmlDoc,
  // shows the box of a file that could not be read whole, and puts the records into the lists.
  void ReadNetworksFile();
  void ReadEffectsFile();
  // Both readers, then the loaded folder: the folder shown when it is known (its two files
  // passed their test), whether or not they read whole; none otherwise.
  void ReadShowFolder(bool folderKnown);
  // Adds one line per model to the model list, in name order; the refill empties it first.
  void FillModelList();
  void RefillModelList();
  // Restores the show folder, the intensities and the sequence list from Config.txt, then
  // reads the show folder.
  void LoadConfig();
  // Shows the index of the frame being rewritten.
  void SetFrameNumber(int nFrame);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnBnClickedOk();
  afx_msg void OnBnClickedChooseFolder();
  afx_msg void OnBnClickedCancel();
  afx_msg void OnBnClickedSave();
  afx_msg void OnBnClickedAddSequence();
  afx_msg void OnBnClickedRemoveSequence();
  afx_msg void OnBnClickedSetAll();
  afx_msg void OnBnClickedSetSelected();
  afx_msg void OnBnClickedModifySequences();

  DECLARE_MESSAGE_MAP()
};

extern int32_t g_nNextChannel;  // next free channel while the controllers are read

// Points both show-file paths into the folder; gives how many of the two name an existing file.
int SetShowFolderPaths(const CString& folder);

// Non-zero when the path names a regular file (a folder, pipe or device is no file to load).
int FileExists(const char* path);

extern CNorvexDimmingDlg* g_pDlg;
extern int g_nChangeCount;         // changes since the dialog opened; never reset
extern CString g_strNetworksPath;  // the show folder's norvex_networks.xml
extern CString g_strEffectsPath;   // the show folder's norvex_rgbeffects.xml
extern tinyxml2::XMLDocument g_xmlDoc;
