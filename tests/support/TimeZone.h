// Sets the local time zone for the life of an object, for tests of local-time texts.
#pragma once

#include <string>

namespace testsupport {

// The zones are POSIX rules ("EST5", "JST-9"), which need no zone files.
class TimeZone {
 public:
  explicit TimeZone(const char* zone);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  bool m_had;
  std::string m_old;
};

}  // namespace testsupport
