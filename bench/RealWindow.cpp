// The real program in a real X server: Xvfb and a window manager started and ended, the program
// started in its working folder, its window found and pressed through XTest, inotify on the
// working folder, and each process's CPU time and peak memory from /proc.
#include "RealWindow.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Resources.h"
#include "resource.h"

// Xlib after the platform's headers: its macros (None, Bool, Status) would clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Asks the shell's command -v, which succeeds only when the program is found on PATH.
bool on(const char* program) {
  const std::string check = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(check.c_str()) == 0;
}

// The processes started here, ended with the bench however it ends.
volatile sig_atomic_t s_children[3];

// Runs from a signal handler as well as at exit, so it only reads the sig_atomic_t slots and calls
// kill; empty slots hold 0 and are skipped.
void endChildren() {
  for (const sig_atomic_t child : s_children) {
    if (child > 0) kill(static_cast<pid_t>(child), SIGTERM);
  }
}

// _exit rather than exit: the atexit handler would only repeat endChildren, and _exit is the exit
// usable inside a signal handler; 128 + signal is the shell's status for a death by signal.
void endChildrenAndExit(int signal) {
  endChildren();
  _exit(128 + signal);
}

// The signal handlers and the atexit hook are installed on the first call only; the pid goes into
// the first empty slot, and when all three are taken it is not recorded and will not be ended on
// exit.
void keepChild(pid_t pid) {
  static bool handled = false;
  if (!handled) {
    handled = true;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, endChildrenAndExit);
    std::atexit(endChildren);  // a bench that gives up ends them too
  }
  for (volatile sig_atomic_t& slot : s_children) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
}

// The slot is cleared before the kill so that endChildren, run later at exit, cannot signal a pid
// that has been reaped and reused; waitpid then reaps the child.
void endProcess(pid_t pid) {
  if (pid <= 0) return;
  for (volatile sig_atomic_t& slot : s_children) {
    if (slot == pid) slot = 0;
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The child's standard output and error go nowhere; the caller's affinity is kept.
void quietChild() {
  // O_CLOEXEC applies to this descriptor only; the copies dup2 makes on 0, 1 and 2 do not carry it
  // and stay open across the exec.
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
}

// A window manager sets _NET_SUPPORTING_WM_CHECK on the root window once it runs; this polls for
// it 500 times, 10 ms apart, so it gives up after about five seconds.
void waitForWindowManager(const std::string& display) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) fail("cannot open display " + display);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 500; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                       &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    if (got == Success && items == 1) {
      XCloseDisplay(x);
      return;
    }
    usleep(10000);
  }
  fail("the window manager did not start");
}

// The dialog's caption, as its template gives it.
const char* caption() {
  const DialogResource* dialog = AfxFindDialogResource(IDD_DIMMING_DIALOG);
  return dialog != nullptr ? dialog->caption : "";
}

// _NET_WM_NAME is tried before WM_NAME; only 8-bit data counts, and strcmp relies on Xlib ending
// the returned data with a zero byte.
bool titleHolds(::Display* x, Window w) {
  const Atom names[] = {XInternAtom(x, "_NET_WM_NAME", False), XA_WM_NAME};
  for (const Atom name : names) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(x, w, name, 0, 256, False, AnyPropertyType, &type, &format,
                                       &items, &after, &data);
    const bool holds = got == Success && data != nullptr && format == 8 &&
                       std::strcmp(reinterpret_cast<char*>(data), caption()) == 0;
    if (data != nullptr) XFree(data);
    if (holds) return true;
  }
  return false;
}

// The viewable window that carries the dialog's title, anywhere in the tree (a window manager
// puts it in a frame of its own).
Window findTitled(::Display* x, Window w) {
  // Depth first: a viewable window with the caption wins before its children are searched, and 0
  // comes back when no window anywhere below matches.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x, w, &attributes) != 0 && attributes.map_state == IsViewable &&
      titleHolds(x, w)) {
    return w;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && found == 0; ++i) found = findTitled(x, children[i]);
    if (children != nullptr) XFree(children);
  }
  return found;
}

// Each task's run time in nanoseconds, summed.
double taskSeconds(pid_t pid) {
  // The first field of each thread's schedstat is its time on a processor in nanoseconds; the sum
  // is returned in seconds, and 0 when the process's task folder is gone.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  unsigned long long total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (stat >> ns) total += ns;
  }
  closedir(dir);
  return double(total) / 1e9;
}

}  // namespace

