// The show data: name order, number reading, the controllers and models readers, Models.csv,
// the model list, and files that must not break them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "PermissionsApply.h"
#include "RewriteTestUtil.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;
using showtest::CleanShowData;
using showtest::ControllerView;

namespace {

// What the fixture folder's files give, in g_models order (ascending unsigned start).
const char kFullModelsCsv[] =
    "tree 2,,,Front,X:,0,1\n"
    ",,Single Line,Front,Front:1,1,2\n"
    "lower no,,,no controller,Roof:3,3,97\n"
    "Tree,,Tree 360,Front,Front:  +100xyz,100,100\n"
    "Candy, Cane,Single Color,,Front,Front:200,200,100\n"
    "Star & Moon,,,Front,Front:300,300,100\n"
    "Caf\xe9,,,Front,Front:400,400,200\n"
    "Tree,,,Front,Front:600,600,82\n"
    "bush,,,Garage,300,682,0\n"
    "Bush,,,Garage,X:abc,682,12\n"
    "_Arch,,,Roof,A:12:99,694,13\n"
    "Arch,RGB Nodes,Arches,Roof,Roof:25,707,975\n"
    "arch,,,Roof,Roof:1000,1682,200\n"
    "Wreath,,,Roof,Roof:1200,1882,-1887\n"
    "Ghost,,,Missing,X:-5,-5,1861\n";

const std::vector<ControllerView> kFullControllers = {
    {"Front", "10.0.0.5", "Falcon", "F16V4", 3, 682, 0, 681},
    {"Garage", "", "Generic", "DMX Dongle", 0, 0, 682, 0},
    {"Roof", "10.0.0.9", "Kulp", "K32", -12, 1024, 682, 1705},
    {"Front", "", "Falcon", "F4", 9, 100, 1706, 1805},
    {"", "10.0.0.12", "Other", "", 0, 50, 1806, 1855},
};

// Reads the fixture folder's two files the way the dialog start does, into a shown dialog.
void readFolder(CNorvexDimmingDlg& dlg, const std::string& folder) {
  showtest::setShowPaths(folder);
  dlg.ReadNetworksFile();
  dlg.ReadEffectsFile();
}

struct ShowModel {
  std::string name;
  std::string startChannel;  // on controller C, which starts at 0
  std::string tag;           // DisplayAs: tells models of equal names and starts apart
};

// Reads the models, in file order, with the one controller C.
void readModels(CNorvexDimmingDlg& dlg, const std::vector<ShowModel>& models) {
  std::string xml = "<zorb><models>";
  for (const ShowModel& m : models) {
    xml += "<model name='" + m.name + "' StartChannel='" + m.startChannel +
           "' Controller='C' DisplayAs='" + m.tag + "'/>";
  }
  testsupport::writeFile("networks.xml",
                         "<Networks><Controller Name='C'><network NetworkType='E131' "
                         "MaxChannels='100'/></Controller></Networks>");
  testsupport::writeFile("effects.xml", xml + "</models></zorb>");
  g_strNetworksPath = "networks.xml";
  g_strEffectsPath = "effects.xml";
  dlg.ReadNetworksFile();
  dlg.ReadEffectsFile();
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(RebuildNameOrder, SortsByNameIgnoringCaseAndKeepsEqualNamesInStartOrder) {
  struct Row {
    const char* what;
    std::vector<std::string> models;  // in g_models order
    std::vector<uint32_t> order;
  };
  const Row rows[] = {
      {"no models", {}, {}},
      {"equal names keep g_models order", {"b", "A", "a"}, {1, 2, 0}},
      {"a name that begins another is the smaller", {"Tree 2", "tree", "Tree"}, {1, 2, 0}},
      {"the underscore lies below every lower-case letter", {"Bush", "arch", "_Arch"}, {2, 1, 0}},
      {"only A to Z fold, so '[' sorts before Z", {"Zebra", "[Bracket"}, {1, 0}},
      {"bytes compare unsigned, after every letter",
       {"\xe9t\xe9", "zz", "Caf\xe9", "Cafe"},
       {3, 2, 1, 0}},
      {"the empty name comes first", {"a", ""}, {1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CleanShowData clean;
    for (const std::string& name : row.models)
      testsupport::installModels({{0, 0, 100, name.c_str()}});
    g_nameOrder = {7, 7, 7};  // left over from an earlier list: dropped first
    RebuildNameOrder();
    EXPECT_EQ(g_nameOrder, row.order);
  }
}

TEST(DecimalValue, ReadsLikeAtoiAndHoldsAtTheThirtyTwoBitLimits) {
  struct Row {
    const char* text;
    int32_t value;
  };
  const Row rows[] = {
      {"512", 512},
      {" \t\n\v\f\r+17", 17},
      {"-5", -5},
      {"12abc", 12},
      {"1 2", 1},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"0x1F", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999999999", INT32_MIN},
  };
  for (const Row& row : rows) EXPECT_EQ(DecimalValue(row.text), row.value) << row.text;
  EXPECT_EQ(DecimalValue(nullptr), 0);
}

TEST(ReadNetworksFile, GivesEachControllerTheBlockOfItsCountedNetworksInFileOrder) {
  CleanShowData clean;
  const std::string folder = showtest::copyShowFolder("full", "show");
  CNorvexDimmingDlg dlg;
  showtest::setShowPaths(folder);
  dlg.ReadNetworksFile();
  EXPECT_EQ(showtest::controllers(), kFullControllers);
  EXPECT_EQ(g_nNextChannel, 1856);
}

TEST(ReadNetworksFile, CountsOnWithoutOverflowAndReadsNothingWithoutItsRoot) {
  struct Row {
    const char* what;
    std::string xml;  // null path when empty
    std::vector<ControllerView> controllers;
    int32_t next;
    const char* fault = nullptr;  // the box of a file without its root
  };
  const Row rows[] = {
      {"sums wrap around in 32 bits",
       "<Networks><Controller Name='A'>"
       "<network NetworkType='E131' MaxChannels='2147483647'/>"
       "<network NetworkType='E131' MaxChannels='2147483647'/></Controller>"
       "<Controller Name='B' Id='99999999999'>"
       "<network NetworkType='E131' MaxChannels='-99999999999'/></Controller></Networks>",
       {{"A", "", "", "", 0, -2, 0, -3}, {"B", "", "", "", INT32_MAX, INT32_MIN, -2, 2147483645}},
       2147483646},
      {"no E131 network anywhere",
       "<Networks><Controller Name='A'><network NetworkType='DMX' MaxChannels='512'/>"
       "</Controller><Controller Name='B'/></Networks>",
       {{"A", "", "", "", 0, 0, 0, 0}, {"B", "", "", "", 0, 0, 0, 0}},
       0},
      {"a root of another name",
       "<networks><Controller Name='A'/></networks>",
       {},
       0,
       "Could not read networks.xml: no Networks element"},
      {"no Controller under the root", "<Networks><controller Name='A'/></Networks>", {}, 0},
      {"no path", "", {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CleanShowData clean;
    CNorvexDimmingDlg dlg;
    if (!row.xml.empty()) {
      testsupport::writeFile("networks.xml", row.xml);
      g_strNetworksPath = "networks.xml";
    }
    ScriptedPrompts prompts;
    if (row.fault != nullptr) prompts.answer(PromptKind::AppMessageBox);
    dlg.ReadNetworksFile();
    EXPECT_EQ(showtest::controllers(), row.controllers);
    EXPECT_EQ(g_nNextChannel, row.next);
    if (row.fault != nullptr) {
      ASSERT_EQ(prompts.records().size(), 1u);
      EXPECT_EQ(prompts.records()[0].text, row.fault);
    }
    EXPECT_EQ(std::string(dlg.m_strNetworksFault), row.fault != nullptr ? row.fault : "");
  }
}

TEST(ReadEffectsFile, WritesModelsCsvAndListsEveryModelInNameOrderWithItsSavedPercent) {
  CleanShowData clean;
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
  CleanShowData clean;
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
      {"no zorb root", "<Zorb><models><model StartChannel='1' Controller='A'/></models></Zorb>",
       false},
      {"no models element",
       "<zorb><Models><model StartChannel='1' Controller='A'/></Models></zorb>", false},
      {"models under another child", "<zorb><x><models/></x></zorb>", false},
      {"nothing that qualifies",
       "<zorb><models><!-- model --><model StartChannel='' Controller='A'/>"
       "<model StartChannel='1' Controller='No Controller'/>text</models></zorb>",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CleanShowData clean;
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
    CleanShowData clean;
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
  CleanShowData clean;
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

TEST(ReadEffectsFile, KeepsEqualStartsInFileOrderAndNamesEqualApartFromCaseInStartOrder) {
  struct Row {
    const char* what;
    std::vector<ShowModel> models;        // in file order
    std::vector<std::string> startOrder;  // tags in g_models order
    std::vector<std::string> nameOrder;   // tags in the model list's order
  };
  const Row rows[] = {
      {"equal starts keep the file's order",
       {{"c", "C:5", "c1"},
        {"a", "C:1", "a"},
        {"c", "C:5", "c2"},
        {"b", "C:3", "b"},
        {"c", "C:5", "c3"}},
       {"a", "b", "c1", "c2", "c3"},
       {"a", "b", "c1", "c2", "c3"}},
      {"descending starts with a tie among them",
       {{"d", "C:9", "d"},
        {"c", "C:6", "c1"},
        {"c", "C:6", "c2"},
        {"b", "C:3", "b"},
        {"a", "C:0", "a"}},
       {"a", "b", "c1", "c2", "d"},
       {"a", "b", "c1", "c2", "d"}},
      {"starts compare unsigned: negative ones come last, ties in file order",
       {{"n", "C:-5", "n1"}, {"z", "C:2147483647", "z"}, {"n", "C:-5", "n2"}, {"a", "C:0", "a"}},
       {"a", "z", "n1", "n2"},
       {"a", "n1", "n2", "z"}},
      {"names equal apart from case take their start order, not the file's",
       {{"arch", "C:30", "arch"},
        {"ARCH", "C:10", "ARCH"},
        {"Arch", "C:20", "Arch"},
        {"bush", "C:0", "bush"}},
       {"bush", "ARCH", "Arch", "arch"},
       {"ARCH", "Arch", "arch", "bush"}},
      {"equal names at equal starts keep the file's order",
       {{"Tree", "C:7", "1"}, {"tree", "C:7", "2"}, {"TREE", "C:7", "3"}, {"Tree", "C:2", "0"}},
       {"0", "1", "2", "3"},
       {"0", "1", "2", "3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CleanShowData clean;
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    readModels(dlg, row.models);
    EXPECT_EQ(showtest::modelNames(&CModelRecord::m_strDisplayAs), row.startOrder);
    EXPECT_EQ(showtest::namesInNameOrder(&CModelRecord::m_strDisplayAs), row.nameOrder);
    std::vector<std::string> lines;
    for (uint32_t k : g_nameOrder) lines.push_back("100 :  " + std::string(g_models[k]->m_strName));
    EXPECT_EQ(driver.lines(IDC_MODEL_LIST), lines);
  }
}

// Thousands of models with few distinct starts and names, against placing them one by one: each
// model in front of the first of greater start, each name in front of the first that compares
// greater without regard to case.
TEST(ReadEffectsFile, OrdersAShowFullOfTiesAsPlacingModelsOneByOneWould) {
  CleanShowData clean;
  const char* const names[] = {"m", "M", "mm", "Mm", "mM", "n", "N", "", "_m", "m2"};
  std::mt19937 random(18);
  std::vector<ShowModel> models;
  for (int i = 0; i < 3000; ++i) {
    const int start = static_cast<int>(random() % 40) - 3;  // some negative: they come last
    models.push_back({names[random() % 10], "C:" + std::to_string(start), std::to_string(i)});
  }
  std::vector<size_t> byStart;
  for (size_t i = 0; i < models.size(); ++i) {
    const uint32_t start = static_cast<uint32_t>(std::stoi(models[i].startChannel.substr(2)));
    auto at = byStart.begin();
    while (at != byStart.end() &&
           static_cast<uint32_t>(std::stoi(models[*at].startChannel.substr(2))) <= start) {
      ++at;
    }
    byStart.insert(at, i);
  }
  std::vector<size_t> byName;
  for (size_t i = 0; i < byStart.size(); ++i) {
    const CString name(models[byStart[i]].name.c_str());
    auto at = byName.begin();
    while (at != byName.end() && !(name.CompareNoCase(models[byStart[*at]].name.c_str()) < 0)) {
      ++at;
    }
    byName.insert(at, i);
  }
  std::vector<std::string> startOrder, nameOrder;
  for (size_t i : byStart) startOrder.push_back(models[i].tag);
  for (size_t k : byName) nameOrder.push_back(models[byStart[k]].tag);

  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  readModels(dlg, models);
  EXPECT_EQ(showtest::modelNames(&CModelRecord::m_strDisplayAs), startOrder);
  EXPECT_EQ(showtest::namesInNameOrder(&CModelRecord::m_strDisplayAs), nameOrder);
  const std::vector<std::string> lines = driver.lines(IDC_MODEL_LIST);
  ASSERT_EQ(lines.size(), models.size());
  for (size_t k = 0; k < byName.size(); ++k) {
    ASSERT_EQ(lines[k], "100 :  " + models[byStart[byName[k]]].name) << k;
  }
}

TEST(ReadEffectsFile, HandlesLongTextsWhole) {
  CleanShowData clean;
  const std::string name = repeat("Mega Tree ", 40);                  // 400 characters
  const std::string startChannel = repeat("Controller", 15) + ":42";  // the ':' past byte 100
  testsupport::writeFile("networks.xml",
                         "<Networks><Controller Name='C'><network NetworkType='E131' "
                         "MaxChannels='100'/></Controller></Networks>");
  testsupport::writeFile("effects.xml", "<zorb><models><model name='" + name + "' StartChannel='" +
                                            startChannel + "' Controller='C'/></models></zorb>");
  g_strNetworksPath = "networks.xml";
  g_strEffectsPath = "effects.xml";
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  dlg.ReadNetworksFile();
  dlg.ReadEffectsFile();
  EXPECT_EQ(testsupport::readFile("Models.csv"), name + ",,,C," + startChannel + ",42,58\n");
  EXPECT_EQ(driver.lines(IDC_MODEL_LIST), std::vector<std::string>{"100 :  " + name});
}

TEST(RefillModelList, ReplacesEveryLineWithTheCurrentPercents) {
  CleanShowData clean;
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
    CleanShowData clean;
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
    EXPECT_EQ(std::string(dlg.m_strNetworksFault), row.networksFault ? faults.front() : "");
    EXPECT_EQ(std::string(dlg.m_strEffectsFault), row.effectsFault ? faults.back() : "");
    EXPECT_EQ(g_controllers.size(), row.controllers);
    EXPECT_EQ(g_models.size(), row.models);
    EXPECT_EQ(driver.lines(IDC_MODEL_LIST).size(), row.models);
    if (row.models == 0) {
      EXPECT_EQ(testsupport::readFile("Models.csv"), "old\n");
    } else {
      EXPECT_EQ(testsupport::readFile("Models.csv"), "Arch,,,A,A:1,1,9\n");
    }
  }
}

// Only a file that exists, as the folder's test sees it, can be damaged: a missing file, or a
// pipe or device of its name, is passed over in silence, and none is waited on.
TEST(ShowFiles, AFileThatCannotBeOpenedIsReportedAndAMissingOneOrAPipeIsNot) {
  CleanShowData clean;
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
    EXPECT_EQ(std::string(dlg.m_strNetworksFault), fault);
    EXPECT_EQ(std::string(dlg.m_strEffectsFault), fault);
    EXPECT_TRUE(g_controllers.empty());
    EXPECT_TRUE(g_models.empty());
  }
}

TEST(ShowFiles, DeepNestingIsRefusedByTheParserAndNestedModelsAreSkipped) {
  CleanShowData clean;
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
  CleanShowData clean;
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
