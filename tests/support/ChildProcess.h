// Child processes for the tests: a body run in one, the number of a process that has ended,
// and waiting for a name to appear in a watched folder while a child runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

// Runs the body in a child process, which ends with _exit(0) after it; gives the wait status.
int statusOfChild(const std::function<void()>& body);

// The number of a process that has ended and been waited for: no process has it.
pid_t endedProcessId();

// Until the inotify watch reports a name that wanted accepts: true; false when the pidfd
// ended reports its process's end first, or when the bound passed.
bool awaitWatchedName(int watch, int ended, const std::function<bool(const std::string&)>& wanted,
                      int boundMilliseconds);

}  // namespace testsupport
