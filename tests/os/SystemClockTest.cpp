// The system clock's count of 100-nanosecond intervals since 1601: the conversion on fixed
// times, and the clock read between two readings of the same clock.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "SystemClock.h"

// The expected counts are seconds times 10,000,000 plus nanoseconds divided by 100 and truncated,
// shifted so that zero seconds gives 116444736000000000: 123456789 ns adds 1234567, and its last
// 89 ns are dropped, as 99 ns alone are.
TEST(SystemClock, CountsHundredNanosecondIntervalsSince1601) {
  struct Row {
    const char* what;
    time_t seconds;
    long nanoseconds;
    uint64_t count;
  };
  const Row rows[] = {
      {"1601-01-01 00:00 UTC", -11644473600, 0, 0},
      {"1970-01-01 00:00 UTC", 0, 0, 116444736000000000ull},
      {"less than an interval is dropped", 0, 99, 116444736000000000ull},
      {"one interval", 0, 100, 116444736000000001ull},
      {"the last interval of a second", 0, 999999999, 116444736009999999ull},
      {"2023-11-14 22:13:20.123456789 UTC", 1700000000, 123456789, 133444736001234567ull},
      {"3000-12-31 23:59:59.9999999 UTC", 32535215999, 999999900, 441796895999999999ull},
  };
  for (const Row& row : rows) {
    const struct timespec time = {row.seconds, row.nanoseconds};
    EXPECT_EQ(os::intervalsSince1601(time), row.count) << row.what;
  }
}

TEST(SystemClock, ReadsTheRealTimeClock) {
  struct timespec before;
  struct timespec after;
  // The reading is bracketed by two CLOCK_REALTIME readings; EXPECT_LE lets all three be equal,
  // since the clock may not advance between such close calls.
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
  const uint64_t now = os::systemTime();
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
  EXPECT_LE(os::intervalsSince1601(before), now);
  EXPECT_LE(now, os::intervalsSince1601(after));
}
