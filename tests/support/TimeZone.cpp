// The local time zone of a test, and its restoring afterwards.
#include "TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

TimeZone::TimeZone(const char* zone) {
  const char* old = std::getenv("TZ");
  m_had = old != nullptr;
  if (m_had) m_old = old;
  setenv("TZ", zone, 1);
  tzset();
}

TimeZone::~TimeZone() {
  if (m_had) {
    setenv("TZ", m_old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace testsupport
