// Load benchmark: reading a show folder (ReadNetworksFile, then ReadEffectsFile with its sorts,
// Models.csv and the filled model list, on the offscreen dialog) against tinyxml2's parse of the
// same two files alone, for shows whose models come with their starts and names in ascending
// order, in descending order and shuffled. The list's first layout, which comes with the next
// paint, is not part of the load.
//
//   load_bench [models...]   defaults: 100000 1000000
#include <sys/stat.h>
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
#include "Norvex_DimmingDlg.h"
#include "Prompts.h"
#include "ShowData.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"

namespace {

const uint32_t kControllers = 16;

// A load that meets a bad percent field asks about it: here that ends the benchmark.
class NoPrompts : public PromptService {
 public:
  PromptAnswer Ask(const PromptRequest& request) override {
    std::fprintf(stderr, "unexpected prompt: %s\n", request.text.c_str());
    std::exit(1);
  }
};

enum class Order { Ascending, Descending, Shuffled };
const std::pair<Order, const char*> kOrders[] = {{Order::Ascending, "ascending"},
                                                 {Order::Descending, "descending"},
                                                 {Order::Shuffled, "shuffled (seed 18)"}};

void writeText(const char* name, const std::string& text) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    std::perror(name);
    std::exit(1);
  }
}

// Controllers of equal blocks, each with two counted networks, enough for three channels a
// model; model i is the i-th in start order and in name order. The file holds the models in
// the order given.
void writeShow(uint32_t models, Order order) {
  const uint32_t perController = (models + kControllers - 1) / kControllers;
  std::string networks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Networks>\n";
  for (uint32_t c = 0; c < kControllers; ++c) {
    const std::string half = std::to_string(perController * 3 / 2 + 1);
    networks += "  <Controller Id=\"" + std::to_string(c + 1) + "\" Name=\"Controller " +
                std::to_string(c) + "\" Vendor=\"Vendor\" Model=\"Model\">\n" +
                "    <network NetworkType=\"E131\" ComPort=\"10.0.0." + std::to_string(c) +
                "\" MaxChannels=\"" + half + "\"/>\n" +
                "    <network NetworkType=\"E131\" MaxChannels=\"" + half + "\"/>\n" +
                "  </Controller>\n";
  }
  writeText("show/norvex_networks.xml", networks + "</Networks>\n");

  std::vector<uint32_t> fileOrder(models);
  for (uint32_t i = 0; i < models; ++i) {
    fileOrder[i] = order == Order::Descending ? models - 1 - i : i;
  }
  if (order == Order::Shuffled) {  // Fisher-Yates, the same on every library
    std::mt19937 random(18);
    for (uint32_t i = models; i > 1; --i) std::swap(fileOrder[i - 1], fileOrder[random() % i]);
  }
  std::string effects = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zorb>\n<models>\n";
  char number[16];
  for (const uint32_t i : fileOrder) {
    std::snprintf(number, sizeof number, "%07u", i);
    effects += std::string("  <model name=\"Prop ") + number + "\" DisplayAs=\"Arches\" " +
               "StringType=\"RGB Nodes\" StartChannel=\"Controller " +
               std::to_string(i / perController) + ":" + std::to_string(i % perController * 3) +
               "\" Controller=\"Controller " + std::to_string(i / perController) + "\"/>\n";
  }
  writeText("show/norvex_rgbeffects.xml", effects + "</models>\n</zorb>\n");
}

// The two files as the readers load them, one after the other into a document of the same
// settings that lives on as theirs does, without anything made of them.
void parseAlone() {
  static tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  doc.LoadFile("show/norvex_networks.xml");
  doc.LoadFile("show/norvex_rgbeffects.xml");
}

// The median of the runs of each, alternating: the load as a chosen folder is read (the data
// cleared and the model list emptied first, untimed), then the parse alone. A first round is
// not counted: it pays for the memory the process takes from the system for the first time.
std::pair<double, double> timeLoadAndParse(CNorvexDimmingDlg& dlg, int runs) {
  std::vector<double> loads, parses;
  for (int i = 0; i <= runs; ++i) {
    dlg.ClearAllData();
    dlg.m_listModels.ResetContent();
    const double loaded = seconds([&] {
      dlg.ReadNetworksFile();
      dlg.ReadEffectsFile();
    });
    const double parsed = seconds(parseAlone);
    if (i == 0) continue;
    loads.push_back(loaded);
    parses.push_back(parsed);
  }
  std::sort(loads.begin(), loads.end());
  std::sort(parses.begin(), parses.end());
  return {loads[loads.size() / 2], parses[parses.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(argumentOr(argc, argv, i, 0));
  if (sizes.empty()) sizes = {100000, 1000000};
  int qtArgc = 1;
  platformtesting::GuiSession session(qtArgc, argv);  // offscreen unless QT_QPA_PLATFORM says
  NoPrompts prompts;
  AfxSetPromptService(&prompts);

  const std::string dir = enterBenchFolder("/tmp/norvex-load-bench-XXXXXX");
  std::printf("working in %s\n", dir.c_str());
  if (mkdir("show", 0755) != 0) {
    std::perror("show folder");
    return 1;
  }
  SetShowFolderPaths((dir + "/show").c_str());
  {
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);  // the shown dialog and its model list
    for (const uint32_t models : sizes) {
      std::printf("%u models\n", models);
      double ascending = 0;
      for (const auto& [order, name] : kOrders) {
        writeShow(models, order);
        const int runs = models > 200000 ? 3 : 7;  // the machine may be shared
        const auto [loaded, parsed] = timeLoadAndParse(dlg, runs);
        if (g_models.size() != models || dlg.m_listModels.GetCount() != static_cast<int>(models)) {
          std::fprintf(stderr, "the load read %zu models\n", g_models.size());
          return 1;
        }
        if (order == Order::Ascending) ascending = loaded;
        const double ofParse = loaded / parsed;
        const double ofAscending = loaded / ascending;
        std::printf(
            "  %-20s load %8.3f s  parse alone %8.3f s  x%5.2f of the parse%s  x%4.2f of "
            "ascending%s\n",
            name, loaded, parsed, ofParse,
            models == 100000 ? (ofParse <= 4.0 ? " (target <= 4) ok" : " (target <= 4) MISS") : "",
            ofAscending,
            models == 1000000
                ? (ofAscending <= 1.5 ? " (target <= 1.5) ok" : " (target <= 1.5) MISS")
                : "");
        std::fflush(stdout);
      }
    }
    dlg.ClearAllData();
    dlg.m_listModels.ResetContent();
  }
  AfxSetPromptService(nullptr);
  removeFiles(
      {"show/norvex_networks.xml", "show/norvex_rgbeffects.xml", "Models.csv", "FSEQ_LOG.txt"});
  rmdir("show");
  rmdir(dir.c_str());
  return 0;
}
