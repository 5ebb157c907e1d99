// Programs that tests start: in a folder of their choice, with the test's environment changed
// in a few variables, their output kept in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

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

}  // namespace testsupport
