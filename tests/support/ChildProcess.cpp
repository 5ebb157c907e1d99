// Child processes for the tests and the folder events they cause.
#include "ChildProcess.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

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

pid_t endedProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return pid;
}

bool awaitWatchedName(int watch, int ended, const std::function<bool(const std::string&)>& wanted,
                      int boundMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waits[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    if (poll(waits, 2, static_cast<int>(left.count())) < 0) return false;
    if ((waits[1].revents & POLLIN) != 0) return false;
    if ((waits[0].revents & POLLIN) == 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t length = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && wanted(event->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace testsupport
