// Config.txt in the real dialog: Save, the reading at dialog start, leaving with the offer to
// save, and the file's all-or-nothing replacement.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConfigFile.h"
#include "Norvex_DimmingDlg.h"
#include "PermissionsApply.h"
#include "ProgramState.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "TinyFileSystem.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::Key;
using platformtesting::ScriptedPrompts;
using testsupport::workingFolder;

namespace {

const char kQuestion[] = "Do You Wish to SAVE your Changes?";
const char kHeader[] = "Ambrel Dimming Config\n";

// The models of the fixture show "full" in start order, as g_models holds them.
const char* const kStartOrder[] = {"tree 2",      "",        "lower no", "Tree",   "Candy, Cane",
                                   "Star & Moon", "Caf\xE9", "Tree",     "bush",   "Bush",
                                   "_Arch",       "Arch",    "arch",     "Wreath", "Ghost"};
const size_t kModels = sizeof kStartOrder / sizeof kStartOrder[0];

// 2021-03-04 05:06:07 UTC, shown in the time zone the tests run in.
const time_t kModified = 1614834367;

// A copy of a sample sequence with a known modification time; gives its full path.
std::string sampleCopy(const std::string& sample, const std::string& relative) {
  std::filesystem::create_directories(std::filesystem::path(relative).parent_path());
  std::filesystem::copy_file(testsupport::dataPath("samples/" + sample), relative);
  const timeval times[2] = {{kModified, 0}, {kModified, 0}};
  EXPECT_EQ(utimes(relative.c_str(), times), 0);
  return workingFolder() + "/" + relative;
}

std::string modelLines(const std::vector<int>& percents) {
  std::string text;
  for (size_t i = 0; i < kModels; ++i) {
    text += std::string("MODEL:\"") + kStartOrder[i] + "\"," + std::to_string(percents[i]) + "\n";
  }
  return text;
}

std::string seqLines(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += "SEQ:\"" + path + "\"\n";
  return text;
}

// What Save writes: the header, the folder, every model, every sequence.
std::string configText(const std::string& folder, const std::vector<int>& percents,
                       const std::vector<std::string>& paths) {
  return kHeader + ("XPATH:\"" + folder + "\"\n") + modelLines(percents) + seqLines(paths);
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a text in sorted order, for a file whose lines may come in another order.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

using ModelView = std::tuple<std::string, uint32_t, uint32_t>;  // name, start, percent
std::vector<ModelView> models() {
  std::vector<ModelView> all;
  for (const CModelRecord* m : g_models)
    all.emplace_back(m->m_strName.GetString(), m->m_nStart, m->m_nIntensity);
  return all;
}

std::vector<std::pair<std::string, int32_t>> savedIntensities() {
  std::vector<std::pair<std::string, int32_t>> all;
  for (const CModelIntensity* s : g_savedIntensities)
    all.emplace_back(s->m_strName.GetString(), s->m_nIntensity);
  return all;
}

// Files may grow no further than a few bytes: every longer write fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_saved;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  void (*m_signal)(int);
};

// One dialog at a time, started as the program starts it: from whatever Config.txt holds.
class ConfigDialog : public ::testing::Test {
 protected:
  void start() {
    m_dlg = std::make_unique<CNorvexDimmingDlg>();
    m_driver = std::make_unique<ControlDriver>(*m_dlg);
    ASSERT_TRUE(m_driver->created());
  }
  // As the program's end and a new start: the window gone, every program-wide value as new.
  void stop() {
    m_driver.reset();
    m_dlg.reset();
    testsupport::resetProgramState();
  }
  void restart() {
    stop();
    start();
  }
  // A start whose readers report one show file that does not parse.
  void startReporting(const std::string& damaged) {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox);
    start();
    ASSERT_EQ(prompts.records().size(), 1u);
    const PromptRequest& box = prompts.records()[0];
    EXPECT_EQ(box.text, showtest::parseFault(damaged));
    EXPECT_EQ(box.title, "tool_tests");
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  }
  CNorvexDimmingDlg& dlg() { return *m_dlg; }
  ControlDriver& driver() { return *m_driver; }
  std::string config() const { return testsupport::readFile("Config.txt"); }

