// Fuzz harness for the show folder's two XML files, read by the tool's own readers: the input
// up to its first NUL byte is norvex_networks.xml, the rest norvex_rgbeffects.xml. The models
// read must be in start order and in name order as promised, each listed once, and must scale
// a frame without touching a byte outside the models' channels.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Norvex_DimmingDlg.h"
#include "ReferenceScaler.h"
#include "Scaling.h"
#include "ShowData.h"
#include "ToolFuzz.h"
#include "testing/ScriptedPrompts.h"

namespace {

const char kHarness[] = "show XML";
const uint32_t kFrameWidth = 4096;

void checkOrders(const CNorvexDimmingDlg& dlg) {
  for (size_t i = 1; i < g_models.size(); ++i) {
    TOOLFUZZ_CHECK(kHarness, g_models[i - 1]->m_nStart <= g_models[i]->m_nStart,
                   "the models are not in start order");
  }
  std::vector<uint32_t> positions = g_nameOrder;
  std::sort(positions.begin(), positions.end());
  std::vector<uint32_t> all(g_models.size());
  std::iota(all.begin(), all.end(), 0u);
  TOOLFUZZ_CHECK(kHarness, positions == all, "the name order does not hold every model once");
  for (size_t i = 1; i < g_nameOrder.size(); ++i) {
    TOOLFUZZ_CHECK(kHarness,
                   g_models[g_nameOrder[i - 1]]->m_strName.CompareNoCase(
                       g_models[g_nameOrder[i]]->m_strName) <= 0,
                   "the name order is not sorted");
  }
  TOOLFUZZ_CHECK(kHarness, static_cast<size_t>(dlg.m_listModels.GetCount()) == g_models.size(),
                 "the model list does not show each model once");
}

// The models at percents of every kind, planned and applied as the rewrite does it.
void checkScaling() {
  for (size_t i = 0; i < g_models.size(); ++i) {
    g_models[i]->m_nIntensity = static_cast<uint32_t>((i * 37) % 131) - 10u;
  }
  std::vector<uint8_t> frame(kFrameWidth);
  for (uint32_t c = 0; c < kFrameWidth; ++c) frame[c] = static_cast<uint8_t>(c * 7 + 1);
  std::vector<uint8_t> expected = frame;
  testsupport::referenceScaleFrame(expected.data(), kFrameWidth);
  ScaleFrame(frame.data(), PlanFrameScaling(kFrameWidth));
  TOOLFUZZ_CHECK(kHarness, frame == expected, "the planned scaling differs from the models'");
}

}  // namespace

int ShowXmlFuzzOne(const uint8_t* data, size_t size) {
  CNorvexDimmingDlg& dlg = toolfuzz::dialog();
  toolfuzz::resetTool(dlg);
  platformtesting::AnswerEverything prompts;
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t networks = split != nullptr ? static_cast<size_t>(split - data) : size;
  const size_t effects = split != nullptr ? size - networks - 1 : 0;
  mkdir("show", 0755);
  toolfuzz::writeFile("show/norvex_networks.xml", data, networks);
  toolfuzz::writeFile("show/norvex_rgbeffects.xml", split != nullptr ? split + 1 : data, effects);

  TOOLFUZZ_CHECK(kHarness, SetShowFolderPaths("show") == 2, "the show files were not written");
  dlg.ReadNetworksFile();
  dlg.ReadEffectsFile();
  checkOrders(dlg);
  checkScaling();

  std::remove("show/norvex_networks.xml");
  std::remove("show/norvex_rgbeffects.xml");
  toolfuzz::resetTool(dlg);
  return 0;
}

TOOLFUZZ_ENTRY(ShowXmlFuzzOne)
