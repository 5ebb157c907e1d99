// The dialog's reading of the show folder's two files: the lists it fills, Models.csv, the model
// list and its refill, the boxes of files that cannot be read whole, and files that must not break
// the readers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "PermissionsApply.h"
#include "ProgramState.h"
#include "RewriteTestUtil.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;
using showtest::kFullControllers;
using showtest::kFullModelsCsv;
using showtest::repeat;
using testsupport::FreshProgramState;

namespace {

// Reads the fixture folder's two files the way the dialog start does, into a shown dialog.
void readFolder(CNorvexDimmingDlg& dlg, const std::string& folder) {
  showtest::setShowPaths(folder);
  dlg.ReadNetworksFile();
  dlg.ReadEffectsFile();
}

}  // namespace

TEST(RebuildNameOrder, ReplacesWhatTheNameOrderHeldWithTheModelsInNameOrder) {
  FreshProgramState clean;
  for (const char* name : {"b", "A", "a"}) testsupport::installModels({{0, 0, 100, name}});
  g_nameOrder = {7, 7, 7, 7};  // left over from an earlier list
  RebuildNameOrder();
  EXPECT_EQ(g_nameOrder, (std::vector<uint32_t>{1, 2, 0}));
}

TEST(ReadNetworksFile, AppendsTheControllersAndCountsOnFromTheNextFreeChannel) {
  FreshProgramState clean;
  const std::string folder = showtest::copyShowFolder("full", "show");
  CNorvexDimmingDlg dlg;
  showtest::setShowPaths(folder);
  dlg.ReadNetworksFile();
  EXPECT_EQ(showtest::controllers(), kFullControllers);
  EXPECT_EQ(g_nNextChannel, showtest::kFullNextChannel);
  EXPECT_EQ(std::string(dlg.m_loadedShow.m_strNetworksFault), "");
}

TEST(ReadNetworksFile, ReportsAFileWithoutItsRootOnceAndReadsNothingFromIt) {
  struct Row {
    const char* what;
    std::string xml;  // no path when empty
    size_t controllers;
    const char* fault = nullptr;  // the box
  };
  const Row rows[] = {
      {"a root of another name", "<networks><Controller Name='A'/></networks>", 0,
       "Could not read networks.xml: no Networks element"},
      {"no Controller under the root", "<Networks><controller Name='A'/></Networks>", 0},
      {"a controller", "<Networks><Controller Name='A'/></Networks>", 1},
      {"no path", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshProgramState clean;
    CNorvexDimmingDlg dlg;
    if (!row.xml.empty()) {
      testsupport::writeFile("networks.xml", row.xml);
      g_strNetworksPath = "networks.xml";
    }
    g_nNextChannel = 7;
    ScriptedPrompts prompts;
    if (row.fault != nullptr) prompts.answer(PromptKind::AppMessageBox);
    dlg.ReadNetworksFile();
    EXPECT_EQ(g_controllers.size(), row.controllers);
    EXPECT_EQ(g_nNextChannel, 7);
    if (row.controllers != 0) {
      EXPECT_EQ(g_controllers[0]->m_nStart, 7);
    }
    if (row.fault != nullptr) {
      ASSERT_EQ(prompts.records().size(), 1u);
      EXPECT_EQ(prompts.records()[0].text, row.fault);
    }
    EXPECT_EQ(std::string(dlg.m_loadedShow.m_strNetworksFault),
              row.fault != nullptr ? row.fault : "");
  }
}

TEST(ReadEffectsFile, WritesModelsCsvAndListsEveryModelInNameOrderWithItsSavedPercent) {
  FreshProgramState clean;
  const std::string folder = showtest::copyShowFolder("full", "show");
  // As Config.txt would give them: the first of two entries of a name wins, names match
  // byte for byte, and a percent is taken as stored.
  showtest::addSavedIntensity("Arch", 50);
  showtest::addSavedIntensity("Tree", 250);
  showtest::addSavedIntensity("Arch", 20);
  showtest::addSavedIntensity("BUSH", 40);
  showtest::addSavedIntensity("Caf\xe9", 75);
  showtest::addSavedIntensity("Caf\xc3\xa9", 10);
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  dlg.m_listModels.AddString("kept");  // the reader adds, it does not empty the list

  readFolder(dlg, folder);

  EXPECT_EQ(showtest::controllers(), kFullControllers);
  EXPECT_EQ(testsupport::readFile("Models.csv"), kFullModelsCsv);
  EXPECT_EQ(driver.lines(IDC_MODEL_LIST), (std::vector<std::string>{
                                              "kept",
                                              "100 :  ",
                                              "100 :  _Arch",
                                              "50 :  Arch",
                                              "100 :  arch",
                                              "100 :  bush",
                                              "100 :  Bush",
                                              "75 :  Caf\xe9",
                                              "100 :  Candy, Cane",
                                              "100 :  Ghost",
                                              "100 :  lower no",
                                              "100 :  Star & Moon",
                                              "250 :  Tree",
                                              "250 :  Tree",
                                              "100 :  tree 2",
                                              "100 :  Wreath",
                                          }));
  ASSERT_EQ(g_models.size(), 15u);
  EXPECT_EQ(g_models.back()->m_nStart, 4294967291u);  // X:-5 on no controller, after the rest
  EXPECT_EQ(g_models.back()->m_nIntensity, 100u);
}

TEST(ReadEffectsFile, RefreshesTheControlsAroundTheFillButIsNotStoppedByARefusedField) {
  FreshProgramState clean;
  const std::string folder = showtest::copyShowFolder("full", "show");
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  driver.replaceText(IDC_SELECTED_INTENSITY, "abc");
  driver.replaceText(IDC_ALL_INTENSITY, "55");
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::AppMessageBox);
  readFolder(dlg, folder);
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "Enter a positive integer.");
  EXPECT_EQ(driver.lines(IDC_MODEL_LIST).size(), 15u);
  // The exchange stopped at the refused field, so both fields show the members again.
  EXPECT_EQ(driver.shownText(IDC_SELECTED_INTENSITY), "30");
  EXPECT_EQ(driver.shownText(IDC_ALL_INTENSITY), "30");
}