  // A show folder chosen through "Norvex Path".
  void choose(const std::string& folder) {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::FolderPicker, IDOK, folder);
    driver().click(IDC_CHOOSE_FOLDER);
  }
  void addSequence(const std::string& path) {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::FileOpen, IDOK, path);
    driver().click(IDC_ADD_SEQUENCE);
  }
  void setAll(const char* percent) {
    driver().replaceText(IDC_ALL_INTENSITY, percent);
    driver().click(IDC_SET_ALL);
  }

  testsupport::FreshProgramState m_fresh;
  std::unique_ptr<CNorvexDimmingDlg> m_dlg;
  std::unique_ptr<ControlDriver> m_driver;
};

}  // namespace

TEST_F(ConfigDialog, SaveWritesTheFolderEveryModelInStartOrderAndEverySequenceInListOrder) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string b = sampleCopy("v2_zstd_25x512.fseq", "seq/b.fseq");
  const std::string a = sampleCopy("v1_sp15_100ch.fseq", "seq/a.fseq");
  const std::string gone = workingFolder() + "/seq/gone.fseq";
  start();
  choose(show);
  for (const std::string& path : {b, gone, a}) addSequence(path);
  setAll("50");
  driver().clickLine(IDC_MODEL_LIST, 2);  // "Arch"
  driver().replaceText(IDC_SELECTED_INTENSITY, "20");
  driver().click(IDC_SET_SELECTED);
  const int changes = g_nChangeCount;
  ASSERT_EQ(driver().lines(IDC_SEQUENCE_LIST).size(), 3u);

  driver().click(IDC_SAVE);

  std::vector<int> percents(kModels, 50);
  percents[11] = 20;
  EXPECT_EQ(config(), configText(show, percents, {a, b, gone}));
  EXPECT_EQ(g_nChangeCount, changes);  // saving counts nothing
  EXPECT_EQ(dlg().m_bBusy, 0);
  EXPECT_EQ(folderEntries("."),
            (std::vector<std::string>{"Config.txt", "Models.csv", "seq", "show"}));
}

TEST_F(ConfigDialog, AFullRoundTripRestoresTheModelsPercentsAndSequences) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string a = sampleCopy("v2_none_basic.fseq", "seq/a.fseq");
  const std::string e = sampleCopy("eseq_first_channel_101.fseq", "seq/e.fseq");
  start();
  choose(show);
  setAll("60");
  for (const int line : {2, 7}) driver().clickLine(IDC_MODEL_LIST, line);  // Arch, Candy, Cane
  driver().replaceText(IDC_SELECTED_INTENSITY, "5");
  driver().click(IDC_SET_SELECTED);
  addSequence(e);
  addSequence(a);
  driver().click(IDC_SAVE);
  const std::vector<ModelView> before = models();
  const std::vector<std::string> modelList = driver().lines(IDC_MODEL_LIST);
  const std::vector<std::string> sequences = driver().lines(IDC_SEQUENCE_LIST);
  ASSERT_EQ(before.size(), kModels);
  ASSERT_EQ(modelList[7], "5 :  Candy, Cane");
  ASSERT_EQ(sequences.size(), 2u);

  {  // Leaving as the program does, without saving again.
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::WindowMessageBox, IDNO);
    driver().click(IDCANCEL);
    ASSERT_TRUE(driver().ended());
  }
  EXPECT_TRUE(g_models.empty());
  restart();

  EXPECT_EQ(models(), before);
  EXPECT_EQ(driver().lines(IDC_MODEL_LIST), modelList);
  EXPECT_EQ(driver().lines(IDC_SEQUENCE_LIST), sequences);
  EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), show);
  EXPECT_EQ(g_nChangeCount, 0);  // restoring counts nothing
  EXPECT_EQ(std::string(g_strEffectsPath), show + "/norvex_rgbeffects.xml");
}

