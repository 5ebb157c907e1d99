// "Set All Intensities" and "Set Selected Intensities" in the real dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;

namespace {

// Models in start order, with the names that the name-taking of a line has to get right.
const char* const kNames[] = {"Tree", "  Lead", "", "Arch:1", "Tree", "", "Arch"};

// The dialog with those models listed (name order: "", "", "  Lead", "Arch", "Arch:1", "Tree",
// "Tree"), all at 100.
class IntensityEditing : public ::testing::Test {
 protected:
  // Installs the seven models one call at a time with starts 10, 20, up to 70, so g_models keeps
  // the order of kNames; the name order and then the list are rebuilt from them.
  IntensityEditing() {
    uint32_t start = 0;
    for (const char* name : kNames) testsupport::installModels({{start += 10, 0, 100, name}});
    RebuildNameOrder();
    m_dlg.RefillModelList();
    // Taken after the set-up, so changes() counts only the presses a test makes.
    m_changes = g_nChangeCount;
  }

  // Percents in g_models order, which is kNames order and not the list's name order; the expected
  // rows below are written in that order.
  std::vector<uint32_t> percents() const {
    std::vector<uint32_t> all;
    for (const CModelRecord* model : g_models) all.push_back(model->m_nIntensity);
    return all;
  }
  std::vector<std::string> lines() const { return m_driver.lines(IDC_MODEL_LIST); }
  int changes() const { return g_nChangeCount - m_changes; }

  // Declared before m_dlg, so by member order it is built before the dialog and destroyed after
  // it.
  testsupport::FreshProgramState m_fresh;
  CNorvexDimmingDlg m_dlg;
  // Built from m_dlg, which must therefore be declared above it.
  ControlDriver m_driver{m_dlg};
  int m_changes = 0;
};

}  // namespace

TEST_F(IntensityEditing, SetSelectedGivesTheFirstModelOfEachSelectedLinesNameThePercent) {
  struct Row {
    const char* name;
    std::vector<int> selected;  // line indices
    std::vector<uint32_t> percents;
  };
  const uint32_t h = 100;
  const Row rows[] = {
      {"nothing selected: the list is rebuilt and the press counted", {}, {h, h, h, h, h, h, h}},
      {"either line of a duplicated name sets the first model of it", {6}, {40, h, h, h, h, h, h}},
      {"a name holding ':' is found whole", {4}, {h, h, h, 40, h, h, h}},
      {"leading blanks are lost, so no model matches", {2}, {h, h, h, h, h, h, h}},
      {"an empty name sets the first model without one", {1}, {h, h, 40, h, h, h, h}},
      {"several lines at once", {0, 3, 5}, {40, h, 40, h, h, h, 40}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from all models at 100 and a freshly filled list, since the previous press
    // changed percents and cleared the selection.
    for (CModelRecord* model : g_models) model->m_nIntensity = 100;
    m_dlg.RefillModelList();
    m_driver.replaceText(IDC_SELECTED_INTENSITY, "40");
    // clickLine toggles a line of the multiple-selection list, so each index is clicked once.
    for (const int index : row.selected) m_driver.clickLine(IDC_MODEL_LIST, index);
    ASSERT_EQ(m_driver.selectedLines(IDC_MODEL_LIST), row.selected);
    // A press counts exactly one change even when no model matches, as the first and fourth rows
    // show.
    const int before = changes();

    m_driver.click(IDC_SET_SELECTED);

    EXPECT_EQ(percents(), row.percents);
    EXPECT_EQ(changes(), before + 1);
    // The press refills the list, which drops the selection, and leaves the dialog not busy.
    EXPECT_TRUE(m_driver.selectedLines(IDC_MODEL_LIST).empty());
    EXPECT_EQ(m_dlg.m_bBusy, 0);
    // Every line shows its model's percent, in name order.
    const std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), g_nameOrder.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      // Line i shows model g_nameOrder[i] as its percent, a colon and two blanks, then its name.
      const CModelRecord& model = *g_models[g_nameOrder[i]];
      EXPECT_EQ(shown[i],
                std::to_string(model.m_nIntensity) + " :  " + model.m_strName.GetString());
    }
  }
}

