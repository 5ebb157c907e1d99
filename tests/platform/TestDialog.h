// A small dialog of the platform tests: a template of its own and handlers that count.
#pragma once

#include "AfxWin.h"

enum {
  IDD_TEST_DIALOG = 500,
  IDD_PLAIN_DIALOG = 501,
  IDC_COUNT = 100,
  IDC_TEXT = 101,
  IDC_SORTED = 102,
  IDC_MULTIPLE = 103,
  IDC_NUMBER = 104,
};

class CTestDialog : public CDialogEx {
 public:
  CTestDialog() : CDialogEx(IDD_TEST_DIALOG) {}

  CListBox m_sorted;
  CListBox m_multiple;
  CString m_strText;
  UINT m_nNumber = 0;

  int m_counts = 0;  // clicks of IDC_COUNT
  int m_oks = 0;
  int m_cancels = 0;
  bool m_endOnCancel = false;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnCount() { ++m_counts; }
  afx_msg void OnOk() { ++m_oks; }
  afx_msg void OnCancelCommand();

  DECLARE_MESSAGE_MAP()
};

// The same controls without handlers of its own: the dialog base's map answers.
class CPlainDialog : public CDialogEx {
 public:
  CPlainDialog() : CDialogEx(IDD_PLAIN_DIALOG) {}
};