TEST_F(ConfigDialog, WhatLoadConfigReadsSaveWritesBackByteForByte) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string a = sampleCopy("v2_sparse_none.fseq", "seq/a.fseq");
  // Percents outside 3..100 stay as written; both models named Tree take the first Tree line.
  const std::string gone = workingFolder() + "/seq/z.fseq";
  const std::vector<int> percents = {150,       0,         -5, 30, 45,   100, 7, 30,
                                     INT32_MAX, INT32_MIN, 3,  99, 1000, 12,  64};
  const std::string text = configText(show, percents, {a, gone});
  testsupport::writeFile("Config.txt", text);
  start();

  const std::vector<std::string> list = driver().lines(IDC_MODEL_LIST);
  ASSERT_EQ(list.size(), kModels);
  EXPECT_EQ(list[0], "0 :  ");
  EXPECT_EQ(list[5], "-2147483648 :  Bush");
  EXPECT_EQ(list[7], "45 :  Candy, Cane");  // the comma inside the quotes is part of the name
  EXPECT_EQ(list[9], "-5 :  lower no");
  EXPECT_EQ(list[13], "150 :  tree 2");
  EXPECT_EQ(savedIntensities()[4], std::make_pair(std::string("Candy, Cane"), 45));
  const std::vector<std::string> sequences = driver().lines(IDC_SEQUENCE_LIST);
  ASSERT_EQ(sequences.size(), 2u);
  EXPECT_EQ(sequences[0].substr(0, a.size() + 6), a + "  --> ");
  EXPECT_EQ(sequences[1], gone);

  std::filesystem::remove("Config.txt");
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), text);
}

// What each line says is up to the text's reader (ConfigFileTest.cpp); here what the start does
// with it: the percents kept in file order, every path listed (sorted, without a test for
// duplicates), nothing counted as a change, and without a folder no show.
TEST_F(ConfigDialog, LoadConfigKeepsEveryLineItReadsAndReadsTheShowAtTheEnd) {
  testsupport::writeFile("Config.txt", kHeader + std::string("MODEL:\"A\",150\nSEQ:\"/b.fseq\"\n"
                                                             "MODEL:\"Candy, Cane\",-5\n"
                                                             "SEQ:\"/a.fseq\"\nSEQ:\"/b.fseq\"\n"
                                                             "MODEL:\"A\",7\n"));
  start();
  EXPECT_EQ(savedIntensities(), (std::vector<std::pair<std::string, int32_t>>{
                                    {"A", 150}, {"Candy, Cane", -5}, {"A", 7}}));
  EXPECT_EQ(driver().lines(IDC_SEQUENCE_LIST),
            (std::vector<std::string>{"/a.fseq", "/b.fseq", "/b.fseq"}));
  EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), "");
  EXPECT_TRUE(g_models.empty());
  EXPECT_TRUE(driver().lines(IDC_MODEL_LIST).empty());
  EXPECT_EQ(g_nChangeCount, 0);
}

