// Rewrite benchmark: the tool's whole rewrite of a sequence against its limit, the bare zstd
// pipeline that decodes the same source and encodes the same output frames (BenchCommon.h),
// for the shapes of show a user meets. Two ways, each paired run by run with the limit:
//  - in a real X server: the real program started in a working folder with a saved Config.txt
//    (show folder, intensities, the source), its "Modify Intensity of Sequences" button pressed
//    through the server, timed from the press (and from the output's first byte) until the
//    output is renamed into place, as a user waits; with the program's and the server's CPU;
//  - offscreen, in this process: ModifySequence with the dialog showing its progress.
// Every figure is min / median / max over the pairs. Then the peak memory of the rewrite for a
// source and one four times as long.
//
//   rewrite_bench [--frames N] [--channels N] [--pairs N] [--only TEXT] [--window-manager]
//                 [--no-window] [--no-offscreen] [--each-pair]
//   defaults: 4000 frames of 100000 channels, 11 pairs, every shape, no window manager;
//   --each-pair also prints each pair's figures in the real window.
// The X server is the one DISPLAY names, or an Xvfb the bench starts and ends; the program is
// the bench build's, or the one NORVEX_BENCH_PROGRAM names. TMPDIR chooses the disk.
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "BenchShow.h"
#include "FSEQReader.h"
#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "Prompts.h"
#include "RealWindow.h"
#include "ReferenceScaler.h"
#include "SequenceRewrite.h"
#include "ShowData.h"
#include "resource.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"

namespace {

enum class Percents { Hundred, Thirty, Mixed, Alternating };

struct Shape {
  const char* name;
  SourceKind kind;
  uint32_t widthFactor;  // frames this many times as wide, and as many times fewer
  bool tiny;             // models of 1 to 3 channels instead of 50
  Percents percents;
  double target;  // the median ratio from the press; 0 where none is set
};

const Shape kShapes[] = {
    {"nothing dimmed", SourceKind::Version2, 1, false, Percents::Hundred, 1.05},
    {"all at 30 %", SourceKind::Version2, 1, false, Percents::Thirty, 1.08},
    {"mixed 30/60/100 %", SourceKind::Version2, 1, false, Percents::Mixed, 1.08},
    {"tiny models, 30/60 %", SourceKind::Version2, 1, true, Percents::Alternating, 1.10},
    {"version 1 source, mixed", SourceKind::Version1, 1, false, Percents::Mixed, 0},
    {"sparse source, mixed", SourceKind::Sparse, 1, false, Percents::Mixed, 1.10},
    {"'E' source, mixed", SourceKind::ESequence, 1, false, Percents::Mixed, 0},
    {"frames 10 times as wide, mixed", SourceKind::Version2, 10, false, Percents::Mixed, 1.08},
};

struct Options {
  uint32_t frames = 4000;
  uint32_t channels = 100000;
  int pairs = kPairs;
  std::string only;
  bool windowManager = false;
  bool window = true;
  bool offscreen = true;
  bool eachPair = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = i + 1 < argc;
    if (a == "--frames" && valued) {
      o.frames = argumentOr(argc, argv, ++i, o.frames);
    } else if (a == "--channels" && valued) {
      o.channels = argumentOr(argc, argv, ++i, o.channels);
    } else if (a == "--pairs" && valued) {
      o.pairs = static_cast<int>(argumentOr(argc, argv, ++i, kPairs));
    } else if (a == "--only" && valued) {
      o.only = argv[++i];
    } else if (a == "--window-manager") {
      o.windowManager = true;
    } else if (a == "--no-window") {
      o.window = false;
    } else if (a == "--no-offscreen") {
      o.offscreen = false;
    } else if (a == "--each-pair") {
      o.eachPair = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      std::exit(2);
    }
  }
  return o;
}

