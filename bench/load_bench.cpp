// Load benchmark: reading a show folder against tinyxml2's parse of the same two files alone,
// two ways, each figure min / median / max over its pairs:
//  - the real program in a real X server (Xvfb, started and ended here when no display is
//    given), started in a working folder whose saved Config.txt names the show folder and holds
//    a percent for every model: from the program's start (its fork) to its drawn model list, and
//    its peak memory by then, against the parse in a process of its own (time and peak memory).
//    "Drawn" is the moment the program last ran before it went idle with its window mapped:
//    it then waits in its event loop with the list painted and handed to the server. What the
//    server does with the last paint after that, and the screen's refresh, are left out;
//  - in this process on the offscreen dialog: ReadNetworksFile, then ReadEffectsFile with its
//    sorts, Models.csv and the filled model list, for shows whose models come in ascending
//    order, in descending order and shuffled; the list's first layout, which comes with the
//    next paint, is not part of this load.
//
//   load_bench [--window-manager] [--no-window] [--no-offscreen] [models...]
//   defaults: 100000 1000000 models, no window manager; the program as for rewrite_bench
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "BenchShow.h"
#include "Norvex_DimmingDlg.h"
#include "PeakMemory.h"
#include "Prompts.h"
#include "RealWindow.h"
#include "ShowData.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"

