// Child processes for the tests, the programs they start and the folder events they cause.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace testsupport {

// Runs body in a forked child that exits with 0 if body returns, and gives back the raw wait
// status, or -1 if fork fails.
int statusOfChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return status;
}

pid_t startProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  // Everything is made before the fork: the child only changes folder, files and group.
  std::vector<std::string> environment;
  // Copies the parent environment but drops each entry whose name and '=' start a setting, so
  // "PATH=/x" replaces the inherited PATH rather than adding a second one.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& setting : options.settings) {
      const size_t name = setting.find('=') + 1;
      replaced = replaced || std::strncmp(*entry, setting.c_str(), name) == 0;
    }
    if (!replaced) environment.emplace_back(*entry);
  }
  // Settings are appended after the kept entries.
  environment.insert(environment.end(), options.settings.begin(), options.settings.end());
  std::vector<char*> envp;
  // envp and argp point into environment and args, which must stay alive until execve.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  // setpgid(0, 0) makes the child the leader of a new process group.
  if (options.ownGroup) setpgid(0, 0);
  // Exit status 127 marks any failure in the child before or at execve.
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
  if (!options.output.empty()) {
    // O_CLOEXEC closes this descriptor at exec, while the dup2 copies on stdout and stderr stay
    // open.
    const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(127);
  }
  execve(argp[0], argp.data(), envp.data());
  _exit(127);
}

int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const pid_t pid = startProcess(argv, options);
  if (pid < 0) return -1;
  int status = 0;
  // Gives the raw wait status, or -1 if starting or waiting fails.
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Returns the pid of a child that has already exited and been reaped, or -1 if fork fails.
pid_t endedProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return pid;
}

bool awaitWatchedName(int watch, int ended, const std::function<bool(const std::string&)>& wanted,
                      int boundMilliseconds) {
  // The deadline is fixed once, so all polls together share one time bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waits[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    if (poll(waits, 2, static_cast<int>(left.count())) < 0) return false;
    // A readable ended descriptor ends the wait with false, even if watch events are also ready.
    if ((waits[1].revents & POLLIN) != 0) return false;
    if ((waits[0].revents & POLLIN) == 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t length = read(watch, events, sizeof events);
    // Each record is a header plus len name bytes; records with len 0 carry no name.
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && wanted(event->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace testsupport
