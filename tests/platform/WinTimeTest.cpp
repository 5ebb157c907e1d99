// The time text of files and the system time count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "SystemClock.h"
#include "TimeZone.h"
#include "WinTime.h"
#include "WorkDir.h"

namespace {

using testsupport::TimeZone;

std::string timeText(time_t t) {
  // 26 bytes fit the 24-character time text plus its newline and terminating zero.
  char buffer[26];
  // Filling with 'x' means a result without a terminating zero would show up as garbage in the
  // returned string.
  std::memset(buffer, 'x', sizeof buffer);
  const errno_t result = ctime_s(buffer, sizeof buffer, &t);
  // On failure, the error number is returned as text so it compares like a successful result.
  return result == 0 ? std::string(buffer) : "error " + std::to_string(result);
}

}  // namespace

TEST(TimeText, ShowsLocalTimeWithEnglishNamesAndATwoDigitDay) {
  struct Row {
    const char* zone;
    time_t time;
    const char* text;
  };
  // Each row sets the TZ string before formatting. "XYZ-5" is five hours east under POSIX's
  // inverted sign, and "ABC+3" is three hours west, which moves time 0 back before the epoch's
  // day.
  const Row rows[] = {
      {"UTC0", 315626635, "Wed Jan 02 02:03:55 1980\n"},  // a day below 10
      {"UTC0", 1700000000, "Tue Nov 14 22:13:20 2023\n"},
      {"UTC0", 0, "Thu Jan 01 00:00:00 1970\n"},
      {"UTC0", kMaxTextTime, "Wed Dec 31 23:59:59 3000\n"},
      {"XYZ-5", 315626635, "Wed Jan 02 07:03:55 1980\n"},  // five hours east
      {"ABC+3", 0, "Wed Dec 31 21:00:00 1969\n"},          // local time may lie before 1970
  };
  for (const Row& row : rows) {
    TimeZone zone(row.zone);
    EXPECT_EQ(timeText(row.time), row.text) << row.zone << " " << row.time;
  }
}

TEST(TimeText, FailsForATimeItCannotShowAndForAShortBuffer) {
  TimeZone zone("UTC0");
  EXPECT_EQ(timeText(-1), "error " + std::to_string(EINVAL));
  // Only times from 0 to kMaxTextTime can be shown; one second past either end gives EINVAL.
  EXPECT_EQ(timeText(kMaxTextTime + 1), "error " + std::to_string(EINVAL));

  // A 25-byte buffer is one short of the 26 needed, so the call gives ERANGE and empties the
  // buffer instead of leaving "unchanged".
  char shortBuffer[25] = "unchanged";
  const time_t t = 0;
  EXPECT_EQ(ctime_s(shortBuffer, sizeof shortBuffer, &t), ERANGE);
  EXPECT_STREQ(shortBuffer, "");
  char buffer[26] = "unchanged";
  EXPECT_EQ(ctime_s(buffer, sizeof buffer, nullptr), EINVAL);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ctime_s(nullptr, 26, &t), EINVAL);
}

TEST(TimeText, OfAFilesModificationTime) {
  TimeZone zone("UTC0");
  testsupport::writeFile("Show1.fseq", "PSEQ");
  // utimensat takes the access time first and the modification time second; the different values
  // prove that st_mtime is the one shown.
  struct timespec times[2] = {{1700000000, 0}, {315626635, 0}};  // accessed, modified
  ASSERT_EQ(utimensat(AT_FDCWD, "Show1.fseq", times, 0), 0);
  struct stat status;
  ASSERT_EQ(stat("Show1.fseq", &status), 0);
  EXPECT_EQ(timeText(status.st_mtime), "Wed Jan 02 02:03:55 1980\n");
}

// The system clock's count in its two halves, read between two readings of the same clock.
TEST(SystemTime, CountsHundredNanosecondsSince1601) {
  struct timespec before;
  struct timespec after;
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
  // The high half is shifted up 32 bits and ORed with the low half to rebuild the 64-bit count of
  // 100 ns intervals.
  const uint64_t count = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  // The count must fall between the two realtime readings converted to the same unit, so an offset
  // or scale error in either half would fail here.
  EXPECT_LE(os::intervalsSince1601(before), count);
  EXPECT_LE(count, os::intervalsSince1601(after));
}