namespace {

// The saved configuration the program starts with: the show folder and a percent for every
// model, as Save writes them.
void writeConfig(const std::string& folder, uint32_t models) {
  const char* percents[] = {"30", "60", "100"};
  std::string config = "Ambrel Dimming Config\nXPATH:\"" + folder + "/show\"\n";
  char number[16];
  for (uint32_t i = 0; i < models; ++i) {
    std::snprintf(number, sizeof number, "%07u", i);
    config += std::string("MODEL:\"Prop ") + number + "\"," + percents[i % 3] + "\n";
  }
  writeText("Config.txt", config);
}

// The two files as the readers load them, one after the other into a document of the same
// settings that lives on as theirs does, without anything made of them.
void parseAlone() {
  static tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  doc.LoadFile("show/norvex_networks.xml");
  doc.LoadFile("show/norvex_rgbeffects.xml");
}

std::string s_self;  // this program, which parses in a process of its own with --parse

struct ParseRun {
  double seconds;
  long peakKiB;   // the process's whole resident peak
  long grownKiB;  // what the parse added to it
};

// In the process that --parse starts: the parse, its time and memory on standard output.
int parseInOwnProcess() {
  const testsupport::PeakMemory peak;
  const double took = seconds(parseAlone);
  std::printf("%.9f %ld %ld\n", took, peakResidentKiB(getpid()), peak.residentGrownKiB());
  return 0;
}

ParseRun parseOnce() {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    execl(s_self.c_str(), s_self.c_str(), "--parse", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char text[128] = {};
  size_t got = 0;
  for (ssize_t n;
       got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0;) {
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ParseRun run{0, 0, 0};
  if (status != 0 ||
      std::sscanf(text, "%lf %ld %ld", &run.seconds, &run.peakKiB, &run.grownKiB) != 3) {
    std::fprintf(stderr, "the parse failed\n");
    std::exit(1);
  }
  return run;
}

struct ProgramRun {
  double toDrawn, cpu, serverCpu;
  long peakKiB;
};

ProgramRun startOnce(const XServer& server, const std::string& folder) {
  const double serverCpu = cpuSeconds(server.serverPid());
  RunningProgram program(benchProgram(), folder, server);
  const BenchClock::time_point drawn = program.waitUntilIdle();
  ProgramRun run;
  run.toDrawn = secondsBetween(program.started(), drawn);
  run.cpu = cpuSeconds(program.pid());
  run.serverCpu = cpuSeconds(server.serverPid()) - serverCpu;
  run.peakKiB = peakResidentKiB(program.pid());
  return run;
}

std::string kib(const std::vector<long>& values) {
  std::vector<double> v(values.begin(), values.end());
  return formatSpread(spreadOf(v), 0) + " KiB";
}

// The real program's start against the parse, pair after pair after one untimed pair.
void measureWindow(const XServer& server, const std::string& folder, uint32_t models, int pairs) {
  writeLoadShow(models, Order::Shuffled);
  writeConfig(folder, models);
  startOnce(server, folder);
  parseOnce();
  std::vector<double> drawn, cpu, serverCpu, parsed;
  std::vector<long> peak, parsePeak, parseGrown;
  for (int i = 0; i < pairs; ++i) {
    const ProgramRun p = startOnce(server, folder);
    const ParseRun q = parseOnce();
    drawn.push_back(p.toDrawn);
    cpu.push_back(p.cpu);
    serverCpu.push_back(p.serverCpu);
    peak.push_back(p.peakKiB);
    parsed.push_back(q.seconds);
    parsePeak.push_back(q.peakKiB);
    parseGrown.push_back(q.grownKiB);
  }
  const Spread ratio = ratioSpread(drawn, parsed);
  std::printf(
      "  real window, shuffled, %d pairs: start to drawn list %s s  parse %s s  ratio %s "
      "(target <= 2.5) %s\n",
      pairs, formatSpread(spreadOf(drawn)).c_str(), formatSpread(spreadOf(parsed)).c_str(),
      formatSpread(ratio).c_str(), verdict(ratio, 2.5));
  std::printf("    CPU: program %s s  X server %s s\n", formatSpread(spreadOf(cpu)).c_str(),
              server.serverPid() != 0 ? formatSpread(spreadOf(serverCpu)).c_str() : "(unknown)");
  std::printf("    peak memory: program %s  parse process %s (the parse adds %s)\n",
              kib(peak).c_str(), kib(parsePeak).c_str(), kib(parseGrown).c_str());
  std::fflush(stdout);
}

// The runs of each, alternating: the load as a chosen folder is read (the data cleared and the
// model list emptied first, untimed), then the parse alone. A first round is not counted: it
// pays for the memory the process takes from the system for the first time.
Paired timeLoadAndParse(CNorvexDimmingDlg& dlg, int runs) {
  Paired p;
  for (int i = 0; i <= runs; ++i) {
    dlg.ClearAllData();
    dlg.m_listModels.ResetContent();
    const double loaded = seconds([&] {
      dlg.ReadNetworksFile();
      dlg.ReadEffectsFile();
    });
    const double parsed = seconds(parseAlone);
    if (i == 0) continue;
    p.a.push_back(loaded);
    p.b.push_back(parsed);
  }
  return p;
}

void measureOffscreen(CNorvexDimmingDlg& dlg, uint32_t models) {
  std::vector<double> ascending;
  for (const auto& [order, name] : kOrders) {
    writeLoadShow(models, order);
    const int runs = models > 200000 ? 3 : 7;  // the machine may be shared
    const Paired p = timeLoadAndParse(dlg, runs);
    if (g_models.size() != models || dlg.m_listModels.GetCount() != static_cast<int>(models)) {
      std::fprintf(stderr, "the load read %zu models\n", g_models.size());
      std::exit(1);
    }
    if (order == Order::Ascending) ascending = p.a;
    const Spread ofParse = ratioSpread(p.a, p.b);
    const Spread ofAscending = ratioSpread(p.a, ascending);
    std::printf("  offscreen, %-18s %d pairs: load %s s  parse %s s  x %s of the parse", name, runs,
                formatSpread(spreadOf(p.a)).c_str(), formatSpread(spreadOf(p.b)).c_str(),
                formatSpread(ofParse, 2).c_str());
    if (models == 100000) std::printf(" (target <= 4) %s", verdict(ofParse, 4.0));
    std::printf("  x %s of ascending", formatSpread(ofAscending, 2).c_str());
    if (models == 1000000) std::printf(" (target <= 1.5) %s", verdict(ofAscending, 1.5));
    std::printf("\n");
    std::fflush(stdout);
  }
  dlg.ClearAllData();
  dlg.m_listModels.ResetContent();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--parse") return parseInOwnProcess();
  s_self = "/proc/self/exe";
  {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) s_self.assign(path, static_cast<size_t>(n));
  }
  std::vector<uint32_t> sizes;
  bool window = true, offscreen = true, windowManager = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--window-manager") {
      windowManager = true;
    } else if (a == "--no-window") {
      window = false;
    } else if (a == "--no-offscreen") {
      offscreen = false;
    } else {
      sizes.push_back(argumentOr(argc, argv, i, 0));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  int qtArgc = 1;
  platformtesting::GuiSession session(qtArgc, argv);  // offscreen unless QT_QPA_PLATFORM says
  NoPrompts prompts;
  AfxSetPromptService(&prompts);

  const std::string dir = enterBenchFolder("norvex-load-bench-XXXXXX");
  if (mkdir("show", 0755) != 0) {
    std::perror("show folder");
    return 1;
  }
  std::unique_ptr<XServer> server;
  if (window) server = std::make_unique<XServer>(windowManager);
  std::printf(
      "working in %s; %s; figures: min / median / max\n", dir.c_str(),
      server ? (server->describe() + ", program " + benchProgram()).c_str() : "no real window");
  SetShowFolderPaths((dir + "/show").c_str());
  {
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);  // the shown dialog and its model list
    for (const uint32_t models : sizes) {
      std::printf("%u models\n", models);
      std::fflush(stdout);
      if (server) measureWindow(*server, dir, models, models > 200000 ? 5 : kPairs);
      if (offscreen) measureOffscreen(dlg, models);
    }
  }
  server.reset();
  AfxSetPromptService(nullptr);
  removeFiles({"show/norvex_networks.xml", "show/norvex_rgbeffects.xml", "Models.csv",
               "FSEQ_LOG.txt", "Config.txt"});
  rmdir("show");
  rmdir(dir.c_str());
  return 0;
}
