// The one road of every modal prompt and of the beep: message boxes, pickers, the sound.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "WinDef.h"

class CWnd;

enum class PromptKind {
  AppMessageBox,     // AfxMessageBox: titled with the application's name
  WindowMessageBox,  // CWnd::MessageBox: the caller's caption, owned by the window
  FolderPicker,      // CFolderPickerDialog
  FileOpen,          // CFileDialog in open mode
  FileSave,          // CFileDialog in save mode
  Beep,              // Beep: not modal, answers nothing
};

const char* AfxPromptKindName(PromptKind kind);

struct PromptRequest {
  PromptKind kind = PromptKind::AppMessageBox;
  CWnd* owner = nullptr;    // the window the prompt belongs to; none: the active window
  std::string title;        // message boxes: the caption shown
  std::string text;         // message boxes: the message
  UINT icon = 0;            // message boxes: an MB_ICON* value, 0 for none
  UINT buttons = MB_OK;     // message boxes: MB_OK or MB_YESNO
  std::string initialPath;  // pickers: the folder or file to start from, may be empty
  std::vector<std::pair<std::string, std::string>> filters;  // file dialogs: (text, pattern)
  DWORD flags = 0;      // file dialogs: OFN_* flags; folder picker: its flags
  DWORD frequency = 0;  // beep: in hertz
  DWORD duration = 0;   // beep: in milliseconds
};

struct PromptAnswer {
  int result = IDCANCEL;  // IDOK, IDCANCEL, IDYES or IDNO; ignored for a beep
  std::string path;       // pickers: the chosen folder or file when the result is IDOK
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  virtual PromptAnswer Ask(const PromptRequest& request) = 0;
};

// The service in force: the one installed last, or the one that shows real windows.
PromptService& AfxGetPromptService();
// Installs a service (null: back to real windows); gives the one it replaces.
PromptService* AfxSetPromptService(PromptService* service);