TEST(ReadEffectsFile, StopsWithoutZorbOrModelsAndWritesAnEmptyCsvWhenNoModelQualifies) {
  struct Row {
    const char* what;
    const char* xml;
    bool exported;  // Models.csv rewritten (then empty) and the controls refreshed; else the
                    // file lacks its models and its box comes
  };
  const Row rows[] = {
      // Which documents hold their models: ShowDataTest.cpp.
      {"no models element",
       "<zorb><Models><model StartChannel='1' Controller='A'/></Models></zorb>", false},
      {"nothing that qualifies",
       "<zorb><models><!-- model --><model StartChannel='' Controller='A'/>"
       "<model StartChannel='1' Controller='No Controller'/>text</models></zorb>",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshProgramState clean;
    testsupport::writeFile("Models.csv", "old\n");
    testsupport::writeFile("effects.xml", row.xml);
    g_strEffectsPath = "effects.xml";
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    dlg.m_listModels.AddString("kept");
    driver.replaceText(IDC_SELECTED_INTENSITY, "abc");
    // Only a run that exports refreshes the controls, and so meets the refused field.
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox);
    dlg.ReadEffectsFile();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              row.exported ? "Enter a positive integer."
                           : "Could not read effects.xml: no zorb element holding models");
    EXPECT_EQ(testsupport::readFile("Models.csv"), row.exported ? "" : "old\n");
    EXPECT_TRUE(g_models.empty());
    EXPECT_TRUE(g_nameOrder.empty());
    EXPECT_EQ(driver.lines(IDC_MODEL_LIST), std::vector<std::string>{"kept"});
  }
}

