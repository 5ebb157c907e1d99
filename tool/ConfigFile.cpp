// Config.txt: Save, its reading at dialog start, leaving the dialog with the offer to save, and
// the all-or-nothing replacement of the file.
#include "ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Norvex_DimmingDlg.h"
#include "ShowData.h"

const char kConfigFileName[] = "Config.txt";

namespace {

// The file that a chain of symbolic links ends at (it need not exist); the path itself when it
// is no link; empty when the chain cannot be followed.
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::string();
    std::string next(target, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return std::string();  // a loop of links
}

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
bool LineCanCarry(const CString& name) { return name.Find('"') < 0 && name.Find('\n') < 0; }

}  // namespace

CReplacementFile::~CReplacementFile() { Discard(); }

void CReplacementFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
}

bool CReplacementFile::Open(const char* path) {
  Discard();
  m_failed = false;
  m_target = LinkTarget(path);
  if (m_target.empty()) return false;

  // The test that fopen's "w" would make, without emptying the file: one that cannot be
  // opened for writing stays as it is.
  bool existed = false;
  struct stat status;
  const int probe = open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) {
    const bool regular = fstat(probe, &status) == 0 && S_ISREG(status.st_mode);
    close(probe);
    if (!regular) return false;
    existed = true;
  } else if (errno != ENOENT) {
    return false;
  }

  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    m_temporary =
        m_target + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    // 0666 less the umask, as fopen makes a new file.
    m_fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0 && errno != EEXIST) break;
  }
  if (m_fd < 0) {
    m_temporary.clear();
    return false;
  }
  if (existed && fchmod(m_fd, status.st_mode & 07777) != 0) {
    Discard();
    return false;
  }
  return true;
}

bool CReplacementFile::Write(const std::string& bytes) {
  if (m_fd < 0 || m_failed) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CReplacementFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = !m_failed && fsync(m_fd) == 0;
  ok = close(m_fd) == 0 && ok;
  m_fd = -1;
  ok = ok && rename(m_temporary.c_str(), m_target.c_str()) == 0;
  if (ok) m_temporary.clear();
  Discard();
  return ok;
}

// Writes nothing while no show folder is loaded: an existing Config.txt keeps the intensities
// and sequences it saved. A failure leaves the old file and shows nothing.
void CNorvexDimmingDlg::OnBnClickedSave() {
  if (g_strNetworksPath.IsEmpty()) return;
  if (!m_bFolderLoaded) return;
  if (m_bBusy != 0) return;
  CReplacementFile file;
  if (!file.Open(kConfigFileName)) return;
  m_bBusy = 1;

  std::string text = "Ambrel Dimming Config\n";
  text += "XPATH:\"";
  text += m_strLoadedFolder.GetString();
  text += "\"\n";
  for (const CModelRecord* model : g_models) {
    if (!LineCanCarry(model->m_strName)) continue;
    text += "MODEL:\"";
    text += model->m_strName.GetString();
    text += "\",";
    text += std::to_string(static_cast<int32_t>(model->m_nIntensity));
    text += "\n";
  }
  for (int i = 0; i < m_listSequences.GetCount(); ++i) {
    CString entry;
    m_listSequences.GetText(i, entry);
    text += "SEQ:\"";
    text += SequenceEntryPath(entry).GetString();
    text += "\"\n";
  }
  if (file.Write(text)) file.Commit();
  m_bBusy = 0;
}

// Runs once, at dialog start, with the lists still empty. Lines are read whole, whatever their
// length; a line may end in "\r\n". A saved folder that lacks a show file stops the reading.
void CNorvexDimmingDlg::LoadConfig() {
  std::ifstream file(kConfigFileName, std::ios::binary);
  if (!file.is_open()) return;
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
      if (static_cast<size_t>(SequenceEntryPath(value.c_str()).GetLength()) != value.size()) {
        continue;
      }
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
  file.close();
  ReadNetworksFile();
  ReadEffectsFile();
  if (folderRead && ShowModelsWereRead()) {
    m_strLoadedFolder = m_strFolderPath;
    m_bFolderLoaded = true;
  }
}

// The dialog ends here only: the Cancel button, Esc and closing the window all come here.
// The question comes after any change since the dialog opened, also after a Save; only Yes
// saves (No, Esc and closing the box do not).
void CNorvexDimmingDlg::OnBnClickedCancel() {
  if (g_nChangeCount != 0 &&
      MessageBox("Do You Wish to SAVE your Changes?", "", MB_YESNO) == IDYES) {
    OnBnClickedSave();
  }
  ClearAllData();
  CDialogEx::OnCancel();
}
