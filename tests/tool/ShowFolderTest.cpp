// "Norvex Path": choosing the show folder, and clearing the show data, in the real dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;
using testsupport::FreshProgramState;

namespace {

// The exact text the refusal box must carry. It is compared whole.
const char kRefusal[] =
    "Does NOT Appear to be an Norvex Folder - Can't find norvex_networks.xml or "
    "norvex_rgbeffects.xml";

// What the dialog looked like whenever a prompt came up.
struct AtPrompt {
  // busy is m_bBusy, modelLines is the model list's line count, and folderField is the folder
  // field's shown text, all taken as the prompt arrives.
  PromptKind kind;
  int busy;
  int modelLines;
  std::string folderField;
};

// Passes every prompt on to the scripted ones, noting the dialog's state first.
class WatchingPrompts : public PromptService {
 public:
  // Installs itself as the prompt service and keeps the one it replaced. m_previous is declared
  // last, so it is set after the references it sits beside. Copying is deleted so that the earlier
  // service is restored only once.
  WatchingPrompts(CNorvexDimmingDlg& dlg, ControlDriver& driver, ScriptedPrompts& inner)
      : m_dlg(dlg), m_driver(driver), m_inner(inner), m_previous(AfxSetPromptService(this)) {}
  ~WatchingPrompts() override { AfxSetPromptService(m_previous); }
  WatchingPrompts(const WatchingPrompts&) = delete;
  WatchingPrompts& operator=(const WatchingPrompts&) = delete;

  // Notes the state before passing the request on, so seen[i] belongs to the i-th prompt. The
  // answer comes from the scripted prompts.
  PromptAnswer Ask(const PromptRequest& request) override {
    seen.push_back({request.kind, m_dlg.m_bBusy, m_dlg.m_listModels.GetCount(),
                    m_driver.shownText(IDC_FOLDER_PATH)});
    return m_inner.Ask(request);
  }

  std::vector<AtPrompt> seen;

 private:
  CNorvexDimmingDlg& m_dlg;
  ControlDriver& m_driver;
  ScriptedPrompts& m_inner;
  PromptService* m_previous;
};

// A dialog that shows the fixture folder's models, two sequences and saved intensities, as
// after a start from Config.txt.
struct LoadedDialog {
  // Members are built in declaration order: the program state is reset before the dialog exists,
  // and the driver wraps the already built dialog.
  FreshProgramState fresh;
  CNorvexDimmingDlg dlg;
  ControlDriver driver{dlg};
  std::string folder = showtest::copyShowFolder("full", "loaded");

  // The saved intensity is added before ReadEffectsFile, so "Arch" is listed at 50.
  // UpdateData(FALSE) then shows m_strFolderPath in the folder field.
  LoadedDialog() {
    showtest::addSavedIntensity("Arch", 50);
    showtest::setShowPaths(folder);
    dlg.ReadNetworksFile();
    dlg.ReadEffectsFile();
    dlg.m_strFolderPath = folder.c_str();
    dlg.UpdateData(FALSE);
    dlg.m_listSequences.AddString("/shows/a.fseq  --> Wed Dec 16 10:00:00 2026");
    dlg.m_listSequences.AddString("/shows/b.fseq");
  }
};

std::vector<uint32_t> intensities() {
  std::vector<uint32_t> percents;
  for (const CModelRecord* model : g_models) percents.push_back(model->m_nIntensity);
  return percents;
}

}  // namespace

// The first assertion proves "Arch" started at 50, so its later 100 shows the reset. Models.csv is
// removed beforehand, so its reappearance proves a fresh export.
TEST(ChooseFolder, AnAcceptedFolderReplacesAllShowDataAndStartsEveryModelAtOneHundred) {
  LoadedDialog loaded;
  ASSERT_EQ(loaded.driver.lines(IDC_MODEL_LIST)[2], "50 :  Arch");
  const std::string folder = showtest::copyShowFolder("full", "chosen");
  std::filesystem::remove("Models.csv");
  const int changes = g_nChangeCount;

  ScriptedPrompts prompts;
  prompts.answer(PromptKind::FolderPicker, IDOK, folder);
  WatchingPrompts watching(loaded.dlg, loaded.driver, prompts);
  loaded.driver.click(IDC_CHOOSE_FOLDER);

  ASSERT_EQ(watching.seen.size(), 1u);
  // At the picker the handler already holds busy at 1 and has emptied the list. By the end it is
  // back at 0.
  EXPECT_EQ(watching.seen[0].busy, 1);
  EXPECT_EQ(watching.seen[0].modelLines, 0);  // emptied before the picker opened
  EXPECT_EQ(loaded.dlg.m_bBusy, 0);
  EXPECT_EQ(loaded.driver.shownText(IDC_FOLDER_PATH), folder);
  EXPECT_EQ(std::string(g_strNetworksPath), folder + "/norvex_networks.xml");
  EXPECT_EQ(std::string(g_strEffectsPath), folder + "/norvex_rgbeffects.xml");
  EXPECT_EQ(g_nChangeCount, changes + 1);
  EXPECT_TRUE(loaded.driver.lines(IDC_SEQUENCE_LIST).empty());
  EXPECT_TRUE(g_savedIntensities.empty());
  EXPECT_EQ(g_controllers.size(), 5u);
  EXPECT_EQ(g_nNextChannel, 1856);
  // Every one of the 15 models from the "full" fixture starts at 100, whatever intensity was saved
  // before.
  EXPECT_EQ(intensities(), std::vector<uint32_t>(15, 100));
  const std::vector<std::string> lines = loaded.driver.lines(IDC_MODEL_LIST);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "100 :  Arch");
  EXPECT_EQ(lines.back(), "100 :  Wreath");
  // The first 22 bytes are exactly the first line of the export, "tree 2,,,Front,X:,0,1" plus its
  // newline.
  EXPECT_EQ(testsupport::readFile("Models.csv").substr(0, 22), "tree 2,,,Front,X:,0,1\n");
}