double secondsBetween(BenchClock::time_point from, BenchClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A DISPLAY already set is used as it is; otherwise Xvfb is started with -displayfd, which makes
// it write the display number it picked, ended by a newline, into the pipe.
XServer::XServer(bool windowManager) {
  const char* given = std::getenv("DISPLAY");
  if (given != nullptr && *given != '\0') {
    m_display = given;
  } else {
    if (!on("Xvfb")) fail("Xvfb is not installed (./build.sh bench installs it)");
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    m_server = fork();
    if (m_server == 0) {
      close(fds[0]);
      quietChild();
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    keepChild(m_server);
    close(fds[1]);
    char number[32] = {};
    size_t got = 0;
    // Reads until a newline arrives, the pipe closes or 31 bytes are held; the buffer stays
    // zero-terminated for strchr and atoi.
    while (got < sizeof number - 1) {
      const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0 || std::strchr(number, '\n') != nullptr) break;
      got += static_cast<size_t>(n);
    }
    close(fds[0]);
    // atoi gives 0 both for display 0 and for no number at all, so a leading '0' tells the two
    // apart.
    if (std::atoi(number) <= 0 && number[0] != '0') fail("Xvfb did not start");
    m_display = ":" + std::to_string(std::atoi(number));
  }
  if (windowManager) {
    if (!on("openbox")) fail("openbox is not installed");
    m_windowManager = fork();
    if (m_windowManager == 0) {
      quietChild();
      setenv("DISPLAY", m_display.c_str(), 1);
      execlp("openbox", "openbox", static_cast<char*>(nullptr));
      _exit(127);
    }
    keepChild(m_windowManager);
    waitForWindowManager(m_display);
  }
}

// The window manager is a client of the server, so it is ended first.
XServer::~XServer() {
  endProcess(m_windowManager);
  endProcess(m_server);
}

std::string XServer::describe() const {
  std::string text = m_server != 0 ? "Xvfb " + m_display + " started by the bench"
                                   : "the X server of DISPLAY " + m_display;
  return text + (m_windowManager != 0 ? ", openbox" : ", no window manager");
}

std::string benchProgram() {
  const char* given = std::getenv("NORVEX_BENCH_PROGRAM");
  return given != nullptr && *given != '\0' ? given : NORVEX_PROGRAM;
}

// Gives 0 for pid 0, which waitUntilIdle sets once the program has been reaped.
double cpuSeconds(pid_t pid) { return pid > 0 ? taskSeconds(pid) : 0; }

long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmHWM:   1234 kB"; atol skips the spaces and stops at the unit, and -1
    // means no such line was found.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct RunningProgram::Display {
  ::Display* x;
};

// The bench's own X connection is opened before the fork, and the start time is taken just before
// it, so the measured start-up includes the fork and exec.
RunningProgram::RunningProgram(const std::string& program, const std::string& folder,
                               const XServer& server) {
  m_x = new Display{XOpenDisplay(server.display().c_str())};
  if (m_x->x == nullptr) fail("cannot open display " + server.display());
  m_started = BenchClock::now();
  m_pid = fork();
  if (m_pid == 0) {
    quietChild();
    // Status 126 means the working folder could not be entered and 127 that the program could not
    // be executed.
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("DISPLAY", server.display().c_str(), 1);
    // Forces a Qt program onto the X server under test even when a Wayland session is present in
    // the environment.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (m_pid < 0) fail("fork");
  keepChild(m_pid);
}

RunningProgram::~RunningProgram() {
  endProcess(m_pid);
  XCloseDisplay(m_x->x);
  delete m_x;
}

// Only a found window is cached; while the result is 0 each call searches the whole tree again.
unsigned long RunningProgram::findWindow() {
  if (m_window == 0) m_window = findTitled(m_x->x, DefaultRootWindow(m_x->x));
  return m_window;
}

// Idle means that the program's CPU time has not changed for 250 ms and its window exists; with a
// control to point at, the pointer is moved once and a further quiet stretch is needed, so hover
// redraws also settle. It gives the time of the last CPU change seen: if that was at 2.00 s, quiet
// is declared at 2.25 s and 2.00 s is returned.
BenchClock::time_point RunningProgram::waitUntilIdle(int pointAtControl) {
  const auto quiet = std::chrono::milliseconds(250);
  const auto deadline = BenchClock::now() + std::chrono::minutes(10);
  double cpu = cpuSeconds(m_pid);
  BenchClock::time_point ranAt = BenchClock::now();
  bool pointed = pointAtControl == 0;
  while (BenchClock::now() < deadline) {
    usleep(5000);
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // Reaped here, so m_pid is cleared and the destructor's endProcess skips it.
      m_pid = 0;
      fail("the program ended before its window was idle");
    }
    const double now = cpuSeconds(m_pid);
    if (now != cpu) {
      cpu = now;
      ranAt = BenchClock::now();
      continue;
    }
    // Quiet: the window is asked for only now, so that the search falls after the moment.
    if (BenchClock::now() - ranAt < quiet || findWindow() == 0) continue;
    if (!pointed) {
      pointerToControl(pointAtControl);
      pointed = true;
      continue;
    }
    return ranAt;
  }
  fail("the program's window was not idle within ten minutes");
}