// The shape's models one after the other over the whole frame, named in start order.
std::vector<testsupport::ModelSpec> modelsOf(const Shape& shape, uint32_t width,
                                             std::vector<std::string>& names) {
  const uint32_t mixed[] = {30, 60, 100};
  std::vector<testsupport::ModelSpec> models;
  names.clear();
  for (uint32_t start = 0, i = 0; start < width; ++i) {
    const uint32_t size = std::min(width - start, shape.tiny ? 1 + i % 3 : 50);
    uint32_t percent = 100;
    if (shape.percents == Percents::Thirty) percent = 30;
    if (shape.percents == Percents::Mixed) percent = mixed[i % 3];
    if (shape.percents == Percents::Alternating) percent = i % 2 == 0 ? 30 : 60;
    char name[16];
    std::snprintf(name, sizeof name, "Prop %07u", i);
    names.emplace_back(name);
    models.push_back({start, static_cast<int32_t>(size), percent, ""});
    start += size;
  }
  for (size_t i = 0; i < models.size(); ++i) models[i].name = names[i].c_str();
  return models;
}

// The show folder and the saved Config.txt that the program starts with: one controller over
// the whole frame, the models, their percents and the source in the sequence list.
void writeSavedShow(const std::vector<testsupport::ModelSpec>& models, uint32_t width) {
  const std::string folder = workingFolder();
  writeText("show/norvex_networks.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Networks>\n"
            "  <Controller Id=\"1\" Name=\"Controller 0\" Vendor=\"Vendor\" Model=\"Model\">\n"
            "    <network NetworkType=\"E131\" ComPort=\"10.0.0.1\" MaxChannels=\"" +
                std::to_string(width) + "\"/>\n  </Controller>\n</Networks>\n");
  std::string effects = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zorb>\n<models>\n";
  std::string config = "Ambrel Dimming Config\nXPATH:\"" + folder + "/show\"\n";
  for (const testsupport::ModelSpec& m : models) {
    effects += std::string("  <model name=\"") + m.name +
               "\" DisplayAs=\"Arches\" StringType=\"RGB Nodes\" StartChannel=\"Controller 0:" +
               std::to_string(m.start) + "\" Controller=\"Controller 0\"/>\n";
    config += std::string("MODEL:\"") + m.name + "\"," + std::to_string(m.intensity) + "\n";
  }
  writeText("show/norvex_rgbeffects.xml", effects + "</models>\n</zorb>\n");
  writeText("Config.txt", config + "SEQ:\"" + folder + "/src/bench.fseq\"\n");
}

// A timed rewrite counts only if its output is right: each frame the source's, scaled by the
// rule, and the added channels 0.
void checkOutput(const char* source, const char* output) {
  FSEQReader in;
  FSEQReader out;
  if (in.openSequence(source) || out.openSequence(output) || in.m_frameCount != out.m_frameCount) {
    std::fprintf(stderr, "the rewrite's output does not match its source\n");
    std::exit(1);
  }
  const size_t width = out.m_channelCount;
  for (uint32_t f = 0; f < in.m_frameCount; ++f) {
    if (!in.readNextFrame() || !out.readNextFrame()) break;
    testsupport::referenceScaleFrame(in.m_frameBuffer, in.m_channelCount);
    if (std::memcmp(in.m_frameBuffer, out.m_frameBuffer, width) != 0) {
      std::fprintf(stderr, "frame %u of the rewrite's output is not the scaled source\n", f);
      std::exit(1);
    }
  }
}

void rewrite() {
  if (ModifySequence("src/bench.fseq") != 0) {
    std::fprintf(stderr, "the rewrite failed\n");
    std::exit(1);
  }
}

struct WindowRun {
  double fromPress, fromBirth, programCpu, serverCpu;
  long peakKiB;
};

// One press in a fresh program, from its idle window to its output in place.
WindowRun pressOnce(const XServer& server) {
  const std::string folder = workingFolder();
  // The other run's output on disk, and the program's start-up as the pause before the press.
  sync();
  RunningProgram program(benchProgram(), folder, server);
  program.waitUntilIdle(IDC_MODIFY_SEQUENCES);
  FolderWatch watch(folder);
  const double cpu = cpuSeconds(program.pid());
  const double serverCpu = cpuSeconds(server.serverPid());
  const BenchClock::time_point pressed = program.click(IDC_MODIFY_SEQUENCES);
  const FolderWatch::Seen seen = watch.waitForRename("bench.fseq", program.pid());
  WindowRun run;
  run.programCpu = cpuSeconds(program.pid()) - cpu;
  run.serverCpu = cpuSeconds(server.serverPid()) - serverCpu;
  run.fromPress = secondsBetween(pressed, seen.done);
  run.fromBirth = secondsBetween(seen.birth, seen.done);
  run.peakKiB = peakResidentKiB(program.pid());
  return run;
}

