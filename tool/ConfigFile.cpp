// Config.txt: Save, its reading at dialog start, leaving the dialog with the offer to save.
#include "ConfigFile.h"

#include <cstring>
#include <sstream>

#include "Norvex_DimmingDlg.h"
#include "RegularFile.h"
#include "ReplacementFile.h"
#include "ShowData.h"

const char kConfigFileName[] = "Config.txt";

namespace {

// The text after the value's first double quote, up to the next one or the end of the line;
// null when there is no quote. *rest points past the closing quote, or at the end of the line.
const char* QuotedValue(const char* value, std::string& text, const char** rest) {
  const char* open = std::strchr(value, '"');
  if (open == nullptr) return nullptr;
  const char* start = open + 1;
  const char* close = std::strchr(start, '"');
  const char* end = close != nullptr ? close : start + std::strlen(start);
  text.assign(start, end);
  *rest = close != nullptr ? close + 1 : end;
  return start;
}

// A MODEL line ends its name at the first double quote and the line at a line end: a name
// holding either would come back as another name, or as a line of another key.
void AddModelLine(std::string& text, const CString& name, int32_t percent) {
  if (name.Find('"') >= 0 || name.Find('\n') >= 0) return;
  text += "MODEL:\"";
  text += name.GetString();
  text += "\",";
  text += std::to_string(percent);
  text += "\n";
}

// The file as Save writes it. While the loaded folder's models could not be read, the percents
// read from Config.txt stand in for them, so that saving drops none of them.
std::string ConfigText(CNorvexDimmingDlg& dlg) {
  std::string text = "Ambrel Dimming Config\n";
  text += "XPATH:\"";
  text += dlg.m_strLoadedFolder.GetString();
  text += "\"\n";
  if (dlg.m_bModelsRead) {
    for (const CModelRecord* model : g_models) {
      AddModelLine(text, model->m_strName, static_cast<int32_t>(model->m_nIntensity));
    }
  } else {
    for (const CModelIntensity* saved : g_savedIntensities) {
      AddModelLine(text, saved->m_strName, saved->m_nIntensity);
    }
  }
  for (int i = 0; i < dlg.m_listSequences.GetCount(); ++i) {
    CString entry;
    dlg.m_listSequences.GetText(i, entry);
    text += "SEQ:\"";
    text += SequenceEntryPath(entry).GetString();
    text += "\"\n";
  }
  return text;
}

}  // namespace

// Writes nothing while no show folder is loaded: an existing Config.txt keeps the intensities
// and sequences it saved. A failure leaves the old file, unless it had to be written in place
// (no temporary file can be made in its folder), and says why.
void CNorvexDimmingDlg::OnBnClickedSave() {
  if (g_strNetworksPath.IsEmpty()) return;
  if (!m_bFolderLoaded) return;
  if (m_bBusy != 0) return;
  m_bBusy = 1;
  os::ReplacementFile file;
  const bool saved =
      file.open(kConfigFileName, os::TemporaryName(), os::NoTemporary::WriteInPlace) &&
      file.write(ConfigText(*this)) && file.commit();
  if (!saved) {
    AfxMessageBox(CString("Config.txt could not be saved: ") + std::strerror(file.error()), MB_OK);
  }
  m_bBusy = 0;
}

// Runs once, at dialog start, with the lists still empty. Lines are read whole, whatever their
// length; a line may end in "\r\n". A saved folder that lacks a show file stops the reading.
// A Config.txt that is no regular file (a pipe, a device, a folder) is no configuration.
void CNorvexDimmingDlg::LoadConfig() {
  std::string content;
  if (!os::readRegularFile(kConfigFileName, content)) return;
  std::istringstream file(content);
  bool folderRead = false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char* text = line.c_str();
    while (*text == ' ') ++text;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) continue;
    const std::string key(text, colon);
    std::string value;
    const char* rest = nullptr;
    if (QuotedValue(colon + 1, value, &rest) == nullptr) continue;

    if (key == "XPATH") {
      m_strFolderPath = value.c_str();
      UpdateData(FALSE);
      folderRead = true;
      if (SetShowFolderPaths(m_strFolderPath) != 2) return;
    } else if (key == "SEQ") {
      // "Add Sequence" refuses such a path: its entry would end at the arrow, and a run
      // would take the text before it for the file.
      if (SequenceEntryIsDated(value.c_str())) continue;
      m_listSequences.AddString(MakeSequenceEntry(value.c_str()));
    } else if (key == "MODEL") {
      const char* comma = std::strchr(rest, ',');
      if (comma == nullptr) continue;
      auto* saved = new CModelIntensity;
      saved->m_strName = value.c_str();
      saved->m_nIntensity = DecimalValue(comma + 1);
      g_savedIntensities.push_back(saved);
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