void RunningProgram::pointerToControl(int controlId) {
  const DialogResource* dialog = AfxFindDialogResource(IDD_DIMMING_DIALOG);
  const DialogItemResource* item = nullptr;
  // With several items sharing the id, the last one in the template is used.
  for (size_t i = 0; dialog != nullptr && i < dialog->itemCount; ++i) {
    if (dialog->items[i].id == controlId) item = &dialog->items[i];
  }
  XWindowAttributes attributes;
  if (item == nullptr || XGetWindowAttributes(m_x->x, m_window, &attributes) == 0) {
    fail("no control " + std::to_string(controlId) + " in the program's window");
  }
  // The template's dialog units scale to the client area as the controls' do: the middle of
  // the control is safe from the rounding of the base units.
  const int x = (2 * item->x + item->cx) * attributes.width / (2 * dialog->cx);
  const int y = (2 * item->y + item->cy) * attributes.height / (2 * dialog->cy);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(m_x->x, m_window, DefaultRootWindow(m_x->x), x, y, &rootX, &rootY, &child);
  // Screen -1 means the current screen, which is why the point is first translated into
  // root-window coordinates.
  XTestFakeMotionEvent(m_x->x, -1, rootX, rootY, 0);
  XSync(m_x->x, False);
}

BenchClock::time_point RunningProgram::click(int controlId) {
  if (findWindow() == 0) fail("the program's window is not there");
  pointerToControl(controlId);
  // The time is taken before the press is sent; XFlush hands both events to the server without
  // waiting for it to process them.
  const BenchClock::time_point pressed = BenchClock::now();
  XTestFakeButtonEvent(m_x->x, 1, True, 0);
  XTestFakeButtonEvent(m_x->x, 1, False, 0);
  XFlush(m_x->x);
  return pressed;
}

FolderWatch::FolderWatch(const std::string& folder) : m_fd(inotify_init1(IN_CLOEXEC)) {
  if (m_fd < 0 || inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    fail("inotify on " + folder);
  }
}

FolderWatch::~FolderWatch() { close(m_fd); }

// Gives birth, the moment the first ".partial" file appeared, and done, the moment the named file
// was moved into place; with no partial file seen, both are the move's time.
FolderWatch::Seen FolderWatch::waitForRename(const std::string& name, pid_t program) {
  Seen seen;
  bool born = false;
  const auto deadline = BenchClock::now() + std::chrono::minutes(10);
  alignas(inotify_event) char buffer[4096];
  while (BenchClock::now() < deadline) {
    pollfd p = {m_fd, POLLIN, 0};
    // A second without events is used to check whether the program has ended, so a dead program
    // fails the bench here rather than after ten minutes.
    if (poll(&p, 1, 1000) <= 0) {
      int status = 0;
      if (program > 0 && waitpid(program, &status, WNOHANG) == program) {
        fail("the program ended before its output was in place");
      }
      continue;
    }
    // Every event from one read gets the same time, the time the read returned.
    const BenchClock::time_point at = BenchClock::now();
    const ssize_t n = read(m_fd, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
      const std::string file = event->len > 0 ? event->name : "";
      // More than 8 characters are needed, so a name that is only ".partial" does not count.
      if ((event->mask & IN_CREATE) != 0 && !born && file.size() > 8 &&
          file.compare(file.size() - 8, 8, ".partial") == 0) {
        seen.birth = at;
        born = true;
      }
      if ((event->mask & IN_MOVED_TO) != 0 && file == name) {
        if (!born) seen.birth = at;
        seen.done = at;
        return seen;
      }
      // Each event is a fixed header followed by len bytes of padded name, so this steps to the
      // next event in the buffer.
      i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  fail("no " + name + " within ten minutes");
}