// A cancelled picker leaves the records, paths, sequences and change count alone. Only the list
// lines go, and a refill brings all 15 back.
TEST(ChooseFolder, CancellingEmptiesOnlyTheModelList) {
  LoadedDialog loaded;
  const std::string field = loaded.driver.shownText(IDC_FOLDER_PATH);
  const std::vector<std::string> sequences = loaded.driver.lines(IDC_SEQUENCE_LIST);
  const int changes = g_nChangeCount;

  ScriptedPrompts prompts;
  prompts.answer(PromptKind::FolderPicker, IDCANCEL);
  loaded.driver.click(IDC_CHOOSE_FOLDER);

  EXPECT_TRUE(loaded.driver.lines(IDC_MODEL_LIST).empty());
  EXPECT_EQ(loaded.dlg.m_bBusy, 0);
  EXPECT_EQ(g_models.size(), 15u);
  EXPECT_EQ(g_controllers.size(), 5u);
  EXPECT_EQ(g_savedIntensities.size(), 1u);
  EXPECT_EQ(loaded.driver.lines(IDC_SEQUENCE_LIST), sequences);
  EXPECT_EQ(loaded.driver.shownText(IDC_FOLDER_PATH), field);
  EXPECT_EQ(std::string(g_strEffectsPath), loaded.folder + "/norvex_rgbeffects.xml");
  EXPECT_EQ(g_nChangeCount, changes);
  // The models come back at the next refill.
  loaded.dlg.RefillModelList();
  EXPECT_EQ(loaded.driver.lines(IDC_MODEL_LIST).size(), 15u);
}

TEST(ChooseFolder, AFolderWithoutBothShowFilesIsRefusedButShownAndKeepsTheData) {
  // File keeps the copied show file, Folder puts a sub-folder in its place, and Pipe puts a FIFO
  // in its place.
  enum Stands { File, Folder, Pipe };  // what has the show file's name
  struct Row {
    const char* what;
    Stands networks, effects;
  };
  const Row rows[] = {
      {"only norvex_networks.xml, effects a sub-folder", File, Folder},
      {"only norvex_rgbeffects.xml, networks a sub-folder", Folder, File},
      // A writer holds it open without writing: reading it would wait for ever.
      {"effects a pipe", File, Pipe},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoadedDialog loaded;
    const std::string folder = showtest::copyShowFolder("full", "refused");
    int writer = -1;
    // Each name marked File is kept. Any other is removed and replaced by a directory or a FIFO.
    for (const char* name : {"norvex_networks.xml", "norvex_rgbeffects.xml"}) {
      const Stands stands = std::string(name) == "norvex_networks.xml" ? row.networks : row.effects;
      if (stands == File) continue;
      const std::string path = folder + "/" + name;
      std::filesystem::remove(path);
      if (stands == Folder) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        // Opening the FIFO read-write and non-blocking gives it a writer without waiting. The
        // descriptor is closed once the row's checks are done.
        writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
      }
    }
    const std::vector<std::string> sequences = loaded.driver.lines(IDC_SEQUENCE_LIST);
    const int changes = g_nChangeCount;
    const std::string csv = testsupport::readFile("Models.csv");

    ScriptedPrompts prompts;
    // The order matters: first the picker with the folder, then the refusal box.
    prompts.answer(PromptKind::FolderPicker, IDOK, folder).answer(PromptKind::WindowMessageBox);
    WatchingPrompts watching(loaded.dlg, loaded.driver, prompts);
    loaded.driver.click(IDC_CHOOSE_FOLDER);

    ASSERT_EQ(prompts.records().size(), 2u);
    const PromptRequest& refusal = prompts.records()[1];
    EXPECT_EQ(refusal.text, kRefusal);
    EXPECT_EQ(refusal.title, AfxGetApp()->m_pszAppName);
    EXPECT_EQ(refusal.icon, 0u);
    EXPECT_EQ(refusal.buttons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(refusal.owner, &loaded.dlg);
    // seen[1] is the state at the refusal. The folder is already shown, and the handler is still
    // busy.
    EXPECT_EQ(watching.seen[1].folderField, folder);  // shown before the refusal
    EXPECT_EQ(watching.seen[1].busy, 1);
    EXPECT_EQ(loaded.driver.shownText(IDC_FOLDER_PATH), folder);
    EXPECT_EQ(std::string(g_strNetworksPath), folder + "/norvex_networks.xml");
    EXPECT_EQ(std::string(g_strEffectsPath), folder + "/norvex_rgbeffects.xml");
    EXPECT_TRUE(loaded.driver.lines(IDC_MODEL_LIST).empty());
    EXPECT_EQ(g_models.size(), 15u);
    EXPECT_EQ(g_savedIntensities.size(), 1u);
    EXPECT_EQ(loaded.driver.lines(IDC_SEQUENCE_LIST), sequences);
    EXPECT_EQ(g_nChangeCount, changes);
    // A refused folder does not rewrite the export, byte for byte.
    EXPECT_EQ(testsupport::readFile("Models.csv"), csv);
    EXPECT_EQ(loaded.dlg.m_bBusy, 0);
    if (writer >= 0) close(writer);
  }
}

