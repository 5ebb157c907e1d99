// The system clock read from CLOCK_REALTIME and counted from 1601.
#include "SystemClock.h"

namespace os {

namespace {
const uint64_t kSecondsFrom1601To1970 = 11644473600ull;
const uint64_t kIntervalsPerSecond = 10000000ull;
const uint64_t kNanosecondsPerInterval = 100;
}  // namespace

uint64_t intervalsSince1601(const struct timespec& time) {
  return (static_cast<uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kIntervalsPerSecond +
         static_cast<uint64_t>(time.tv_nsec) / kNanosecondsPerInterval;
}

uint64_t systemTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return intervalsSince1601(now);
}

}  // namespace os
