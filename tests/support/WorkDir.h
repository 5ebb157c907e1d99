// Gives every test a fresh, empty working folder of its own and removes it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Installs itself as a listener: before each test the process moves into a new temporary
// folder (the library appends its log to the working folder), after it moves back and
// deletes the folder with everything in it.
class FreshWorkDirListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;

 private:
  std::string m_home;
  std::string m_dir;
};

// Adds the listener to the running test program; called by each test main.
void installFreshWorkDir();

// The absolute path of the working folder the test runs in.
std::string workingFolder();

// Absolute path of a file under tests/data.
std::string dataPath(const std::string& relative);

// Whole content of a file, or an empty string when it cannot be read.
std::string readFile(const std::string& path);

// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
