// The real program in a real X server, as a user meets it: the server (Xvfb, started here when
// no display is given), the program started in a working folder, its window found and pressed
// through the server, its output's arrival, and the CPU time and memory of each process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

using BenchClock = std::chrono::steady_clock;

// The X server the program runs in: the one DISPLAY names, or a new Xvfb that ends with this
// object; with a window manager (openbox) started on it when asked.
class XServer {
 public:
  explicit XServer(bool windowManager);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The server's process when it was started here; 0 for a display given from outside, whose
  // CPU time is then not known.
  pid_t serverPid() const { return m_server; }
  const std::string& display() const { return m_display; }
  std::string describe() const;

 private:
  pid_t m_server = 0;
  pid_t m_windowManager = 0;
  std::string m_display;
};

// The program the benches start: the bench build's, or the one NORVEX_BENCH_PROGRAM names
// (the release build's, say).
std::string benchProgram();

// CPU time a process has used so far, all its threads, in seconds (0 for pid 0).
double cpuSeconds(pid_t pid);
// The peak of a process's resident memory so far, in KiB.
long peakResidentKiB(pid_t pid);

// The program started in a folder on the X server, with its output thrown away; ended (SIGTERM)
// with this object.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::string& folder, const XServer& server);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return m_pid; }
  BenchClock::time_point started() const { return m_started; }

  // Waits until the dialog's window is mapped and the program has then used no CPU for a
  // quarter of a second: idle in its event loop with everything drawn. Gives the moment it
  // last ran before that. The pointer is put over the control first, so that its hover paint
  // falls before that moment.
  BenchClock::time_point waitUntilIdle(int pointAtControl = 0);
  // A press and release of the first mouse button in the middle of the control, through the
  // server's input (XTest); gives the moment just before the press was sent.
  BenchClock::time_point click(int controlId);

 private:
  struct Display;
  unsigned long findWindow();
  void pointerToControl(int controlId);

  pid_t m_pid = 0;
  BenchClock::time_point m_started;
  Display* m_x = nullptr;
  unsigned long m_window = 0;
};

// Watches a folder for temporaries being made in it and a file renamed into it.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  struct Seen {
    BenchClock::time_point birth;  // the first ".partial" made in the folder
    BenchClock::time_point done;   // the name renamed into the folder
  };
  // Ends the bench when the program ends first or nothing arrives for ten minutes.
  Seen waitForRename(const std::string& name, pid_t program);

 private:
  int m_fd;
};

double secondsBetween(BenchClock::time_point from, BenchClock::time_point to);
