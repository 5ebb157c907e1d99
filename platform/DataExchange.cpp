// Dialog data exchange: texts and unsigned numbers between controls and members, range checks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "AfxWin.h"
#include "PlatformInternal.h"

namespace {

// Thrown by Fail; ends the exchange in UpdateData.
struct ExchangeFailed {};

// "%lu" over the text: blanks, an optional sign, at least one digit. A minus sign negates
// modulo 2^32; a magnitude beyond 32 bits saturates (and then ignores the sign).
bool parseUnsigned(const char* text, UINT& value) {
  // "  42abc" gives 42, "-1" gives 4294967295, "99999999999" and "-99999999999" give 4294967295,
  // and "", "-" or "x1" give false with value untouched. Blanks are the space and tab through
  // carriage return.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    // Capping at each digit keeps the next step within 64 bits, since (2^32 - 1) * 10 + 9 fits
    // easily.
    if (magnitude > UINT32_MAX) {
      saturated = true;
      magnitude = UINT32_MAX;
    }
  }
  if (saturated) {
    value = UINT32_MAX;
  } else {
    const uint32_t m = static_cast<uint32_t>(magnitude);
    value = negative ? 0u - m : m;
  }
  return true;
}

}  // namespace

// Fail throws out of DoDataExchange; members exchanged before the failing control keep their new
// values.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// The id is recorded even when no such control exists, so a later Fail looks it up again and finds
// nothing to focus.
HWND CDataExchange::PrepareCtrl(int nIDC) {
  CWnd* control = m_pDlgWnd->GetDlgItem(nIDC);
  m_idLastControl = nIDC;
  m_bEditLastControl = FALSE;
  return control != nullptr ? control->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND hWnd = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return hWnd;
}

void CDataExchange::Fail() {
  // The focus moves only in the save direction.
  if (m_bSaveAndValidate && m_idLastControl != 0) {
    CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl);
    if (control != nullptr) {
      control->SetFocus();
      if (m_bEditLastControl) AfxSelectAllText(control);
    }
  }
  throw ExchangeFailed{};
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A control object already bound to a window is left as it is, so repeated UpdateData calls do
  // not attach it again.
  if (rControl.m_hWnd != nullptr) return;
  pDX->PrepareCtrl(nIDC);
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
  if (control != nullptr) AfxAttach(rControl, control->m_hWnd);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  pDX->PrepareEditCtrl(nIDC);
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    control->GetWindowText(value);
  } else {
    control->SetWindowText(value);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  pDX->PrepareEditCtrl(nIDC);
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    CString text;
    control->GetWindowText(text);
    // The class library reads at most 63 characters of a number field.
    const std::string head(text.GetString(), static_cast<size_t>(std::min(text.GetLength(), 63)));
    // On failure value keeps its previous content, since parseUnsigned writes it only on success.
    if (!parseUnsigned(head.c_str(), value)) {
      AfxMessageBox("Enter a positive integer.", MB_ICONEXCLAMATION);
      pDX->Fail();
    }
  } else {
    char text[16];
    // Sixteen bytes hold the ten digits of 4294967295 and the terminator.
    std::snprintf(text, sizeof text, "%u", value);
    control->SetWindowText(text);
  }
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  // When loading, the range is not checked.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  std::string message = "Enter an integer between %1 and %2.";
  // With 1 and 100 the message reads "Enter an integer between 1 and 100."; %1 is replaced first,
  // and a number never contains "%2".
  message.replace(message.find("%1"), 2, std::to_string(minVal));
  message.replace(message.find("%2"), 2, std::to_string(maxVal));
  AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
  pDX->Fail();
}