double processCpuSeconds() {
  timespec cpu;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

struct LimitRun {
  double wall, cpu;
};

// The limit in a child of its own, as the program is a process of its own: its wall and CPU.
LimitRun limitOnce(const FrameImage& image) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  // As a press comes only after the program's start-up, this run starts after a pause too: the
  // work the system defers from the other run (writeback, the journal) is done by then, rather
  // than on this run's core while it runs.
  sync();
  usleep(500000);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    LimitRun run;
    double reading = 0;
    const double cpuBefore = processCpuSeconds();
    run.wall = seconds([&] { reading = limitCopy("src/bench.fseq", image, "limit.fseq"); });
    // The image's reads are copies from the system's cache: CPU time, left out of both.
    run.wall -= reading;
    run.cpu = processCpuSeconds() - cpuBefore - reading;
    _exit(write(fds[1], &run, sizeof run) == sizeof run ? 0 : 1);
  }
  close(fds[1]);
  LimitRun run{0, 0};
  const bool got = read(fds[0], &run, sizeof run) == sizeof run;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || status != 0) {
    std::fprintf(stderr, "the limit failed\n");
    std::exit(1);
  }
  return run;
}

void printLine(const char* label, const char* a, const std::vector<double>& av, const char* b,
               const std::vector<double>& bv, double target) {
  const Spread ratio = ratioSpread(av, bv);
  std::printf("    %-16s %s %s s  %s %s s  ratio %s", label, a, formatSpread(spreadOf(av)).c_str(),
              b, formatSpread(spreadOf(bv)).c_str(), formatSpread(ratio, 3).c_str());
  if (target > 0) {
    std::printf(" (target <= %.2f) %s", target, verdict(ratio, target));
  }
  std::printf("\n");
}

void measureWindow(const XServer& server, const FrameImage& image, const Options& o,
                   double target) {
  // A first pair untimed, which also checks the program's output.
  pressOnce(server);
  checkOutput("src/bench.fseq", "bench.fseq");
  limitOnce(image);
  std::vector<double> press, birth, cpu, serverCpu, limit, limitCpu;
  long peak = 0;
  for (int i = 0; i < o.pairs; ++i) {
    const WindowRun w = pressOnce(server);
    const LimitRun l = limitOnce(image);
    press.push_back(w.fromPress);
    birth.push_back(w.fromBirth);
    cpu.push_back(w.programCpu);
    serverCpu.push_back(w.serverCpu);
    peak = std::max(peak, w.peakKiB);
    limit.push_back(l.wall);
    limitCpu.push_back(l.cpu);
    if (o.eachPair) {
      std::printf(
          "    pair %2d: press %.3f s (CPU %.3f s, X server %.3f s)  limit %.3f s (CPU %.3f s)\n",
          i + 1, w.fromPress, w.programCpu, w.serverCpu, l.wall, l.cpu);
    }
  }
  printLine("window, press", "program", press, "limit", limit, target);
  printLine("window, birth", "output", birth, "limit", limit, 0);
  printLine("window, CPU", "program", cpu, "limit", limitCpu, 0);
  std::vector<double> waited;
  for (size_t i = 0; i < press.size(); ++i) waited.push_back(press[i] - cpu[i]);
  std::printf("    %-16s X server CPU %s s  program's wall less its CPU %s s  peak %ld KiB\n", "",
              server.serverPid() != 0 ? formatSpread(spreadOf(serverCpu)).c_str() : "(unknown)",
              formatSpread(spreadOf(waited)).c_str(), peak);
}