// Models.csv is replaced whole: a file keeps its permissions and a link stays a link to the file
// that takes the new content; when not all of it can be written, the old file stays, nothing is
// left beside it and nothing is said.
TEST(ReadEffectsFile, ReplacesModelsCsvWholeOrNotAtAll) {
  struct Row {
    const char* what;
    const char* file;  // where the old content is: Models.csv itself, or its link's target
    mode_t mode;
    bool fails;
  };
  const Row rows[] = {{"a private file", "Models.csv", 0600, false},
                      {"a link", "exports/models.csv", 0640, false},
                      {"a write that fails", "Models.csv", 0644, true}};
  ASSERT_EQ(mkdir("exports", 0755), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshProgramState clean;
    const std::string folder = showtest::copyShowFolder("full", "show");
    testsupport::writeFile(row.file, "old\n");
    ASSERT_EQ(chmod(row.file, row.mode), 0);
    const bool linked = std::string(row.file) != "Models.csv";
    ASSERT_TRUE(!linked || symlink(row.file, "Models.csv") == 0);
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    ScriptedPrompts prompts;  // nothing to answer: no message comes
    {
      // A file-size limit stands in for a full disk.
      struct rlimit old;
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
      struct rlimit limit = old;
      if (row.fails) limit.rlim_cur = 100;
      void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
      readFolder(dlg, folder);
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(testsupport::readFile("Models.csv"), row.fails ? "old\n" : kFullModelsCsv);
    struct stat status;
    ASSERT_EQ(lstat(row.file, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    ASSERT_EQ(lstat("Models.csv", &status), 0);
    EXPECT_EQ(S_ISLNK(status.st_mode), linked);
    EXPECT_EQ(rewritetest::workingFolderFiles(),
              (std::vector<std::string>{"Models.csv", "exports", "show"}));
    unlink("Models.csv");
    unlink(row.file);
  }
  EXPECT_EQ(rmdir("exports"), 0);  // nothing was left there either

  // An export larger than the pieces it is written in comes out whole.
  FreshProgramState clean;
  const std::string bigName(3 << 19, 'n');
  testsupport::writeFile("effects.xml", "<zorb><models><model name='" + bigName +
                                            "' StartChannel='C:0' Controller='C'/><model "
                                            "name='b' StartChannel='C:5' Controller='C'/>"
                                            "</models></zorb>");
  g_strEffectsPath = "effects.xml";
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  dlg.ReadEffectsFile();
  EXPECT_EQ(testsupport::readFile("Models.csv"), bigName + ",,,C,C:0,0,5\nb,,,C,C:5,5,-5\n");
}

TEST(RefillModelList, ReplacesEveryLineWithTheCurrentPercents) {
  FreshProgramState clean;
  const std::string folder = showtest::copyShowFolder("full", "show");
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  readFolder(dlg, folder);
  for (CModelRecord* model : g_models) model->m_nIntensity = model->m_strName == "Tree" ? 40 : 3;
  dlg.RefillModelList();
  const std::vector<std::string> lines = driver.lines(IDC_MODEL_LIST);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines.front(), "3 :  ");
  EXPECT_EQ(lines[11], "40 :  Tree");
  EXPECT_EQ(lines[12], "40 :  Tree");
  EXPECT_EQ(lines.back(), "3 :  Wreath");
}

// Files that must not break the readers: each leaves what tinyxml2 kept of the document, and
// never crashes or hangs.
TEST(ShowFiles, BrokenFilesReadNothingOrOnlyWhatCameBeforeTheFault) {
  struct Row {
    const char* what;
    const char* networks;  // under tests/data/show/
    const char* effects;
    size_t controllers;
    size_t models;
    bool networksFault, effectsFault;  // the file is reported
  };
  const Row rows[] = {
      {"truncated inside the roots", "bad/networks_truncated.xml", "bad/effects_truncated.xml", 0,
       0, true, true},
      {"mismatched end tags", "bad/networks_mismatched.xml", "bad/effects_mismatched.xml", 0, 0,
       true, true},
      {"empty files", "bad/empty.xml", "bad/empty.xml", 0, 0, true, true},
      {"binary bytes", "bad/binary.xml", "bad/binary.xml", 0, 0, true, true},
      {"an unterminated attribute and comment", "bad/networks_open_attribute.xml",
       "bad/effects_open_comment.xml", 0, 0, true, true},
      // What the parser kept is read all the same; it finds no fault after the effects root.
      {"a fault after the root's end", "bad/networks_junk_after_root.xml",
       "bad/effects_junk_after_root.xml", 1, 1, true, false},
      {"a byte-order mark", "bad/networks_bom.xml", "bad/effects_bom.xml", 1, 1, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshProgramState clean;
    testsupport::writeFile("Models.csv", "old\n");
    const std::string networks = testsupport::dataPath(std::string("show/") + row.networks);
    const std::string effects = testsupport::dataPath(std::string("show/") + row.effects);
    g_strNetworksPath = networks.c_str();
    g_strEffectsPath = effects.c_str();
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    std::vector<std::string> faults;  // networks first
    if (row.networksFault) faults.push_back(showtest::parseFault(networks));
    if (row.effectsFault) faults.push_back(showtest::parseFault(effects));
    ScriptedPrompts prompts;
    for (size_t i = 0; i < faults.size(); ++i) prompts.answer(PromptKind::AppMessageBox);
    dlg.ReadNetworksFile();
    dlg.ReadEffectsFile();
    std::vector<std::string> shown;
    for (const PromptRequest& box : prompts.records()) {
      EXPECT_EQ(box.title, "tool_tests");
      EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(box.buttons, static_cast<UINT>(MB_OK));
      shown.push_back(box.text);
    }
    EXPECT_EQ(shown, faults);
    EXPECT_EQ(std::string(dlg.m_loadedShow.m_strNetworksFault),
              row.networksFault ? faults.front() : "");
    EXPECT_EQ(std::string(dlg.m_loadedShow.m_strEffectsFault),
              row.effectsFault ? faults.back() : "");
    EXPECT_EQ(g_controllers.size(), row.controllers);
    EXPECT_EQ(g_models.size(), row.models);
    EXPECT_EQ(driver.lines(IDC_MODEL_LIST).size(), row.models);
    // Only a show read whole is exported.
    const bool whole = !row.networksFault && !row.effectsFault && row.models != 0;
    EXPECT_EQ(testsupport::readFile("Models.csv"), whole ? "Arch,,,A,A:1,1,9\n" : "old\n");
  }
}

// A show of which a file exists but does not read whole gives its models at wrong channels, or
// none: Models.csv stays as it was, byte for byte, whether the show is read at the start from
// Config.txt or chosen through "Norvex Path"; a show read whole then exports again.
TEST(ShowFiles, ADamagedShowLeavesModelsCsvAsItWas) {
  struct Row {
    const char* what;
    const char* bad;  // under tests/data/show/bad/, in place of the networks file
    bool atStart;     // read by the dialog's start, else chosen
  };
  const Row rows[] = {
      {"cut short, at the start", "networks_truncated.xml", true},
      {"cut short, chosen", "networks_truncated.xml", false},
      {"with a fault after its root, at the start", "networks_junk_after_root.xml", true},
  };
  const std::string before = "Earlier,,,Front,Front:1,1,99\r\n\xff no export of this tool\n";
  const std::string good = showtest::copyShowFolder("full", "good");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshProgramState fresh;
    const std::string damaged =
        showtest::copyDamagedShowFolder("damaged", "norvex_networks.xml", row.bad);
    testsupport::writeFile("Models.csv", before);
    struct stat old;
    ASSERT_EQ(stat("Models.csv", &old), 0);
    if (row.atStart) {
      testsupport::writeFile("Config.txt", "Ambrel Dimming Config\nXPATH:\"" + damaged + "\"\n");
    }
    CNorvexDimmingDlg dlg;
    {
      ScriptedPrompts prompts;
      if (!row.atStart) prompts.answer(PromptKind::FolderPicker, IDOK, damaged);
      prompts.answer(PromptKind::AppMessageBox);  // the networks file's box
      ControlDriver driver(dlg);
      if (!row.atStart) driver.click(IDC_CHOOSE_FOLDER);
      EXPECT_EQ(g_models.size(), 15u);  // listed all the same
      EXPECT_EQ(testsupport::readFile("Models.csv"), before);
      struct stat now;
      ASSERT_EQ(stat("Models.csv", &now), 0);
      EXPECT_EQ(now.st_ino, old.st_ino);
      std::vector<std::string> files = {"Models.csv", "damaged", "good"};
      if (row.atStart) files.insert(files.begin(), "Config.txt");
      EXPECT_EQ(rewritetest::workingFolderFiles(), files);  // nothing left beside it

      prompts.answer(PromptKind::FolderPicker, IDOK, good);
      driver.click(IDC_CHOOSE_FOLDER);
      EXPECT_EQ(testsupport::readFile("Models.csv"), kFullModelsCsv);
    }
    std::remove("Config.txt");
  }
}

// Only a file that exists, as the folder's test sees it, can be damaged: a missing file, or a
// pipe or device of its name, is passed over in silence, and none is waited on.
TEST(ShowFiles, AFileThatCannotBeOpenedIsReportedAndAMissingOneOrAPipeIsNot) {
  FreshProgramState clean;
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  testsupport::writeFile("locked.xml", "<Networks/>");
  ASSERT_EQ(chmod("locked.xml", 0), 0);
  ASSERT_EQ(mkfifo("pipe.xml", 0644), 0);
  struct Row {
    const char* what;
    const char* path;
    const char* fault;  // null: no box
  };
  const Row rows[] = {
      {"unreadable", "locked.xml", "Could not read locked.xml: Permission denied"},
      {"missing", "missing.xml", nullptr},
      {"a pipe", "pipe.xml", nullptr},
      {"a device", "/dev/zero", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_strNetworksPath = row.path;
    g_strEffectsPath = row.path;
    testsupport::PermissionsApply permissions;
    if (row.fault != nullptr && !permissions.applied()) GTEST_SKIP() << "permissions do not apply";
    ScriptedPrompts prompts;
    if (row.fault != nullptr) {
      prompts.answer(PromptKind::AppMessageBox).answer(PromptKind::AppMessageBox);
    }
    dlg.ReadNetworksFile();
    dlg.ReadEffectsFile();
    const std::string fault = row.fault != nullptr ? row.fault : "";
    EXPECT_EQ(std::string(dlg.m_loadedShow.m_strNetworksFault), fault);
    EXPECT_EQ(std::string(dlg.m_loadedShow.m_strEffectsFault), fault);
    EXPECT_TRUE(g_controllers.empty());
    EXPECT_TRUE(g_models.empty());
  }
}

TEST(ShowFiles, DeepNestingIsRefusedByTheParserAndNestedModelsAreSkipped) {
  FreshProgramState clean;
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  const size_t deep = 100000;
  testsupport::writeFile("networks.xml", "<Networks><Controller Name='A'>" + repeat("<x>", deep) +
                                             repeat("</x>", deep) + "</Controller></Networks>");
  testsupport::writeFile("effects.xml", "<zorb><models>" + repeat("<model>", deep) +
                                            repeat("</model>", deep) + "</models></zorb>");
  testsupport::writeFile("Models.csv", "old\n");
  g_strNetworksPath = "networks.xml";
  g_strEffectsPath = "effects.xml";
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox).answer(PromptKind::AppMessageBox);
    dlg.ReadNetworksFile();
    dlg.ReadEffectsFile();
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].text, showtest::parseFault("networks.xml"));
    EXPECT_EQ(prompts.records()[1].text, showtest::parseFault("effects.xml"));
  }
  EXPECT_TRUE(g_controllers.empty());
  EXPECT_TRUE(g_models.empty());
  EXPECT_EQ(testsupport::readFile("Models.csv"), "old\n");

  // Within the parser's depth, models below a child of "models" are passed over.
  const size_t shallow = 50;
  testsupport::writeFile(
      "effects.xml", "<zorb><models>" + repeat("<g>", shallow) +
                         "<model name='Deep' StartChannel='A:1' Controller='A'/>" +
                         repeat("</g>", shallow) +
                         "<model name='Top' StartChannel='A:2' Controller='A'/></models></zorb>");
  dlg.ReadEffectsFile();
  EXPECT_EQ(showtest::modelNames(), std::vector<std::string>{"Top"});
}