// A pipe would hold the start until something wrote to it, a device such as /dev/zero would
// never end: what is no regular file is read as no configuration, and Save does not write it.
TEST_F(ConfigDialog, AConfigThatIsNoRegularFileIsNoConfiguration) {
  const std::string show = showtest::copyShowFolder("full", "show");
  testsupport::writeFile("saved.txt", configText(show, std::vector<int>(kModels, 70), {}));
  struct Row {
    const char* name;
    void (*make)();
    bool read;
  };
  const Row rows[] = {
      {"a pipe", [] { mkfifo("Config.txt", 0644); }, false},
      {"a link to an endless device",
       [] { std::filesystem::create_symlink("/dev/zero", "Config.txt"); }, false},
      {"a folder", [] { std::filesystem::create_directory("Config.txt"); }, false},
      {"a link to a regular file",
       [] { std::filesystem::create_symlink("saved.txt", "Config.txt"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    // A writer that keeps a pipe open and writes nothing: a blocking read would wait for ever.
    const int writer =
        std::filesystem::is_fifo("Config.txt") ? open("Config.txt", O_RDWR | O_NONBLOCK) : -1;
    start();
    EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), row.read ? show : "");
    EXPECT_EQ(g_models.size(), row.read ? kModels : 0u);
    if (!row.read) driver().click(IDC_SAVE);  // nothing loaded: no box either
    if (writer >= 0) close(writer);
    stop();
    std::filesystem::remove("Config.txt");
  }
}

TEST_F(ConfigDialog, EachXpathLineSetsTheFolderAndAFolderWithoutItsFilesStopsTheReading) {
  const std::string one = showtest::copyShowFolder("full", "one");
  const std::string two = showtest::copyShowFolder("full", "two");
  const std::string gone = workingFolder() + "/gone";
  struct Row {
    const char* name;
    std::string first, second;
    std::string shown;  // the folder field afterwards
    bool loaded;        // the models were read and the MODEL line after the folders applied
  };
  const Row rows[] = {
      {"two good folders: the second is read", one, two, two, true},
      {"the second folder lacks its files", one, gone, gone, false},
      {"the first folder lacks its files", gone, two, gone, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = std::string(kHeader) + "  XPATH:\"" + row.first + "\"\nXPATH:\"" +
                             row.second + "\"\nMODEL:\"Arch\",40\nSEQ:\"/a.fseq\"\n";
    testsupport::writeFile("Config.txt", text);
    start();
    EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), row.shown);
    EXPECT_EQ(std::string(g_strNetworksPath), row.shown + "/norvex_networks.xml");
    EXPECT_EQ(g_models.size(), row.loaded ? kModels : 0u);
    EXPECT_EQ(driver().lines(IDC_SEQUENCE_LIST).size(), row.loaded ? 1u : 0u);
    EXPECT_EQ(driver().lines(IDC_MODEL_LIST).size(), row.loaded ? kModels : 0u);
    if (row.loaded) {
      EXPECT_EQ(driver().lines(IDC_MODEL_LIST)[2], "40 :  Arch");
    }

    // Save writes the folder that was read, and nothing when none was.
    setAll("90");
    driver().click(IDC_SAVE);
    if (row.loaded) {
      std::vector<int> percents(kModels, 90);
      EXPECT_EQ(config(), configText(two, percents, {"/a.fseq"}));
    } else {
      EXPECT_EQ(config(), text);
    }
    stop();
  }
}

TEST_F(ConfigDialog, WhileNoFolderIsLoadedSaveAndLeavingWriteNothing) {
  const std::string gone = workingFolder() + "/gone";
  struct Row {
    const char* name;
    const char* text;  // null: no Config.txt
  };
  const std::string missingFolder =
      kHeader + ("XPATH:\"" + gone + "\"\n") + "MODEL:\"Arch\",40\nSEQ:\"/a.fseq\"\n";
  const Row rows[] = {
      {"no Config.txt and no folder chosen", nullptr},
      {"a Config.txt without an XPATH line", "Ambrel Dimming Config\nMODEL:\"Arch\",40\n"},
      {"a saved folder that no longer holds the show", missingFolder.c_str()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove("Config.txt");
    if (row.text != nullptr) testsupport::writeFile("Config.txt", row.text);
    start();
    setAll("90");
    driver().click(IDC_SAVE);
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::WindowMessageBox, IDYES);
    driver().click(IDCANCEL);
    EXPECT_TRUE(driver().ended());
    if (row.text != nullptr) {
      EXPECT_EQ(config(), row.text);
      EXPECT_EQ(folderEntries("."), std::vector<std::string>{"Config.txt"});
    } else {
      EXPECT_TRUE(folderEntries(".").empty());
    }
    stop();
  }
}

