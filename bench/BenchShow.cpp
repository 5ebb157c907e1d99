// The tool's benches' prompt stand-in, working folder and large shows.
#include "BenchShow.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchCommon.h"

namespace {

// Model count is spread over this many controllers in equal blocks of whole models.
const uint32_t kControllers = 16;

}  // namespace

// Prints the prompt's text and ends the process with status 1, so no answer is ever given back to
// the caller.
PromptAnswer NoPrompts::Ask(const PromptRequest& request) {
  std::fprintf(stderr, "unexpected prompt: %s\n", request.text.c_str());
  std::exit(1);
}

// Falls back to "." when getcwd fails, for instance when the path does not fit in PATH_MAX bytes.
std::string workingFolder() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? path : ".";
}

const std::pair<Order, const char*> kOrders[3] = {{Order::Ascending, "ascending"},
                                                  {Order::Descending, "descending"},
                                                  {Order::Shuffled, "shuffled (seed 18)"}};

void writeLoadShow(uint32_t models, Order order) {
  // Models a controller, rounded up: 100 models give (100 + 15) / 16 = 7, so model i goes to
  // controller i / 7 and only controllers 0 to 14 hold models.
  const uint32_t perController = (models + kControllers - 1) / kControllers;
  std::string networks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Networks>\n";
  for (uint32_t c = 0; c < kControllers; ++c) {
    // Each of the two networks gets just over half of the 3 channels a model needs: with 7 models
    // a controller, half is 11, and 22 channels cover the 21 used.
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
  // std::mt19937's raw output is fixed by the C++ standard, so using it with % (rather than a
  // distribution) gives the same order with every standard library.
  if (order == Order::Shuffled) {  // Fisher-Yates, the same on every library
    std::mt19937 random(18);
    for (uint32_t i = models; i > 1; --i) std::swap(fileOrder[i - 1], fileOrder[random() % i]);
  }
  std::string effects = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zorb>\n<models>\n";
  char number[16];
  for (const uint32_t i : fileOrder) {
    // Seven zero-padded digits make the name order of the models match their numeric order, and so
    // their start order.
    std::snprintf(number, sizeof number, "%07u", i);
    effects += std::string("  <model name=\"Prop ") + number + "\" DisplayAs=\"Arches\" " +
               "StringType=\"RGB Nodes\" StartChannel=\"Controller " +
               std::to_string(i / perController) + ":" + std::to_string(i % perController * 3) +
               "\" Controller=\"Controller " + std::to_string(i / perController) + "\"/>\n";
  }
  writeText("show/norvex_rgbeffects.xml", effects + "</models>\n</zorb>\n");
}
