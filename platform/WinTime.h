// The system time as a 64-bit count and the C runtime's time-to-text conversion, for Linux.
#pragma once

#include <sys/stat.h>  // stat: a file's status, with st_mtime its last-modification time

#include <ctime>

#include "WinDef.h"

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, in two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime);

typedef int errno_t;

// The last time ctime_s can show: 3000-12-31 23:59:59 UTC.
const time_t kMaxTextTime = 32535215999;

// The 24-character text of a time in local time, "Wed Jan 02 02:03:55 1980", and a line end,
// with English day and month names and a two-digit day. 0 on success; EINVAL for a null
// argument or a time before 1970 or after kMaxTextTime, ERANGE for a buffer shorter than 26
// bytes; on a failure the buffer (when there is one) holds the empty text.
errno_t ctime_s(char* buffer, size_t numberOfElements, const time_t* sourceTime);
