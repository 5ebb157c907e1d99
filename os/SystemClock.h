// The system clock as one 64-bit count of 100-nanosecond intervals since 1601-01-01 00:00 UTC.
#pragma once

#include <time.h>

#include <cstdint>

namespace os {

// A time of the C library's clocks (seconds and nanoseconds since 1970-01-01 00:00 UTC) as
// that count, the nanoseconds short of a whole interval dropped. For times from 1601 on.
uint64_t intervalsSince1601(const struct timespec& time);

// The system clock (CLOCK_REALTIME) now, as that count.
uint64_t systemTime();

}  // namespace os
