// Fuzz harness for Config.txt, read by the tool's own loader at a dialog start, beside a show
// folder "show" that holds both show files. Every model must get the first saved percent of
// its name, and a loaded show must come back the same through Save and a second load.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Norvex_DimmingDlg.h"
#include "ShowData.h"
#include "ToolFuzz.h"
#include "testing/ScriptedPrompts.h"

namespace {

const char kHarness[] = "Config.txt";

const char kNetworks[] =
    "<?xml version=\"1.0\"?>\n<Networks>\n"
    "  <Controller Id=\"1\" Name=\"Yard\"><network NetworkType=\"E131\" MaxChannels=\"24\"/>"
    "<network NetworkType=\"E131\" MaxChannels=\"8\"/></Controller>\n"
    "  <Controller Id=\"2\" Name=\"Roof\"><network NetworkType=\"DMX\" MaxChannels=\"512\"/>"
    "</Controller>\n"
    "  <Controller Id=\"3\" Name=\"House\"><network NetworkType=\"E131\" MaxChannels=\"64\"/>"
    "</Controller>\n</Networks>\n";
const char kEffects[] =
    "<?xml version=\"1.0\"?>\n<zorb><models>\n"
    "  <model name=\"Arch\" StartChannel=\"Yard:1\" Controller=\"Yard\"/>\n"
    "  <model name=\"Tree\" StartChannel=\"Yard:12\" Controller=\"Yard\"/>\n"
    "  <model name=\"arch\" StartChannel=\"House:0\" Controller=\"House\"/>\n"
    "  <model name=\"Roof, Left\" StartChannel=\"House:20\" Controller=\"House\"/>\n"
    "  <model name=\"Star &amp; Moon\" StartChannel=\"House:40\" Controller=\"House\"/>\n"
    "  <model name=\"\" StartChannel=\"Roof:3\" Controller=\"Roof\"/>\n"
    "  <model name=\"Tree\" StartChannel=\"House:50\" Controller=\"House\"/>\n"
    "</models></zorb>\n";

// Written once: a sequence entry carries its file's time, which a rewrite would change.
void writeShowFolder() {
  if (toolfuzz::fileExists("show/norvex_rgbeffects.xml")) return;
  mkdir("show", 0755);
  toolfuzz::writeFile("show/norvex_networks.xml", reinterpret_cast<const uint8_t*>(kNetworks),
                      sizeof kNetworks - 1);
  toolfuzz::writeFile("show/norvex_rgbeffects.xml", reinterpret_cast<const uint8_t*>(kEffects),
                      sizeof kEffects - 1);
}

// Each model has the percent of the first saved entry of its name (case counts), else 100.
void checkIntensities() {
  for (const CModelRecord* model : g_models) {
    uint32_t expected = 100;
    for (const CModelIntensity* saved : g_savedIntensities) {
      if (saved->m_strName.Compare(model->m_strName) == 0) {
        expected = static_cast<uint32_t>(saved->m_nIntensity);
        break;
      }
    }
    TOOLFUZZ_CHECK(kHarness, model->m_nIntensity == expected,
                   std::string("model ") + model->m_strName.GetString() + " has another percent");
  }
}

struct Loaded {
  std::string folder;
  std::vector<uint32_t> intensities;  // in g_models order
  std::vector<std::string> sequences;
  bool operator==(const Loaded& o) const {
    return folder == o.folder && intensities == o.intensities && sequences == o.sequences;
  }
};

Loaded loaded(const CNorvexDimmingDlg& dlg) {
  Loaded state;
  state.folder = dlg.m_loadedShow.m_strFolder.GetString();
  for (const CModelRecord* model : g_models) state.intensities.push_back(model->m_nIntensity);
  for (int i = 0; i < dlg.m_listSequences.GetCount(); ++i) {
    CString entry;
    dlg.m_listSequences.GetText(i, entry);
    state.sequences.push_back(entry.GetString());
  }
  return state;
}

void load(CNorvexDimmingDlg& dlg, const uint8_t* data, size_t size) {
  toolfuzz::resetTool(dlg);
  writeShowFolder();
  toolfuzz::writeFile("Config.txt", data, size);
  dlg.LoadConfig();
}

}  // namespace

int ConfigFuzzOne(const uint8_t* data, size_t size) {
  CNorvexDimmingDlg& dlg = toolfuzz::dialog();
  platformtesting::AnswerEverything prompts;
  load(dlg, data, size);
  checkIntensities();

  if (dlg.m_loadedShow.m_bFolderLoaded) {
    const Loaded first = loaded(dlg);
    std::remove("Config.txt");
    dlg.OnCmdMsg(IDC_SAVE, BN_CLICKED);
    const std::string saved = toolfuzz::readFile("Config.txt");
    TOOLFUZZ_CHECK(kHarness, !saved.empty(), "Save wrote no Config.txt for a loaded show");
    load(dlg, reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
    TOOLFUZZ_CHECK(kHarness, loaded(dlg) == first,
                   "the show saved and loaded again differs:\n" + saved);
  }
  toolfuzz::resetTool(dlg);
  return 0;
}

TOOLFUZZ_ENTRY(ConfigFuzzOne)
