// GetSystemTime64 from the operating system's clock, or from the clock a test puts in its place.
#include "SystemTime.h"

#include "SystemClock.h"

namespace {
uint64_t (*g_timeSource)() = nullptr;
}  // namespace

uint64_t GetSystemTime64() {
  if (g_timeSource != nullptr) return g_timeSource();
  return os::systemTime();
}

void setSystemTime64Source(uint64_t (*source)()) { g_timeSource = source; }
