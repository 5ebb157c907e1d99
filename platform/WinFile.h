// File attributes and the last error code, with their Windows names, over the Linux file system.
#pragma once

#include "WinDef.h"

const DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
const DWORD FILE_ATTRIBUTE_READONLY = 0x01u;
const DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10u;
const DWORD FILE_ATTRIBUTE_DEVICE = 0x40u;  // a pipe, socket or device node
const DWORD FILE_ATTRIBUTE_NORMAL = 0x80u;

const DWORD ERROR_SUCCESS = 0;
const DWORD ERROR_FILE_NOT_FOUND = 2;
const DWORD ERROR_PATH_NOT_FOUND = 3;
const DWORD ERROR_ACCESS_DENIED = 5;
const DWORD ERROR_INVALID_NAME = 123;

// The attributes of what the path names (links followed), or INVALID_FILE_ATTRIBUTES with the
// reason in GetLastError. A regular file is FILE_ATTRIBUTE_NORMAL, or FILE_ATTRIBUTE_READONLY
// when nobody may write it; a folder FILE_ATTRIBUTE_DIRECTORY; anything else
// FILE_ATTRIBUTE_DEVICE.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// The error code of the last failed call on this thread.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
