// Child processes for the tests: a body run in one, programs started in a folder of the test's
// choice with the test's environment changed in a few variables, the number of a process that
// has ended, and waiting for a name to appear in a watched folder while a child runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs the body in a child process, which ends with _exit(0) after it; gives the wait status.
int statusOfChild(const std::function<void()>& body);

struct ProcessOptions {
  std::string folder;                 // where it starts; empty: the test's working folder
  std::vector<std::string> settings;  // "NAME=value", in place of the test's own NAME
  std::string output;                 // file for its standard output and error; empty: none
  bool ownGroup = false;              // a process group of its own, led by it
};

// Starts the program (argv[0] is its path); gives its id, or -1.
pid_t startProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// Starts the program and waits for its end; gives the wait status, or -1.
int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// The number of a process that has ended and been waited for: no process has it.
pid_t endedProcessId();

// Until the inotify watch reports a name that wanted accepts: true; false when the pidfd
// ended reports its process's end first, or when the bound passed.
bool awaitWatchedName(int watch, int ended, const std::function<bool(const std::string&)>& wanted,
                      int boundMilliseconds);

}  // namespace testsupport