TEST(ShowFiles, AHugeShowIsReadWholeAndInOrder) {
  FreshProgramState clean;
  const int count = 30000;
  std::string xml = "<zorb><models>";
  // Starts from high to low, each model put in front of the others; names from low to high.
  for (int i = 0; i < count; ++i) {
    xml += "<model name='M" + std::to_string(100000 + i) +
           "' StartChannel='C:" + std::to_string((count - i) * 3) + "' Controller='C'/>";
  }
  const std::string bigName(1 << 20, 'n');
  xml += "<model name='" + bigName + "' StartChannel='C:0' Controller='C'/></models></zorb>";
  testsupport::writeFile("effects.xml", xml);
  g_strEffectsPath = "effects.xml";
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  dlg.ReadEffectsFile();

  ASSERT_EQ(g_models.size(), static_cast<size_t>(count + 1));
  EXPECT_EQ(g_models.front()->m_strName.GetLength(), 1 << 20);
  for (size_t i = 1; i < g_models.size(); ++i) {
    ASSERT_EQ(g_models[i]->m_nStart, 3 * i) << i;
    ASSERT_EQ(g_models[i - 1]->m_nChannels, 3) << i;
  }
  EXPECT_EQ(g_models.back()->m_nChannels, -3 * count);  // g_nNextChannel is 0: no controllers
  const std::vector<std::string> names = showtest::namesInNameOrder();
  EXPECT_EQ(names.front(), "M100000");
  EXPECT_EQ(names[count - 1], "M129999");
  EXPECT_EQ(names.back(), bigName);
  EXPECT_EQ(driver.lines(IDC_MODEL_LIST).size(), static_cast<size_t>(count + 1));
}