// A show file that exists but cannot be read whole is reported at start, and its folder still
// counts as loaded: Save, and Yes on leaving, write it and drop no saved percent. While the
// models cannot be read, the percents read from Config.txt are written back as they were read.
TEST_F(ConfigDialog, ADamagedShowFileIsReportedAtStartAndSaveDropsNoSavedPercent) {
  const std::string effectsCut = showtest::copyDamagedShowFolder(
      "effects-cut", "norvex_rgbeffects.xml", "effects_truncated.xml");
  const std::string networksCut = showtest::copyDamagedShowFolder(
      "networks-cut", "norvex_networks.xml", "networks_truncated.xml");

  // Not in start order, a name the show lacks, a name twice, a percent no field takes.
  const std::string saved = kHeader + ("XPATH:\"" + effectsCut + "\"\n") +
                            "MODEL:\"Wreath\",12\nMODEL:\"Arch\",40\nMODEL:\"Gone\",7\n"
                            "MODEL:\"Arch\",90\nMODEL:\"\",-3\n" +
                            seqLines({"/a.fseq"});
  testsupport::writeFile("Config.txt", saved);
  startReporting(effectsCut + "/norvex_rgbeffects.xml");
  EXPECT_TRUE(driver().lines(IDC_MODEL_LIST).empty());
  std::filesystem::remove("Config.txt");
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), saved);
  setAll("90");  // no model to take it, but a change all the same
  std::filesystem::remove("Config.txt");
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::WindowMessageBox, IDYES);
    driver().click(IDCANCEL);
  }
  EXPECT_TRUE(driver().ended());
  EXPECT_EQ(config(), saved);

  // With the networks file cut short the models are read, at the wrong channels, and every
  // one is saved with its percent.
  stop();
  const std::string text = configText(networksCut, std::vector<int>(kModels, 70), {"/a.fseq"});
  testsupport::writeFile("Config.txt", text);
  startReporting(networksCut + "/norvex_networks.xml");
  EXPECT_EQ(driver().lines(IDC_MODEL_LIST).size(), kModels);
  std::filesystem::remove("Config.txt");
  driver().click(IDC_SAVE);
  EXPECT_EQ(sortedLines(config()), sortedLines(text));

  // Chosen through "Norvex Path", such a folder is loaded too; it brings no saved percents.
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::FolderPicker, IDOK, effectsCut).answer(PromptKind::AppMessageBox);
    driver().click(IDC_CHOOSE_FOLDER);
  }
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), kHeader + ("XPATH:\"" + effectsCut + "\"\n"));
}

TEST_F(ConfigDialog, AfterARefusedFolderSaveStillWritesTheLoadedOne) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string refused = workingFolder() + "/refused";
  std::filesystem::create_directory(refused);
  testsupport::writeFile("Config.txt", configText(show, std::vector<int>(kModels, 70), {}));
  start();
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::FolderPicker, IDOK, refused)
        .answer(PromptKind::WindowMessageBox, IDOK);
    driver().click(IDC_CHOOSE_FOLDER);
  }
  EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), refused);
  EXPECT_TRUE(driver().lines(IDC_MODEL_LIST).empty());
  std::filesystem::remove("Config.txt");
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), configText(show, std::vector<int>(kModels, 70), {}));

  // A folder chosen and read later is the one saved.
  const std::string other = showtest::copyShowFolder("full", "other");
  choose(other);
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), configText(other, std::vector<int>(kModels, 100), {}));
}

TEST_F(ConfigDialog, LongFolderAndSequencePathsSurviveARestart) {
  std::string deep = "deep";
  while (deep.size() < 320) deep += "/" + std::string(50, 'f');
  std::filesystem::create_directories(deep);
  const std::string show = showtest::copyShowFolder("full", deep + "/show");
  const std::string sequence = sampleCopy("v2_zstd_custom_37ch.fseq", deep + "/song.fseq");
  ASSERT_GT(show.size(), 300u);
  start();
  choose(show);
  addSequence(sequence);
  driver().click(IDC_SAVE);
  const std::vector<std::string> sequences = driver().lines(IDC_SEQUENCE_LIST);
  ASSERT_EQ(sequences.size(), 1u);
  ASSERT_EQ(sequences[0].substr(0, sequence.size() + 6), sequence + "  --> ");

  restart();
  EXPECT_EQ(driver().shownText(IDC_FOLDER_PATH), show);
  EXPECT_EQ(g_models.size(), kModels);
  EXPECT_EQ(driver().lines(IDC_SEQUENCE_LIST), sequences);
}

