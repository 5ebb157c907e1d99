// System time from the operating system's clock and time text without the C library's locale.
#include "WinTime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "SystemClock.h"

void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime == nullptr) return;
  // The 64-bit count is split in two: its low 32 bits go to dwLowDateTime and its high 32 bits to
  // dwHighDateTime.
  const uint64_t count = os::systemTime();
  lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(count);
  lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(count >> 32);
}

errno_t ctime_s(char* buffer, size_t numberOfElements, const time_t* sourceTime) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t kTextSize = 26;  // 24 characters, the line end and the terminator
  if (buffer == nullptr || numberOfElements == 0) return EINVAL;
  // The buffer is emptied before the other checks, so every failure after this point leaves the
  // empty text.
  buffer[0] = '\0';
  // The size is checked before the time, so a short buffer gives ERANGE even for a null or
  // out-of-range time.
  if (numberOfElements < kTextSize) return ERANGE;
  if (sourceTime == nullptr || *sourceTime < 0 || *sourceTime > kMaxTextTime) return EINVAL;
  struct tm local;
  // localtime_r writes into local rather than into a shared static struct.
  if (localtime_r(sourceTime, &local) == nullptr) return EINVAL;
  // These ranges guard the lookups into kDays and kMonths.
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
    return EINVAL;
  }
  // The English names come from the tables, so the C library's locale has no effect; %02d pads the
  // day to two digits.
  const int written =
      std::snprintf(buffer, numberOfElements, "%s %s %02d %02d:%02d:%02d %04d\n",
                    kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec, local.tm_year + 1900);
  // Any length other than 25 means some field came out wider than its slot; the partial text is
  // then cleared.
  if (written != static_cast<int>(kTextSize) - 1) {
    buffer[0] = '\0';
    return EINVAL;
  }
  return 0;
}
