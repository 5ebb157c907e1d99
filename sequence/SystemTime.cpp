// GetSystemTime64 from the Linux real-time clock, in the two 32-bit halves of a file time.
#include "SystemTime.h"

#include <time.h>

namespace {

struct FileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// Seconds from 1601-01-01 to 1970-01-01.
const uint64_t kEpochDifference = 11644473600ull;

void GetSystemTimeAsFileTime(FileTime* ft) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t seconds = static_cast<uint64_t>(ts.tv_sec) + kEpochDifference;
  const uint64_t t = seconds * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
  ft->dwLowDateTime = static_cast<uint32_t>(t & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<uint32_t>(t >> 32);
}

uint64_t (*g_timeSource)() = nullptr;

}  // namespace

uint64_t GetSystemTime64() {
  if (g_timeSource != nullptr) return g_timeSource();
  FileTime ft;
  GetSystemTimeAsFileTime(&ft);
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

void setSystemTime64Source(uint64_t (*source)()) { g_timeSource = source; }