// Save and Yes on leaving both say why nothing was written; the old file stays whole, and the
// dialog still ends.
TEST_F(ConfigDialog, ASaveThatCannotWriteSaysWhyAndLeavesTheOldFile) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string text = configText(show, std::vector<int>(kModels, 70), {});
  struct Row {
    const char* name;
    void (*before)();   // puts the obstacle in place
    void (*after)();    // takes it away again
    const char* probe;  // null: none; else a file that fopen's "a" must fail on, as a user
    const char* reason;
  };
  const Row rows[] = {
      {"a read-only Config.txt", [] { chmod("Config.txt", 0444); },
       [] { chmod("Config.txt", 0644); }, "Config.txt", "Permission denied"},
      {"a read-only working folder without a Config.txt",
       [] {
         std::filesystem::rename("Config.txt", "kept.txt");
         chmod(".", 0555);
       },
       [] {
         chmod(".", 0755);
         std::filesystem::rename("kept.txt", "Config.txt");
       },
       "probe.txt", "Permission denied"},
      {"a folder named Config.txt",
       [] {
         std::filesystem::rename("Config.txt", "kept.txt");
         std::filesystem::create_directory("Config.txt");
       },
       [] {
         std::filesystem::remove("Config.txt");
         std::filesystem::rename("kept.txt", "Config.txt");
       },
       nullptr, "Is a directory"},
      {"a pipe named Config.txt",  // nobody reads it: opening it to write is refused at once
       [] {
         std::filesystem::rename("Config.txt", "kept.txt");
         mkfifo("Config.txt", 0644);
       },
       [] {
         std::filesystem::remove("Config.txt");
         std::filesystem::rename("kept.txt", "Config.txt");
       },
       nullptr, "No such device or address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::writeFile("Config.txt", text);
    start();
    setAll("90");
    const std::vector<std::string> entries = folderEntries(".");
    row.before();
    {
      testsupport::PermissionsApply permissions;
      if (row.probe != nullptr) {
        ASSERT_TRUE(permissions.applied());
        // The obstacle holds for this thread: a plain fopen would fail as well.
        FILE* probe = std::fopen(row.probe, "a");
        ASSERT_EQ(probe, nullptr);
      }
      ScriptedPrompts prompts;
      prompts.answer(PromptKind::AppMessageBox)
          .answer(PromptKind::WindowMessageBox, IDYES)
          .answer(PromptKind::AppMessageBox);
      driver().click(IDC_SAVE);
      EXPECT_EQ(dlg().m_bBusy, 0);
      driver().click(IDCANCEL);
      ASSERT_EQ(prompts.records().size(), 3u);
      for (const size_t box : {0u, 2u}) {
        const PromptRequest& shown = prompts.records()[box];
        EXPECT_EQ(shown.text, std::string("Config.txt could not be saved: ") + row.reason);
        EXPECT_EQ(shown.title, "tool_tests");
        EXPECT_EQ(shown.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(shown.buttons, static_cast<UINT>(MB_OK));
      }
    }
    EXPECT_TRUE(driver().ended());
    row.after();
    EXPECT_EQ(config(), text);
    EXPECT_EQ(folderEntries("."), entries);  // no temporary left behind
    stop();
  }
}

TEST_F(ConfigDialog, AFailedWriteSaysWhyAndLeavesTheOldFileAndNoTemporary) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string text = configText(show, std::vector<int>(kModels, 70), {});
  testsupport::writeFile("Config.txt", text);
  start();
  setAll("90");
  const std::vector<std::string> entries = folderEntries(".");
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox);
    FileSizeLimit limit(64);
    driver().click(IDC_SAVE);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Config.txt could not be saved: File too large");
  }
  EXPECT_EQ(config(), text);
  EXPECT_EQ(folderEntries("."), entries);
  EXPECT_EQ(dlg().m_bBusy, 0);

  // Nor does Save write, or say anything, while another editing handler is under way.
  dlg().m_bBusy = 1;
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), text);
  dlg().m_bBusy = 0;
  driver().click(IDC_SAVE);
  EXPECT_EQ(config(), configText(show, std::vector<int>(kModels, 90), {}));
}

