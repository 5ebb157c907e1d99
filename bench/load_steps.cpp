// Load steps benchmark: the dialog's start with a saved Config.txt, step by step in the order the
// dialog does its work (Config.txt, each show file's parse and walk, Models.csv, the name order,
// the saved percents, the list's lines and fill, the list's first layout and paint), each step's
// wall and processor time against tinyxml2's parse of the same two files; then the real dialog's
// start, from its making to the drawn list, in one piece. Shows of 16 controllers with models in
// ascending, descending and shuffled order; Config.txt holds a MODEL line for every model and two
// SEQ lines. Not run by ./build.sh bench.
//
//   load_steps [-r rounds] [models...]   defaults: 5 rounds of 100000 and 1000000 models
//   (the platform: QT_QPA_PLATFORM, offscreen unless set)
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "BenchShow.h"
#include "ConfigFile.h"
#include "Norvex_DimmingDlg.h"
#include "Prompts.h"
#include "RegularFile.h"
#include "ShowData.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"

namespace {

// The show of the load benchmark, and the Config.txt that a Save of it would have written, with
// every tenth model at 50 percent and two sequences, one of them there.
void writeShow(const std::string& folder, uint32_t models, Order order) {
  writeLoadShow(models, order);

  std::string config = "Ambrel Dimming Config\nXPATH:\"" + folder + "\"\n";
  char number[16];
  for (uint32_t i = 0; i < models; ++i) {  // start order, as Save writes them
    std::snprintf(number, sizeof number, "%07u", i);
    config += std::string("MODEL:\"Prop ") + number + "\"," + (i % 10 == 0 ? "50" : "100") + "\n";
  }
  writeText("song.fseq", "PSEQ");
  config += "SEQ:\"song.fseq\"\nSEQ:\"gone.fseq\"\n";
  writeText("saved-Config.txt", config);
}

double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing timed(const std::function<void()>& run) {
  const double cpu = processSeconds();
  Timing t;
  t.wall = seconds(run);
  t.cpu = processSeconds() - cpu;
  return t;
}

const char* const kSteps[] = {
    "Config.txt read",       "Config.txt records",   "networks parse", "networks walk",
    "effects parse",         "effects walk + sort",  "Models.csv",     "name order",
    "saved percents",        "exchange in",          "list lines",     "list fill",
    "exchange out",          "first layout + paint", "sum of steps",   "parse alone",
    "dialog start to drawn",
};
const size_t kStepCount = sizeof kSteps / sizeof kSteps[0];
const size_t kSum = kStepCount - 3, kParse = kStepCount - 2, kWhole = kStepCount - 1;

// The dialog's start, one step after the other, as LoadConfig and the two readers make it, on a
// shown dialog whose lists are empty; the last step paints the filled list for the first time.
void timeSteps(CNorvexDimmingDlg& dlg, std::vector<Timing>& t) {
  std::string content;
  std::vector<ConfigLine> lines;
  size_t s = 0;
  t[s++] = timed([&] {
    os::readRegularFile(kConfigFileName, content);
    lines = ReadConfigText(content);
  });
  t[s++] = timed([&] {
    for (const ConfigLine& line : lines) {
      switch (line.key) {
        case ConfigKey::Folder:
          dlg.m_strFolderPath = line.value.c_str();
          dlg.UpdateData(FALSE);
          if (SetShowFolderPaths(dlg.m_strFolderPath) != 2) std::exit(1);
          break;
        case ConfigKey::Sequence:
          dlg.m_listSequences.AddString(MakeSequenceEntry(line.value.c_str()));
          break;
        case ConfigKey::Model: {
          auto* saved = new CModelIntensity;
          saved->m_strName = line.value.c_str();
          saved->m_nIntensity = line.percent;
          g_savedIntensities.push_back(saved);
          break;
        }
      }
    }
  });
  ShowFileLoad load;
  t[s++] = timed([&] { load = LoadShowFile(g_strNetworksPath, true, g_xmlDoc); });
  t[s++] = timed([&] {
    ControllersRead read = ReadControllers(g_xmlDoc, g_nNextChannel);
    for (auto& controller : read.controllers) g_controllers.push_back(controller.release());
    g_nNextChannel = read.nextChannel;
  });
  t[s++] = timed([&] { load = LoadShowFile(g_strEffectsPath, true, g_xmlDoc); });
  t[s++] = timed([&] {
    ModelsRead read = ReadModels(g_xmlDoc, g_controllers, g_nNextChannel);
    g_models.reserve(read.models.size());
    for (auto& model : read.models) g_models.push_back(model.release());
  });
  t[s++] = timed([&] { WriteModelsCsv(g_models); });
  t[s++] = timed([&] { RebuildNameOrder(); });
  t[s++] = timed([&] { ApplySavedIntensities(g_models, g_savedIntensities); });
  t[s++] = timed([&] { dlg.UpdateData(TRUE); });
  ListLines shown;
  t[s++] = timed([&] { shown = ModelListLines(g_models, g_nameOrder); });
  t[s++] = timed([&] { dlg.m_listModels.AddStrings(shown); });
  t[s++] = timed([&] { dlg.UpdateData(FALSE); });
  t[s++] = timed([&] { dlg.UpdateWindow(); });
  Timing sum;
  for (size_t i = 0; i < s; ++i) {
    sum.wall += t[i].wall;
    sum.cpu += t[i].cpu;
  }
  t[kSum] = sum;
}

// The two files as the readers load them, into a document of the same settings, empty before.
tinyxml2::XMLDocument parsed(true, tinyxml2::PRESERVE_WHITESPACE);
void parseAlone() {
  parsed.LoadFile("show/norvex_networks.xml");
  parsed.LoadFile("show/norvex_rgbeffects.xml");
}

// The real dialog: made and shown with Config.txt in the working folder, until its list is drawn.
Timing timeDialogStart(size_t models) {
  if (std::rename("saved-Config.txt", "Config.txt") != 0) std::exit(1);
  Timing t;
  {
    CNorvexDimmingDlg dlg;
    std::unique_ptr<platformtesting::ControlDriver> driver;
    t = timed([&] {
      driver = std::make_unique<platformtesting::ControlDriver>(dlg);
      dlg.UpdateWindow();
    });
    if (g_models.size() != models || dlg.m_listModels.GetCount() != static_cast<int>(models)) {
      std::fprintf(stderr, "the dialog read %zu models\n", g_models.size());
      std::exit(1);
    }
    dlg.ClearAllData();
  }
  g_xmlDoc.Clear();
  if (std::rename("Config.txt", "saved-Config.txt") != 0) std::exit(1);
  return t;
}

void report(const char* what, std::vector<double> values, double parseMedian) {
  std::sort(values.begin(), values.end());
  const double median = values[values.size() / 2];
  std::printf("    %-22s %8.3f %8.3f %8.3f   x%5.2f\n", what, values.front(), median, values.back(),
              median / parseMedian);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::vector<uint32_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      sizes.push_back(argumentOr(argc, argv, i, 0));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  int qtArgc = 1;
  platformtesting::GuiSession session(qtArgc, argv);
  NoPrompts prompts;
  AfxSetPromptService(&prompts);

  const std::string dir = enterBenchFolder("norvex-load-steps-XXXXXX");
  std::printf("working in %s, %d rounds after one not counted\n", dir.c_str(), rounds);
  if (mkdir("show", 0755) != 0) {
    std::perror("show folder");
    return 1;
  }
  for (const uint32_t models : sizes) {
    for (const auto& [order, name] : kOrders) {
      writeShow(dir + "/show", models, order);
      std::vector<std::vector<Timing>> all;
      for (int round = 0; round <= rounds; ++round) {
        std::vector<Timing> t(kStepCount);
        {
          CNorvexDimmingDlg dlg;
          platformtesting::ControlDriver driver(dlg);  // no Config.txt: shown empty
          if (std::rename("saved-Config.txt", "Config.txt") != 0) return 1;
          timeSteps(dlg, t);
          if (std::rename("Config.txt", "saved-Config.txt") != 0) return 1;
          if (g_models.size() != models ||
              dlg.m_listModels.GetCount() != static_cast<int>(models)) {
            std::fprintf(stderr, "the steps read %zu models\n", g_models.size());
            return 1;
          }
          dlg.ClearAllData();
        }
        g_xmlDoc.Clear();  // the program starts with an empty document
        t[kParse] = timed(parseAlone);
        parsed.Clear();
        t[kWhole] = timeDialogStart(models);
        if (round > 0) all.push_back(t);
      }
      std::printf("%u models, %s: min / median / max s, median as a multiple of the parse's\n",
                  models, name);
      for (const bool cpu : {false, true}) {
        std::printf("  %s\n", cpu ? "processor time" : "wall time");
        std::vector<double> parses;
        for (const auto& t : all) parses.push_back(cpu ? t[kParse].cpu : t[kParse].wall);
        std::sort(parses.begin(), parses.end());
        const double parseMedian = parses[parses.size() / 2];
        for (size_t s = 0; s < kStepCount; ++s) {
          std::vector<double> values;
          for (const auto& t : all) values.push_back(cpu ? t[s].cpu : t[s].wall);
          report(kSteps[s], values, parseMedian);
        }
      }
      std::fflush(stdout);
    }
  }
  AfxSetPromptService(nullptr);
  removeFiles({"show/norvex_networks.xml", "show/norvex_rgbeffects.xml", "Models.csv",
               "FSEQ_LOG.txt", "saved-Config.txt", "song.fseq"});
  rmdir("show");
  rmdir(dir.c_str());
  return 0;
}
