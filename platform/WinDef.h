// Basic types, handles and constants of the windowing layer, with their Windows names and values.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int* LPINT;
// These are pointer-sized, so a message parameter or result can carry a pointer or a handle.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef const char* LPCSTR;
// Text types are narrow throughout: LPCTSTR is char, as in a Windows build without UNICODE.
typedef const char* LPCTSTR;
typedef char* LPSTR;

#ifndef TRUE
// Each is guarded, so a header that defined it first does not clash.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles; only the platform layer knows what they point to.
struct HWND__;
// Each handle points to a distinct incomplete type, so handles of different kinds do not convert
// into each other.
typedef HWND__* HWND;
struct HICON__;
typedef HICON__* HICON;
// HCURSOR is the very same type as HICON, not a distinct handle.
typedef HICON HCURSOR;
struct HDC__;
typedef HDC__* HDC;

// Edges, not a size: the width is right - left and the height is bottom - top.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

// Only the low 16 bits of each half are kept: MAKEWPARAM(0x12345, 1) gives 0x2345 | 0x10000 =
// 0x12345.
inline WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
// These undo MAKEWPARAM half by half: from 0x12345, LOWORD gives 0x2345 and HIWORD gives 1.
inline WORD LOWORD(WPARAM value) { return static_cast<WORD>(value & 0xFFFFu); }
inline WORD HIWORD(WPARAM value) { return static_cast<WORD>((value >> 16) & 0xFFFFu); }

// Dialog results and command ids.
const int IDOK = 1;
const int IDCANCEL = 2;
const int IDYES = 6;
const int IDNO = 7;
// A control given IDC_STATIC has no id of its own that code can look up.
const int IDC_STATIC = -1;
const UINT ID_HELP = 0xE146;

// Message boxes.
const UINT MB_OK = 0x0;
const UINT MB_YESNO = 0x4;
// One message-box flags value is split by these masks: MB_TYPEMASK gives the buttons (MB_OK,
// MB_YESNO) and MB_ICONMASK gives the icon.
const UINT MB_TYPEMASK = 0xF;
const UINT MB_ICONHAND = 0x10;
const UINT MB_ICONQUESTION = 0x20;
const UINT MB_ICONEXCLAMATION = 0x30;
const UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
const UINT MB_ICONASTERISK = 0x40;
const UINT MB_ICONMASK = 0xF0;

// Messages and notifications.
const UINT WM_PAINT = 0x000F;
const UINT WM_ICONERASEBKGND = 0x0027;
const UINT WM_QUERYDRAGICON = 0x0037;
const UINT WM_COMMAND = 0x0111;
// BN_CLICKED is 0, so a click's WM_COMMAND wParam is MAKEWPARAM(id, 0), just the control id.
const UINT BN_CLICKED = 0;

// List boxes.
const int LB_ERR = -1;

// System metrics.
const int SM_CXICON = 11;
const int SM_CYICON = 12;

// Window styles.
const DWORD WS_POPUP = 0x80000000u;
const DWORD WS_CHILD = 0x40000000u;
const DWORD WS_VISIBLE = 0x10000000u;
const DWORD WS_DISABLED = 0x08000000u;
// WS_CAPTION is two bits, one of them WS_BORDER, so a test for it needs (style & WS_CAPTION) ==
// WS_CAPTION.
const DWORD WS_CAPTION = 0x00C00000u;
const DWORD WS_BORDER = 0x00800000u;
const DWORD WS_VSCROLL = 0x00200000u;
const DWORD WS_HSCROLL = 0x00100000u;
const DWORD WS_SYSMENU = 0x00080000u;
const DWORD WS_THICKFRAME = 0x00040000u;
const DWORD WS_GROUP = 0x00020000u;
const DWORD WS_TABSTOP = 0x00010000u;
// These reuse the bits of WS_GROUP and WS_TABSTOP, as in Windows. The bit means a title-bar box on
// a top-level window and a group or tab stop on a control.
const DWORD WS_MINIMIZEBOX = 0x00020000u;
const DWORD WS_MAXIMIZEBOX = 0x00010000u;
const DWORD WS_EX_APPWINDOW = 0x00040000u;

// Dialog styles.
const DWORD DS_FIXEDSYS = 0x0008u;
const DWORD DS_SETFONT = 0x0040u;
// DS_SHELLFONT is two bits, so a check for it must compare both of them.
const DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Control styles.
const DWORD BS_PUSHBUTTON = 0x0000u;
const DWORD BS_DEFPUSHBUTTON = 0x0001u;
const DWORD BS_MULTILINE = 0x2000u;
const DWORD ES_LEFT = 0x0000u;
const DWORD ES_AUTOHSCROLL = 0x0080u;
const DWORD ES_READONLY = 0x0800u;
const DWORD LBS_NOTIFY = 0x0001u;
const DWORD LBS_SORT = 0x0002u;
const DWORD LBS_MULTIPLESEL = 0x0008u;
const DWORD LBS_NOINTEGRALHEIGHT = 0x0100u;
const DWORD SS_LEFT = 0x0000u;
const DWORD SS_CENTER = 0x0001u;

// Font weight and character set of a dialog font.
const WORD FW_NORMAL = 400;
const BYTE DEFAULT_CHARSET = 1;