// Where no temporary file can be made beside a Config.txt that opens for writing, Save writes
// the file itself: only there can a failure leave it cut short, and the box still says so.
TEST_F(ConfigDialog, AWritableConfigInAReadOnlyFolderIsWrittenInPlace) {
  testsupport::PermissionsApply probe;
  if (!probe.applied()) GTEST_SKIP() << "a read-only folder cannot be made so here";
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string before = configText(show, std::vector<int>(kModels, 70), {});
  const std::string after = configText(show, std::vector<int>(kModels, 90), {});
  std::filesystem::create_directory("keep");
  struct Row {
    const char* name;
    const char* file;  // what Config.txt is, or what it links to
    const char* folder;
  };
  const Row rows[] = {
      {"in a read-only working folder", "Config.txt", "."},
      {"linked into a read-only folder", "keep/real.txt", "keep"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::writeFile(row.file, before);
    ASSERT_EQ(chmod(row.file, 0640), 0);
    if (std::string(row.file) != "Config.txt") {
      std::filesystem::create_symlink(row.file, "Config.txt");
    }
    struct stat old;
    ASSERT_EQ(stat(row.file, &old), 0);
    start();
    setAll("90");
    const std::vector<std::string> entries = folderEntries(row.folder);
    ASSERT_EQ(chmod(row.folder, 0555), 0);
    {
      testsupport::PermissionsApply permissions;
      driver().click(IDC_SAVE);
      EXPECT_EQ(testsupport::readFile(row.file), after);

      ScriptedPrompts prompts;
      prompts.answer(PromptKind::AppMessageBox);
      setAll("80");
      {
        FileSizeLimit limit(64);
        driver().click(IDC_SAVE);
      }
      ASSERT_EQ(prompts.records().size(), 1u);
      EXPECT_EQ(prompts.records()[0].text, "Config.txt could not be saved: File too large");
    }
    ASSERT_EQ(chmod(row.folder, 0755), 0);
    EXPECT_EQ(testsupport::readFile(row.file),
              configText(show, std::vector<int>(kModels, 80), {}).substr(0, 64));
    struct stat now;
    ASSERT_EQ(stat(row.file, &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);  // the file itself, written where it is
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(row.folder), entries);
    stop();
    std::filesystem::remove("Config.txt");
  }
}

TEST_F(ConfigDialog, ALinkedConfigIsReplacedAtItsTargetWithItsPermissions) {
  const std::string show = showtest::copyShowFolder("full", "show");
  std::filesystem::create_directory("keep");
  testsupport::writeFile("keep/real.txt", configText(show, std::vector<int>(kModels, 70), {}));
  ASSERT_EQ(chmod("keep/real.txt", 0640), 0);
  std::filesystem::create_symlink("keep/real.txt", "Config.txt");
  start();
  ASSERT_EQ(driver().lines(IDC_MODEL_LIST)[2], "70 :  Arch");
  setAll("90");
  driver().click(IDC_SAVE);

  ASSERT_TRUE(std::filesystem::is_symlink("Config.txt"));
  EXPECT_EQ(std::filesystem::read_symlink("Config.txt"), "keep/real.txt");
  EXPECT_EQ(testsupport::readFile("keep/real.txt"),
            configText(show, std::vector<int>(kModels, 90), {}));
  struct stat status;
  ASSERT_EQ(stat("keep/real.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folderEntries("keep"), std::vector<std::string>{"real.txt"});

  // A link to a file not made yet: the file is made there.
  std::filesystem::remove("Config.txt");
  std::filesystem::create_symlink("keep/later.txt", "Config.txt");
  driver().click(IDC_SAVE);
  EXPECT_TRUE(std::filesystem::is_symlink("Config.txt"));
  EXPECT_EQ(testsupport::readFile("keep/later.txt"),
            configText(show, std::vector<int>(kModels, 90), {}));
}

TEST_F(ConfigDialog, LeavingAsksAfterAnyChangeAndOnlyYesSaves) {
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string text = configText(show, std::vector<int>(kModels, 70), {"/a.fseq"});
  const std::string changed = configText(show, std::vector<int>(kModels, 90), {"/a.fseq"});
  struct Row {
    const char* name;
    bool change;
    int answer;   // 0: no question expected
    bool escape;  // leave with Esc rather than the Cancel button
    const std::string* saved;
  };
  const Row rows[] = {
      {"no change: no question", false, 0, false, &text},
      {"a change, Yes", true, IDYES, false, &changed},
      {"a change, No", true, IDNO, false, &text},
      {"a change, Esc on the dialog, Yes", true, IDYES, true, &changed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::writeFile("Config.txt", text);
    start();
    if (row.change) setAll("90");
    ScriptedPrompts prompts;
    if (row.answer != 0) prompts.answer(PromptKind::WindowMessageBox, row.answer);
    if (row.escape) {
      driver().focus(IDC_MODEL_LIST);
      driver().press(Key::Escape);
    } else {
      driver().click(IDCANCEL);
    }

    ASSERT_EQ(prompts.records().size(), row.answer != 0 ? 1u : 0u);
    if (row.answer != 0) {
      const PromptRequest& question = prompts.records()[0];
      EXPECT_EQ(question.text, kQuestion);
      EXPECT_EQ(question.title, "");
      EXPECT_EQ(question.buttons, static_cast<UINT>(MB_YESNO));
      EXPECT_EQ(question.icon, 0u);
      EXPECT_EQ(question.owner, &dlg());
    }
    EXPECT_EQ(config(), *row.saved);
    EXPECT_TRUE(driver().ended());
    EXPECT_EQ(driver().result(), IDCANCEL);
    EXPECT_TRUE(g_models.empty());
    EXPECT_TRUE(g_controllers.empty());
    EXPECT_TRUE(g_savedIntensities.empty());
    EXPECT_EQ(dlg().m_listSequences.GetCount(), 0);
    stop();
  }
}

TEST_F(ConfigDialog, LeavingAsksEvenRightAfterASave) {
  const std::string show = showtest::copyShowFolder("full", "show");
  start();
  choose(show);
  driver().click(IDC_SAVE);
  const std::string saved = config();
  ASSERT_FALSE(saved.empty());
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::WindowMessageBox, IDNO);
  driver().click(IDCANCEL);
  EXPECT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(config(), saved);
  EXPECT_TRUE(driver().ended());
}

// A Save that cannot make its temporary for want of room (no inode, no byte left) writes
// nothing: the box says why and the old file stays whole, where writing it in place would have
// emptied it first.
TEST_F(ConfigDialog, ASaveWithoutRoomForANewFileSaysWhyAndLeavesTheOldFileWhole) {
  // A process that enters a user namespace keeps it for all the tests that follow.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs within this test program needs root";
  const std::string show = showtest::copyShowFolder("full", "show");
  const std::string why = testsupport::mountPrivateTmpfs("tiny", "size=256k,nr_inodes=64");
  if (!why.empty()) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << why;
  // The working folder on the tmpfs while the test lasts, however it ends.
  struct OnTheTmpfs {
    std::string home = workingFolder();
    bool entered = chdir("tiny") == 0;
    ~OnTheTmpfs() {
      if (chdir(home.c_str()) == 0) testsupport::unmountPrivateTmpfs("tiny");
    }
  } tmpfs;
  ASSERT_TRUE(tmpfs.entered);
  const std::string text = configText(show, std::vector<int>(kModels, 70), {});
  testsupport::writeFile("Config.txt", text);
  start();
  setAll("90");
  ASSERT_TRUE(testsupport::fillFileSystem("."));
  const std::vector<std::string> entries = folderEntries(".");
  {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox);
    driver().click(IDC_SAVE);
    ASSERT_EQ(prompts.records().size(), 1u);
    const PromptRequest& box = prompts.records()[0];
    EXPECT_EQ(box.text, "Config.txt could not be saved: No space left on device");
    EXPECT_EQ(box.title, "tool_tests");
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.buttons, static_cast<UINT>(MB_OK));
  }
  EXPECT_EQ(config(), text);
  EXPECT_EQ(folderEntries("."), entries);
  EXPECT_EQ(dlg().m_bBusy, 0);
  stop();
}
