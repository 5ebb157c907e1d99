// The folder picker and the file dialog.
#pragma once

#include "AfxWin.h"

const DWORD OFN_READONLY = 0x00000001u;
const DWORD OFN_OVERWRITEPROMPT = 0x00000002u;
const DWORD OFN_HIDEREADONLY = 0x00000004u;
const DWORD OFN_NOCHANGEDIR = 0x00000008u;
const DWORD OFN_PATHMUSTEXIST = 0x00000800u;
const DWORD OFN_FILEMUSTEXIST = 0x00001000u;
const DWORD OFN_NOTESTFILECREATE = 0x00010000u;
const DWORD OFN_EXPLORER = 0x00080000u;

// The settings of a file dialog that its owner may change before showing it.
struct OPENFILENAME {
  DWORD lStructSize;
  // Pairs of zero-terminated texts, a description and its patterns ("*.a;*.b"), ended by an
  // empty text; null for none.
  LPCSTR lpstrFilter;
  DWORD nFilterIndex;
  LPCSTR lpstrInitialFile;
  LPCSTR lpstrDefExt;
  DWORD Flags;
};

class CFileDialog {
 public:
  // lpszFilter, when given, is "description|patterns|...||"; the dialog never changes the
  // process's working folder.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                       LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr, DWORD dwSize = 0,
                       BOOL bVistaStyle = TRUE);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  OPENFILENAME& GetOFN() { return m_ofn; }
  // IDOK when a file was chosen, else IDCANCEL.
  virtual INT_PTR DoModal();
  CString GetPathName() const { return m_strPathName; }

 private:
  BOOL m_bOpenFileDialog;
  CWnd* m_pParentWnd;
  OPENFILENAME m_ofn;
  CString m_strFilter;  // the constructor's filter with its bars turned into zero bytes
  CString m_strDefExt;
  CString m_strFileName;
  CString m_strPathName;
};

class CFolderPickerDialog {
 public:
  explicit CFolderPickerDialog(LPCSTR lpszFolder = nullptr, DWORD dwFlags = 0,
                               CWnd* pParentWnd = nullptr, DWORD dwSize = 0,
                               BOOL fNonFileSystemFolders = FALSE);
  virtual ~CFolderPickerDialog() = default;
  CFolderPickerDialog(const CFolderPickerDialog&) = delete;
  CFolderPickerDialog& operator=(const CFolderPickerDialog&) = delete;

  // IDOK when a folder was chosen, else IDCANCEL.
  virtual INT_PTR DoModal();
  CString GetPathName() const { return m_strPathName; }
  CString GetFolderPath() const { return m_strPathName; }

 private:
  CString m_strFolder;
  DWORD m_dwFlags;
  CWnd* m_pParentWnd;
  CString m_strPathName;
};
