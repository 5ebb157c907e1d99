// The application object, its name, and the prompts that go through the prompt service.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "AfxDlgs.h"
#include "AfxWin.h"
#include "Prompts.h"
#include "Resources.h"

namespace {
// Set by the most recently constructed application; a destructor clears it only while it still
// points at that object, so AfxGetApp gives null once that object is gone.
CWinApp* g_pApp = nullptr;

// The title of prompts: the application's name, or an empty text when no application exists or an
// unnamed one has not yet passed AfxWinInit.
std::string appName() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
}

// Pairs of zero-terminated texts up to the empty one.
std::vector<std::pair<std::string, std::string>> splitFilter(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (filter == nullptr) return pairs;
  // The stored "Text\0*.txt\0\0" gives one pair, and an empty description ends the walk; an empty
  // patterns text is kept as a last pair and ends the walk without stepping past its zero.
  while (*filter != '\0') {
    std::string description = filter;
    filter += description.size() + 1;
    std::string patterns = filter;
    pairs.emplace_back(description, patterns);
    if (patterns.empty()) break;
    filter += patterns.size() + 1;
  }
  return pairs;
}
}  // namespace

// A name given here marks the application named, so AfxWinInit keeps it; m_pszAppName points into
// the member string's storage.
CWinApp::CWinApp(LPCSTR lpszAppName) {
  if (lpszAppName != nullptr) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName;
    m_bNamed = true;
  }
  g_pApp = this;
}

CWinApp::~CWinApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

// The pointer refers to the member copy, not the caller's text; a null key becomes empty.
void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey;
}

// There is no help file to open on Linux.
void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_pApp; }

// "/usr/bin/tool.bin" gives "tool", "/opt/x.d/tool" gives "tool" (the dot is looked for only in
// the file name), "a.tar.gz" gives "a.tar", and ".hidden" gives an empty name.
CString AfxAppNameFromPath(const char* path) {
  if (path == nullptr) return CString();
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  return CString(name, static_cast<int>(length));
}

// readlink writes no terminator, so at most PATH_MAX - 1 bytes are read and one zero is added;
// when it fails the given path is used, and a null one yields an empty name.
void AfxWinInit(const char* executablePath) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->m_bNamed) return;
  char link[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
  if (n > 0) {
    link[n] = '\0';
    executablePath = link;
  }
  app->m_strAppName = AfxAppNameFromPath(executablePath);
  app->m_pszAppName = app->m_strAppName;
  app->m_bNamed = true;
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
  // MB_OK alone gains the exclamation icon; MB_YESNO, or any call naming an icon, goes through as
  // given. The help id is not used.
  if ((nType & MB_ICONMASK) == 0 && (nType & MB_TYPEMASK) == MB_OK) nType |= MB_ICONEXCLAMATION;
  PromptRequest request;
  request.kind = PromptKind::AppMessageBox;
  request.owner = nullptr;  // the active window; the main window may have ended already
  request.title = appName();
  request.text = lpszText != nullptr ? lpszText : "";
  request.icon = nType & MB_ICONMASK;
  request.buttons = nType & MB_TYPEMASK;
  return AfxGetPromptService().Ask(request).result;
}

// Unlike AfxMessageBox, no icon is added, and this window owns the prompt.
int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  PromptRequest request;
  request.kind = PromptKind::WindowMessageBox;
  request.owner = this;
  request.title = lpszCaption != nullptr ? lpszCaption : appName();
  request.text = lpszText != nullptr ? lpszText : "";
  request.icon = nType & MB_ICONMASK;
  request.buttons = nType & MB_TYPEMASK;
  return AfxGetPromptService().Ask(request).result;
}

BOOL Beep(DWORD dwFreq, DWORD dwDuration) {
  PromptRequest request;
  request.kind = PromptKind::Beep;
  request.frequency = dwFreq;
  request.duration = dwDuration;
  AfxGetPromptService().Ask(request);
  return TRUE;
}

// The OPENFILENAME pointers refer to this object's own strings, which last as long as the dialog
// because it cannot be copied; a size of zero becomes the structure's own size.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd, DWORD dwSize, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_pParentWnd(pParentWnd),
      m_ofn(),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName) {
  if (lpszFilter != nullptr) {
    for (const char* p = lpszFilter; *p != '\0'; ++p) m_strFilter += *p == '|' ? '\0' : *p;
    // The extra zero ends the list even when the filter lacks the closing "||": "Text|*.txt"
    // becomes "Text\0*.txt\0", and the string's own terminator supplies the empty text.
    m_strFilter += '\0';
  }
  m_ofn.lStructSize = dwSize != 0 ? dwSize : static_cast<DWORD>(sizeof(OPENFILENAME));
  m_ofn.lpstrFilter = lpszFilter != nullptr ? m_strFilter.GetString() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrInitialFile = lpszFileName != nullptr ? m_strFileName.GetString() : nullptr;
  m_ofn.lpstrDefExt = lpszDefExt != nullptr ? m_strDefExt.GetString() : nullptr;
  m_ofn.Flags = dwFlags;
}

INT_PTR CFileDialog::DoModal() {
  PromptRequest request;
  request.kind = m_bOpenFileDialog ? PromptKind::FileOpen : PromptKind::FileSave;
  request.owner = m_pParentWnd;
  // Changes made through GetOFN to the initial file, the filter and the flags reach the prompt;
  // the default extension and the filter index are not sent.
  request.initialPath = m_ofn.lpstrInitialFile != nullptr ? m_ofn.lpstrInitialFile : "";
  request.filters = splitFilter(m_ofn.lpstrFilter);
  request.flags = m_ofn.Flags;
  const PromptAnswer answer = AfxGetPromptService().Ask(request);
  // Any answer but IDOK becomes IDCANCEL and leaves the previous path in place.
  if (answer.result != IDOK) return IDCANCEL;
  m_strPathName = answer.path.c_str();
  return IDOK;
}

CFolderPickerDialog::CFolderPickerDialog(LPCSTR lpszFolder, DWORD dwFlags, CWnd* pParentWnd, DWORD,
                                         BOOL)
    : m_strFolder(lpszFolder), m_dwFlags(dwFlags), m_pParentWnd(pParentWnd) {}

INT_PTR CFolderPickerDialog::DoModal() {
  PromptRequest request;
  request.kind = PromptKind::FolderPicker;
  request.owner = m_pParentWnd;
  request.initialPath = m_strFolder.GetString();
  request.flags = m_dwFlags;
  const PromptAnswer answer = AfxGetPromptService().Ask(request);
  if (answer.result != IDOK) return IDCANCEL;
  m_strPathName = answer.path.c_str();
  return IDOK;
}

const char* AfxPromptKindName(PromptKind kind) {
  switch (kind) {
    case PromptKind::AppMessageBox:
      return "AfxMessageBox";
    case PromptKind::WindowMessageBox:
      return "MessageBox";
    case PromptKind::FolderPicker:
      return "folder picker";
    case PromptKind::FileOpen:
      return "file-open dialog";
    case PromptKind::FileSave:
      return "file-save dialog";
    case PromptKind::Beep:
      return "Beep";
  }
  // Reached only for a value outside the enumerators.
  return "prompt";
}