// With m_bBusy already nonzero the click is ignored: nothing is scripted and nothing is asked. The
// flag is not reset either.
TEST(ChooseFolder, DoesNothingWhileAnotherEditingHandlerIsBusy) {
  LoadedDialog loaded;
  loaded.dlg.m_bBusy = 1;
  ScriptedPrompts prompts;  // no picker may open
  loaded.driver.click(IDC_CHOOSE_FOLDER);
  EXPECT_TRUE(prompts.records().empty());
  EXPECT_EQ(loaded.driver.lines(IDC_MODEL_LIST).size(), 15u);
  EXPECT_EQ(loaded.dlg.m_bBusy, 1);
}

TEST(ChooseFolder, GoesOnPastARefusedPercentFieldAndShowsTheMembersAgain) {
  LoadedDialog loaded;
  const std::string folder = showtest::copyShowFolder("full", "chosen");
  loaded.driver.replaceText(IDC_SELECTED_INTENSITY, "abc");
  ScriptedPrompts prompts;
  // The handler's exchange refuses the field and goes on to the picker; showing the folder
  // writes the member back, so the models reader's exchange meets no fault.
  prompts.answer(PromptKind::AppMessageBox).answer(PromptKind::FolderPicker, IDOK, folder);
  loaded.driver.click(IDC_CHOOSE_FOLDER);
  ASSERT_EQ(prompts.records().size(), 2u);
  EXPECT_EQ(prompts.records()[0].text, "Enter a positive integer.");
  EXPECT_EQ(loaded.driver.shownText(IDC_SELECTED_INTENSITY), "30");
  EXPECT_EQ(loaded.driver.shownText(IDC_FOLDER_PATH), folder);
  EXPECT_EQ(loaded.driver.lines(IDC_MODEL_LIST).size(), 15u);
}

// The byte \xe9 on its own is not valid UTF-8. The folder and the effects path must still equal
// the bytes the picker gave.
TEST(ChooseFolder, TakesAFolderNameThatIsNotUtf8ByteForByte) {
  FreshProgramState fresh;
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  const std::string folder = showtest::copyShowFolder("full", "Caf\xe9 show");
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::FolderPicker, IDOK, folder);
  driver.click(IDC_CHOOSE_FOLDER);
  EXPECT_EQ(driver.text(IDC_FOLDER_PATH), folder);
  EXPECT_EQ(std::string(g_strEffectsPath), folder + "/norvex_rgbeffects.xml");
  EXPECT_EQ(g_models.size(), 15u);
}

TEST(ClearAllData, DropsEveryRecordAndTheSequenceListButLeavesTheModelList) {
  LoadedDialog loaded;
  ASSERT_FALSE(g_controllers.empty());
  ASSERT_FALSE(g_nameOrder.empty());
  ASSERT_NE(g_nNextChannel, 0);
  // ClearAllData on already empty lists must leave them empty. It never touches the model list's
  // 15 lines.
  for (int round = 0; round < 2; ++round) {  // a second call finds nothing to drop
    loaded.dlg.ClearAllData();
    EXPECT_TRUE(g_controllers.empty());
    EXPECT_TRUE(g_models.empty());
    EXPECT_TRUE(g_nameOrder.empty());
    EXPECT_TRUE(g_savedIntensities.empty());
    EXPECT_EQ(g_nNextChannel, 0);
    EXPECT_TRUE(loaded.driver.lines(IDC_SEQUENCE_LIST).empty());
    EXPECT_EQ(loaded.driver.lines(IDC_MODEL_LIST).size(), 15u);
  }
}
