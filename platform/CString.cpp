// CString: byte storage, search and the two comparisons.
#include "CString.h"

#include <cstring>

// A null pointer becomes an empty string, so GetString never gives null.
CString::CString(const char* psz) : m_bytes(psz != nullptr ? psz : "") {}

// A null pointer or a length of zero or less gives an empty string; zero bytes within the length
// are kept.
CString::CString(const char* pch, int nLength) {
  if (pch != nullptr && nLength > 0) m_bytes.assign(pch, static_cast<size_t>(nLength));
}

CString& CString::operator=(const char* psz) {
  m_bytes = psz != nullptr ? psz : "";
  return *this;
}

CString& CString::operator+=(const CString& other) {
  m_bytes += other.m_bytes;
  return *this;
}

CString& CString::operator+=(const char* psz) {
  if (psz != nullptr) m_bytes += psz;
  return *this;
}

CString& CString::operator+=(char ch) {
  m_bytes += ch;
  return *this;
}

// iStart may equal the length: Find("", 3) on "abc" gives 3, while a start of 4 gives -1.
int CString::Find(const char* pszSub, int iStart) const {
  if (pszSub == nullptr || iStart < 0 || iStart > GetLength()) return -1;
  const size_t at = m_bytes.find(pszSub, static_cast<size_t>(iStart));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(char ch, int iStart) const {
  if (iStart < 0 || iStart > GetLength()) return -1;
  const size_t at = m_bytes.find(ch, static_cast<size_t>(iStart));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Compare(const char* psz) const {
  return std::strcmp(m_bytes.c_str(), psz != nullptr ? psz : "");
}

int CString::CompareNoCase(const char* psz) const {
  return AfxCompareNoCase(m_bytes.c_str(), psz != nullptr ? psz : "");
}

// Only ASCII A to Z fold, and bytes compare as unsigned, so 0xE9 sorts after 'z'; because capitals
// fold down, "_" (0x5F) sorts before "a". "abc" against "ABD" gives 'c' - 'd' = -1, and "ab"
// against "abc" gives 0 - 'c', a negative value.
int AfxCompareNoCase(const char* a, const char* b) {
  const auto fold = [](unsigned char c) -> int {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  };
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    const int ca = fold(*pa);
    const int cb = fold(*pb);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

CString operator+(const CString& a, const CString& b) {
  CString result(a);
  result += b;
  return result;
}

CString operator+(const CString& a, const char* b) {
  CString result(a);
  result += b;
  return result;
}

CString operator+(const char* a, const CString& b) {
  CString result(a);
  result += b;
  return result;
}

// Two CStrings compare by length and every byte, embedded zeros included; a comparison with a char
// pointer goes through strcmp and stops at the first zero.
bool operator==(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
