// CString: an 8-bit byte string; what goes in comes out unchanged, whatever the encoding.
#pragma once

#include <string>

#include "WinDef.h"

class CString {
 public:
  CString() = default;
  CString(const char* psz);  // NOLINT: converts like the class library's string
  CString(const char* pch, int nLength);

  CString& operator=(const char* psz);
  CString& operator+=(const CString& other);
  CString& operator+=(const char* psz);
  CString& operator+=(char ch);

  int GetLength() const { return static_cast<int>(m_bytes.size()); }
  BOOL IsEmpty() const { return m_bytes.empty(); }
  void Empty() { m_bytes.clear(); }
  const char* GetString() const { return m_bytes.c_str(); }
  operator const char*() const { return m_bytes.c_str(); }  // NOLINT

  // Position of the first occurrence at or after iStart, or -1.
  int Find(const char* pszSub, int iStart = 0) const;
  int Find(char ch, int iStart = 0) const;

  // <0, 0 or >0: bytes compared as unsigned values from the left; a prefix is the smaller.
  int Compare(const char* psz) const;
  // The same with the letters A to Z taken as a to z.
  int CompareNoCase(const char* psz) const;

 private:
  std::string m_bytes;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);

// The case-folding comparison behind CompareNoCase, for zero-terminated texts.
int AfxCompareNoCase(const char* a, const char* b);