void measureOffscreen(const FrameImage& image, const Options& o) {
  const Paired p = pairRuns(
      [] {
        rewrite();
        return 0.0;
      },
      [&] { return limitCopy("src/bench.fseq", image, "limit.fseq"); }, o.pairs);
  printLine("offscreen", "rewrite", p.a, "limit", p.b, 0);
}

void runShape(const Shape& shape, const Options& o, const XServer* server, CNorvexDimmingDlg& dlg) {
  const uint32_t width = o.channels * shape.widthFactor;
  const uint32_t frames = std::max<uint32_t>(1, o.frames / shape.widthFactor);
  dlg.ClearAllData();
  std::vector<std::string> names;
  const std::vector<testsupport::ModelSpec> models = modelsOf(shape, width, names);
  testsupport::installModels(models);
  writeSavedShow(models, width);
  makeSource("src/bench.fseq", shape.kind, width, frames);
  std::printf("  %s: %u channels x %u frames, %zu models\n", shape.name, width, frames,
              models.size());
  std::fflush(stdout);
  rewrite();
  checkOutput("src/bench.fseq", "bench.fseq");
  const FrameImage image = makeFrameImage("src/bench.fseq", "bench.fseq", "frames.raw");
  if (server != nullptr) measureWindow(*server, image, o, shape.target);
  if (o.offscreen) measureOffscreen(image, o);
  std::fflush(stdout);
  removeFiles({"src/bench.fseq", "bench.fseq", "limit.fseq", "frames.raw"});
}

// The peak memory of a rewrite with every model at 30 %, for a source and one four times as
// long.
void measurePeakGrowth(const Options& o, CNorvexDimmingDlg& dlg) {
  const Shape& shape = kShapes[1];
  dlg.ClearAllData();
  std::vector<std::string> names;
  testsupport::installModels(modelsOf(shape, o.channels, names));
  long peaks[2];
  const uint32_t lengths[2] = {std::max<uint32_t>(1, o.frames / 4), o.frames};
  for (int i = 0; i < 2; ++i) {
    makeSource("src/bench.fseq", shape.kind, o.channels, lengths[i]);
    peaks[i] = peakKiB(rewrite);
  }
  std::printf("peak memory a rewrite adds (offscreen), %u frames against %u:\n", lengths[0],
              lengths[1]);
  reportPeakGrowth(shape.name, peaks[0], peaks[1]);
  removeFiles({"src/bench.fseq", "bench.fseq"});
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  int qtArgc = 1;
  platformtesting::GuiSession session(qtArgc, argv);  // offscreen unless QT_QPA_PLATFORM says
  NoPrompts prompts;
  AfxSetPromptService(&prompts);

  const std::string dir = enterBenchFolder("norvex-rewrite-bench-XXXXXX");
  if (mkdir("src", 0755) != 0 || mkdir("show", 0755) != 0) {
    std::perror("bench folder");
    return 1;
  }
  std::unique_ptr<XServer> server;
  if (o.window) server = std::make_unique<XServer>(o.windowManager);
  std::printf(
      "working in %s; %s\n", dir.c_str(),
      server ? (server->describe() + "; program " + benchProgram()).c_str() : "no real window");
  std::printf(
      "figures: min / median / max over %d pairs, each run against the limit right after"
      " it\n",
      o.pairs);
  syncCopiesToDisk();  // each output of the rewrite is flushed to disk before its rename
  {
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);  // the shown dialog: g_pDlg, its frame field
    for (const Shape& shape : kShapes) {
      if (o.only.empty() || std::strstr(shape.name, o.only.c_str()) != nullptr) {
        runShape(shape, o, server.get(), dlg);
      }
    }
    if (o.only.empty()) measurePeakGrowth(o, dlg);
    dlg.ClearAllData();
  }
  server.reset();
  AfxSetPromptService(nullptr);
  removeFiles({"FSEQ_LOG.txt", "Config.txt", "Models.csv", "show/norvex_networks.xml",
               "show/norvex_rgbeffects.xml"});
  rmdir("show");
  rmdir("src");
  rmdir(dir.c_str());
  return 0;
}