TEST_F(IntensityEditing, SetAllGivesEveryModelThePercentAndOneHundredUndoesIt) {
  m_driver.replaceText(IDC_ALL_INTENSITY, "3");
  m_driver.clickLine(IDC_MODEL_LIST, 5);
  m_driver.click(IDC_SET_ALL);
  EXPECT_EQ(percents(), std::vector<uint32_t>(7, 3));
  EXPECT_EQ(lines()[5], "3 :  Tree");
  EXPECT_TRUE(m_driver.selectedLines(IDC_MODEL_LIST).empty());
  EXPECT_EQ(changes(), 1);

  // Setting 100 brings every model back and counts a second change.
  m_driver.replaceText(IDC_ALL_INTENSITY, "100");
  m_driver.click(IDC_SET_ALL);
  EXPECT_EQ(percents(), std::vector<uint32_t>(7, 100));
  for (const std::string& line : lines()) EXPECT_EQ(line.substr(0, 6), "100 : ");
  EXPECT_EQ(changes(), 2);
  EXPECT_EQ(m_dlg.m_bBusy, 0);
}

TEST_F(IntensityEditing, WithoutModelsEitherButtonStillCountsAChange) {
  // With every model gone the list fills empty, yet each button still counts one change.
  testsupport::resetProgramState();
  m_dlg.RefillModelList();
  m_driver.click(IDC_SET_ALL);
  m_driver.click(IDC_SET_SELECTED);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(changes(), 2);
}

TEST_F(IntensityEditing, ARefusedPercentInEitherFieldChangesNothing) {
  struct Row {
    const char* name;
    int button;
    const char* all;
    const char* selected;
    const char* message;
  };
  // The exchange reads both percent fields whichever button is pressed, so an empty Selected field
  // refuses a Set All press even though All holds a valid 50.
  const Row rows[] = {
      {"Set All with 150", IDC_SET_ALL, "150", "40", "Enter an integer between 3 and 100."},
      {"Set All with 2", IDC_SET_ALL, "2", "40", "Enter an integer between 3 and 100."},
      {"Set All with its own field right but the other one empty", IDC_SET_ALL, "50", "",
       "Enter a positive integer."},
      {"Set Selected with letters", IDC_SET_SELECTED, "50", "abc", "Enter a positive integer."},
      {"Set Selected with 101", IDC_SET_SELECTED, "50", "101",
       "Enter an integer between 3 and 100."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_driver.replaceText(IDC_ALL_INTENSITY, row.all);
    m_driver.replaceText(IDC_SELECTED_INTENSITY, row.selected);
    m_driver.clickLine(IDC_MODEL_LIST, 6);
    const std::vector<std::string> before = lines();
    const int changesBefore = changes();
    // Scoped to the row; its one OK answer closes the single message each refused press shows.
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox, IDOK);

    m_driver.click(row.button);

    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, row.message);
    EXPECT_EQ(percents(), std::vector<uint32_t>(7, 100));
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(m_driver.selectedLines(IDC_MODEL_LIST), std::vector<int>{6});  // no refill
    EXPECT_EQ(changes(), changesBefore);
    EXPECT_EQ(m_dlg.m_bBusy, 0);
    m_driver.clickLine(IDC_MODEL_LIST, 6);  // deselected for the next row
  }
}

TEST_F(IntensityEditing, WhileBusyTheFieldsAreReadButNothingChanges) {
  // Set by hand; both presses then change nothing and leave the flag as they found it.
  m_dlg.m_bBusy = 1;
  m_driver.clickLine(IDC_MODEL_LIST, 6);
  m_driver.click(IDC_SET_ALL);
  m_driver.click(IDC_SET_SELECTED);
  EXPECT_EQ(percents(), std::vector<uint32_t>(7, 100));
  EXPECT_EQ(m_driver.selectedLines(IDC_MODEL_LIST), std::vector<int>{6});
  EXPECT_EQ(changes(), 0);
  EXPECT_EQ(m_dlg.m_bBusy, 1);

  // The exchange comes first: a refused field shows its message although the handler is busy.
  m_driver.replaceText(IDC_ALL_INTENSITY, "1");
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::AppMessageBox, IDOK);
  m_driver.click(IDC_SET_ALL);
  EXPECT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(m_dlg.m_bBusy, 1);
  // Cleared again before the fixture's dialog is destroyed.
  m_dlg.m_bBusy = 0;
}
