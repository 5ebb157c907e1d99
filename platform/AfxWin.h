// The window classes the tool is written against: application, window, dialog, list box, data
// exchange with validation, message maps, painting and message boxes.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "ListLines.h"
#include "WinDef.h"

namespace platformtesting {
class ControlDriver;
}

#define afx_msg

class CCmdTarget;
class CDataExchange;
class CWnd;

// ---------------------------------------------------------------------------------------------
// Message maps: a static table per class, searched from the most derived class to its bases.

typedef void (CCmdTarget::*AFX_PMSG)();
typedef HCURSOR (CCmdTarget::*AFX_PMSG_CURSOR)();

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND, WM_PAINT, WM_QUERYDRAGICON; 0 ends the table
  UINT nCode;     // WM_COMMAND: the notification code (BN_CLICKED for a command)
  UINT nID;       // WM_COMMAND: the control or command id
  AFX_PMSG pfn;
  AFX_PMSG_CURSOR pfnCursor;  // WM_QUERYDRAGICON only
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
// clang-format off
#define END_MESSAGE_MAP()                                                          \
      {0, 0, 0, nullptr, nullptr}};                                                \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,        \
                                          &messageEntries[0]};                     \
    return &messageMap;                                                            \
  }
// clang-format on

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<AFX_PMSG>(memberFxn), nullptr},
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_WM_PAINT() {WM_PAINT, 0, 0, static_cast<AFX_PMSG>(&ThisClass::OnPaint), nullptr},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, nullptr, static_cast<AFX_PMSG_CURSOR>(&ThisClass::OnQueryDragIcon)},

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the handler of command nID with notification nCode; FALSE when no entry has it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry for the message along the chain of maps, or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// ---------------------------------------------------------------------------------------------
// Rectangles, device contexts, painting.

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }  // NOLINT
};

class CDC {
 public:
  CDC() = default;
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }
  // Draws the icon at its SM_CXICON by SM_CYICON size with its top-left corner at (x, y).
  BOOL DrawIcon(int x, int y, HICON hIcon);
  HDC m_hDC = nullptr;
};

// The device context of one paint of a window; only valid while the window paints.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
};

int GetSystemMetrics(int nIndex);

// ---------------------------------------------------------------------------------------------
// Windows and controls.

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The child control with the id, or null; the object belongs to the window.
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;

  // Sets the text; it is drawn with the next paint (see UpdateWindow).
  void SetWindowText(LPCSTR lpszString);
  void GetWindowText(CString& rString) const;
  // Gives focus to the window; returns the window that had it, or null.
  CWnd* SetFocus();
  BOOL IsIconic() const;
  // Paints what changed in the window now, without dispatching any input: the way a handler
  // that runs for long shows its progress.
  void UpdateWindow();
  void GetClientRect(LPRECT lpRect) const;
  // Sets the caption and taskbar icon (big) or the small icon; gives the one it replaces.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  // Runs the message through the window's map, or its default handling.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // A message box owned by the window; no caption: the application's name; no icon added.
  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
  // TRUE: controls into members, validated; FALSE: members into controls. FALSE on a failure.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  HWND m_hWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()
};

class CListBox : public CWnd {
 public:
  // Adds the line: in a sorted list box at its place in the case-folding order (after lines
  // that compare equal), else at the end. Gives its index, or LB_ERR.
  int AddString(LPCSTR lpszItem);
  // Adds the lines as AddString would, one after the other; into a list that does not sort, in
  // a single insertion, so that a long list fills in time that grows with its length. Gives
  // the number of lines the list then holds, or LB_ERR.
  int AddStrings(const ListLines& lines);
  // Removes line nIndex; gives the number of lines left, or LB_ERR for a bad index.
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  // The line's bytes as they were added; empty for a bad index.
  void GetText(int nIndex, CString& rString) const;
  // Single selection: the selected line or LB_ERR. Multiple selection: the line with the caret,
  // or LB_ERR when there is none.
  int GetCurSel() const;
  // Multiple selection only (LB_ERR otherwise): the number of selected lines, and up to
  // nMaxItems of their indices in ascending order.
  int GetSelCount() const;
  int GetSelItems(int nMaxItems, LPINT rgIndex) const;
};

// ---------------------------------------------------------------------------------------------
// Dialogs.

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Shows the dialog from its template and runs its message loop until EndDialog; gives the
  // result, or -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  // Runs once the window and its controls exist: shows the members in the controls. TRUE lets
  // the first control with a tab stop take the focus.
  virtual BOOL OnInitDialog();
  void EndDialog(int nResult);

  BOOL OnCmdMsg(UINT nID, int nCode) override;

 protected:
  virtual void OnOK();
  virtual void OnCancel();

  UINT m_nIDHelp;
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()

 private:
  friend class platformtesting::ControlDriver;
  BOOL CreateDialogWindow();
  void DestroyDialogWindow();

  UINT m_nIDTemplate;
  int m_nModalResult = -1;
  bool m_bEnded = false;
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------------------------
// Data exchange between a dialog's controls and its members.

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  // The control's window; remembered as the one a failure puts the focus on.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Ends the exchange: focus (and, for a field, selection of its text) to the last control.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

// Attaches the control object to the dialog's control nIDC (once).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// The control's whole text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// An unsigned decimal number: read like "%lu" over the first 63 characters (blanks, a sign,
// digits; the rest ignored; a minus sign wraps); a magnitude beyond 32 bits saturates.
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
// Fails with "Enter an integer between <min> and <max>." when value lies outside.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);

// ---------------------------------------------------------------------------------------------
// The application.

class CWinApp : public CCmdTarget {
 public:
  // No name: the application is named after its executable file, less the extension.
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The icon group nIDResource, or null; the handle stays valid for the program's life.
  HICON LoadIcon(UINT nIDResource) const;

  afx_msg void OnHelp();

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  CWnd* m_pMainWnd = nullptr;

 protected:
  // Where the class library would keep its settings; nothing is kept on Linux.
  void SetRegistryKey(LPCSTR lpszRegistryKey);

  DECLARE_MESSAGE_MAP()

 private:
  friend void AfxWinInit(const char* executablePath);
  CString m_strAppName;
  CString m_strRegistryKey;
  bool m_bNamed = false;
};

CWinApp* AfxGetApp();

// The application's name for an executable's path: the file name less its extension.
CString AfxAppNameFromPath(const char* path);
// Names the application (when its constructor did not) after the running executable, which
// the path names when /proc cannot.
void AfxWinInit(const char* executablePath);
// The program's entry: the user-interface system, then the application's InitInstance.
int AfxWinMain(int argc, char** argv);

// A message box titled with the application's name; with MB_OK and no icon it gets the
// warning icon.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// A sound of the frequency (Hz) for the duration (ms); on Linux the system's bell.
BOOL Beep(DWORD dwFreq, DWORD dwDuration);

// For a handler that runs for long, between two steps of its work: serves what the window
// system has sent meanwhile (paints, the window manager's are-you-alive requests, moves and
// resizes) and drops every input and close request among it unhandled, so that no other
// handler runs and nothing clicked or typed meanwhile is delivered later. Does nothing where
// no window system runs.
void AfxServeEventsDroppingInput();
