// The main dialog in a real window: template, start state, data exchange, keys, painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::Image;
using platformtesting::Key;
using platformtesting::ScriptedPrompts;

namespace {

// The exchange's two refusal texts: the first for text that gives no number, the second for a
// number outside 3 to 100.
const char kPositive[] = "Enter a positive integer.";
const char kRange[] = "Enter an integer between 3 and 100.";

// Dialog units to pixels, rounded half up, computed here on its own.
int pixels(int units, int base, int per) { return (2 * units * base + per) / (2 * per); }

}  // namespace

TEST(NorvexDimmingDlg, StartsWithThirtyThirtyZeroEmptyFieldsAndListsAndFocusOnCancel) {
  // Config.txt is absent or empty, so the dialog starts from its defaults and not from loaded
  // values.
  ASSERT_TRUE(testsupport::readFile("Config.txt").empty());
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  ASSERT_TRUE(driver.created());

  EXPECT_EQ(driver.shownText(IDC_SELECTED_INTENSITY), "30");
  EXPECT_EQ(driver.shownText(IDC_ALL_INTENSITY), "30");
  EXPECT_EQ(driver.shownText(IDC_FRAME_NUMBER), "0");
  EXPECT_EQ(driver.shownText(IDC_FOLDER_PATH), "");
  EXPECT_EQ(driver.shownText(IDC_CURRENT_FILE), "");
  EXPECT_TRUE(driver.lines(IDC_SEQUENCE_LIST).empty());
  EXPECT_TRUE(driver.lines(IDC_MODEL_LIST).empty());
  EXPECT_EQ(driver.window().caption, "Ambrel's Norvex Prop Dimming");
  EXPECT_EQ(driver.focusedId(), IDCANCEL);

  // Constructing the dialog points the global g_pDlg at it; neither list holds anything yet.
  EXPECT_EQ(g_pDlg, &dlg);
  EXPECT_EQ(dlg.m_bBusy, 0);
  EXPECT_EQ(dlg.m_listSequences.GetCount(), 0);
  EXPECT_EQ(dlg.m_listModels.GetCount(), 0);
  // A loaded icon handle, which WM_QUERYDRAGICON later hands back unchanged.
  ASSERT_NE(dlg.m_hIcon, nullptr);
  EXPECT_EQ(driver.window().iconSizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

TEST(NorvexDimmingDlg, TheWindowHasEveryControlOfTheTemplateInPlace) {
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  struct Expected {
    int id;
    ControlClass kind;
    const char* text;
    int x, y, cx, cy;  // dialog units
    bool readOnly, border, multiLine, sorted, multiple;
  };
  const ControlClass B = ControlClass::Button, E = ControlClass::Edit, L = ControlClass::ListBox,
                     S = ControlClass::Static;
  // Rows follow the template order, which controls() reports and the tab order must match;
  // coordinates are in dialog units.
  const Expected expected[] = {
      {IDCANCEL, B, "Cancel", 7, 277, 50, 14, false, false, false, false, false},
      {IDC_CHOOSE_FOLDER, B, "Norvex Path", 7, 31, 62, 14, false, false, false, false, false},
      {IDC_SAVE, B, "Save", 7, 7, 58, 14, false, false, false, false, false},
      {IDC_FOLDER_PATH, E, "", 73, 31, 286, 13, true, false, false, false, false},
      {IDC_SEQUENCE_LIST, L, "", 270, 65, 372, 226, false, true, false, true, false},
      {IDC_ADD_SEQUENCE, B, "Add Sequence", 539, 50, 103, 15, false, false, false, false, false},
      {IDC_REMOVE_SEQUENCE, B, "Remove Sequence From List", 269, 52, 104, 13, false, false, false,
       false, false},
      {IDC_MODEL_LIST, L, "", 7, 63, 192, 207, false, true, false, false, true},
      {IDC_STATIC, S, "Intensity : Model", 62, 50, 82, 12, false, false, false, false, false},
      {IDC_SET_ALL, B, "Set All Intensities", 205, 205, 54, 25, false, false, true, false, false},
      {IDC_ALL_INTENSITY, E, "30", 211, 236, 40, 14, false, true, false, false, false},
      {IDC_SET_SELECTED, B, "Set Selected Intensities", 210, 96, 49, 24, false, false, true, false,
       false},
      {IDC_SELECTED_INTENSITY, E, "30", 217, 124, 36, 13, false, true, false, false, false},
      {IDC_MODIFY_SEQUENCES, B, "Modify Intensity of Sequences", 176, 7, 143, 15, false, false,
       false, false, false},
      {IDC_CURRENT_FILE, E, "", 330, 7, 312, 14, true, false, false, false, false},
      {IDC_FRAME_NUMBER, E, "0", 121, 7, 49, 14, true, false, false, false, false},
  };
  // Base units must be positive for the conversions below to mean anything.
  const DialogBaseUnits units = driver.baseUnits();
  ASSERT_GT(units.cx, 0);
  ASSERT_GT(units.cy, 0);
  const std::vector<platformtesting::ControlInfo> controls = driver.controls();
  // As many controls as rows, so the index-by-index comparison below covers all of them.
  ASSERT_EQ(controls.size(), sizeof expected / sizeof expected[0]);
  std::vector<int> tabStops;
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& seen = controls[i];
    const Expected& want = expected[i];
    // Controls without text are traced by their id.
    SCOPED_TRACE(want.text[0] != '\0' ? want.text : std::to_string(want.id));
    EXPECT_EQ(seen.id, want.id);
    EXPECT_EQ(seen.controlClass, want.kind);
    EXPECT_EQ(seen.text, want.text);
    // pixels() rounds half up: with a horizontal base of 7, 2 units give (2*2*7+4)/8 = 4 pixels
    // where the exact value is 3.5; y and heights use the vertical base over 8.
    EXPECT_EQ(seen.rect.x, pixels(want.x, units.cx, 4));
    EXPECT_EQ(seen.rect.y, pixels(want.y, units.cy, 8));
    EXPECT_EQ(seen.rect.width, pixels(want.cx, units.cx, 4));
    EXPECT_EQ(seen.rect.height, pixels(want.cy, units.cy, 8));
    EXPECT_TRUE(seen.visible);
    // Every control except the one static label is a tab stop, none is a default button, and only
    // the label is centred.
    EXPECT_EQ(seen.tabStop, want.kind != S);
    EXPECT_EQ(seen.readOnly, want.readOnly);
    EXPECT_EQ(seen.border, want.border);
    EXPECT_EQ(seen.multiLine, want.multiLine);
    EXPECT_FALSE(seen.defaultButton);
    EXPECT_EQ(seen.sorted, want.sorted);
    EXPECT_EQ(seen.multipleSelection, want.multiple);
    EXPECT_EQ(seen.centred, want.kind == S);
    // Collected in template order, so the tab order must equal the template order without the
    // label.
    if (want.kind != S) tabStops.push_back(want.id);
  }
  EXPECT_EQ(driver.tabOrder(), tabStops);

  const platformtesting::WindowInfo window = driver.window();
  // The client area is 649 by 298 dialog units, converted the same way.
  EXPECT_EQ(window.clientWidth, pixels(649, units.cx, 4));
  EXPECT_EQ(window.clientHeight, pixels(298, units.cy, 8));
  EXPECT_FALSE(window.closeButton);
  EXPECT_FALSE(window.minimiseButton);
  EXPECT_FALSE(window.maximiseButton);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.ownTaskbarEntry);
}

TEST(NorvexDimmingDlg, ExchangeReadsAPercentFieldAndChecksItsRange) {
  struct Row {
    const char* name;
    std::string typed;
    BOOL ok;
    UINT member;          // m_nAllIntensity afterwards; 77 before
    const char* message;  // null: none
  };
  // The exchange reads the text as an unsigned number: text giving no number leaves the member at
  // 77 and asks for a positive integer; a number is stored before its range is checked, so 2, 101
  // and the wrapped -5 stay in the member; digits end at the first other character, and a leading
  // blank or plus sign is taken; 62 zeros then "20" are 64 characters, so the 63 read give 2.
  const Row rows[] = {
      {"two", "2", FALSE, 2, kRange},
      {"hundred and one", "101", FALSE, 101, kRange},
      {"three", "3", TRUE, 3, nullptr},
      {"hundred", "100", TRUE, 100, nullptr},
      {"empty", "", FALSE, 77, kPositive},
      {"letters", "abc", FALSE, 77, kPositive},
      {"letters after the number", "50abc", TRUE, 50, nullptr},
      {"a blank before", " 50", TRUE, 50, nullptr},
      {"plus sign", "+7", TRUE, 7, nullptr},
      {"a sign alone", "-", FALSE, 77, kPositive},
      {"minus five wraps", "-5", FALSE, 4294967291u, kRange},
      {"beyond 32 bits saturates", "4294967346", FALSE, 4294967295u, kRange},
      {"only 63 characters are read", std::string(62, '0') + "20", FALSE, 2, kRange},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    // Selected gets a valid 40, so any failure comes from the All field.
    driver.replaceText(IDC_ALL_INTENSITY, row.typed);
    driver.replaceText(IDC_SELECTED_INTENSITY, "40");
    // Focus is put on Cancel so that a refused field taking focus can be seen.
    driver.focus(IDCANCEL);
    // A mark showing whether a refused text wrote the member at all.
    dlg.m_nAllIntensity = 77;
    ScriptedPrompts prompts;
    if (row.message != nullptr) prompts.answer(PromptKind::AppMessageBox, IDOK);

    EXPECT_EQ(dlg.UpdateData(TRUE), row.ok);
    EXPECT_EQ(dlg.m_nAllIntensity, row.member);
    EXPECT_EQ(dlg.m_nSelectedIntensity, 40u);  // read before the failing field
    if (row.message != nullptr) {
      ASSERT_EQ(prompts.records().size(), 1u);
      const PromptRequest& shown = prompts.records()[0];
      EXPECT_EQ(shown.kind, PromptKind::AppMessageBox);
      EXPECT_EQ(shown.text, row.message);
      EXPECT_EQ(shown.title, AfxGetApp()->m_pszAppName);
      EXPECT_EQ(shown.icon, MB_ICONEXCLAMATION);
      EXPECT_EQ(shown.buttons, MB_OK);
      // A refused field takes focus and has its whole text selected, which an empty text cannot
      // show.
      EXPECT_EQ(driver.focusedId(), IDC_ALL_INTENSITY);
      EXPECT_EQ(driver.wholeTextSelected(IDC_ALL_INTENSITY), !row.typed.empty());
    } else {
      EXPECT_EQ(driver.focusedId(), IDCANCEL);
      EXPECT_EQ(dlg.m_nFrame, 0u);  // read after both percent fields
    }
  }
}

TEST(NorvexDimmingDlg, AFaultInTheSelectedFieldStopsTheExchangeBeforeTheAllField) {
  struct Row {
    const char* typed;
    UINT selected;  // m_nSelectedIntensity afterwards
    const char* message;
  };
  // "abc" gives no number and leaves the member at its start value 30; "150" is stored and then
  // refused; either way the exchange stops before reading All, which keeps 30.
  const Row rows[] = {{"abc", 30, kPositive}, {"150", 150, kRange}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    driver.replaceText(IDC_SELECTED_INTENSITY, row.typed);
    driver.replaceText(IDC_ALL_INTENSITY, "50");
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::AppMessageBox, IDOK);
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nSelectedIntensity, row.selected);
    EXPECT_EQ(dlg.m_nAllIntensity, 30u);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, row.message);
    // Focus goes to the Selected field, the one refused.
    EXPECT_EQ(driver.focusedId(), IDC_SELECTED_INTENSITY);
  }
}

TEST(NorvexDimmingDlg, MembersGoIntoTheControlsUncheckedAndTextsKeepTheirBytes) {
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  const std::string folder =
      "/home/show/Fa\xE7"
      "ade \xFF";  // Latin-1, not UTF-8
  // The folder text is Latin-1 bytes, to show they pass through the exchange without conversion.
  dlg.m_strFolderPath = folder.c_str();
  dlg.m_nAllIntensity = 150;
  dlg.m_nFrame = 1234;
  EXPECT_TRUE(dlg.UpdateData(FALSE));  // no range message: the refusing prompts would fail
  // Writing members into the controls checks no range, so 150 is shown as it is.
  EXPECT_EQ(driver.shownText(IDC_ALL_INTENSITY), "150");
  EXPECT_EQ(driver.shownText(IDC_FRAME_NUMBER), "1234");
  EXPECT_EQ(driver.text(IDC_FOLDER_PATH), folder);

  // The members are changed, then read back from the controls: folder and frame come back from
  // their read-only fields, and All takes the newly typed 60.
  dlg.m_nAllIntensity = 50;
  dlg.m_strFolderPath = "";
  driver.replaceText(IDC_ALL_INTENSITY, "60");
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(std::string(dlg.m_strFolderPath), folder);
  EXPECT_EQ(dlg.m_nAllIntensity, 60u);
  EXPECT_EQ(dlg.m_nFrame, 1234u);
}

TEST(NorvexDimmingDlg, EnterOffThePushButtonsLeavesTheDialogAsItIs) {
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  // A line in the model list, to show that Enter neither refills nor clears it.
  dlg.m_listModels.AddString("100 :  Arch");
  // Enter in each field, each list and on Save neither ends the dialog nor moves focus.
  for (int id : {IDC_ALL_INTENSITY, IDC_SELECTED_INTENSITY, IDC_FOLDER_PATH, IDC_FRAME_NUMBER,
                 IDC_MODEL_LIST, IDC_SEQUENCE_LIST, IDC_SAVE}) {
    driver.focus(id);
    driver.press(Key::Enter);
    EXPECT_FALSE(driver.ended()) << id;
    EXPECT_EQ(driver.focusedId(), id);
  }
  EXPECT_EQ(driver.shownText(IDC_ALL_INTENSITY), "30");
  EXPECT_EQ(driver.lines(IDC_MODEL_LIST), std::vector<std::string>{"100 :  Arch"});
}

TEST(NorvexDimmingDlg, EveryWayOutGoesThroughCancel) {
  struct Row {
    const char* name;
    void (*leave)(ControlDriver&);
  };
  const Row rows[] = {
      {"Esc in a field",
       [](ControlDriver& d) {
         d.focus(IDC_ALL_INTENSITY);
         d.press(Key::Escape);
       }},
      {"Esc in a list",
       [](ControlDriver& d) {
         d.focus(IDC_MODEL_LIST);
         d.press(Key::Escape);
       }},
      {"closing the window", [](ControlDriver& d) { d.requestClose(); }},
      {"clicking Cancel", [](ControlDriver& d) { d.click(IDCANCEL); }},
      {"Enter on Cancel",
       [](ControlDriver& d) {
         d.focus(IDCANCEL);
         d.press(Key::Enter);
       }},
      {"Space on Cancel",
       [](ControlDriver& d) {
         d.focus(IDCANCEL);
         d.press(Key::Space);
       }},
  };
  // Without a change nothing is asked; after one, the question comes first (answered No).
  testsupport::FreshProgramState fresh;
  for (const int changes : {0, 1}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (changes != 0 ? ", after a change" : ""));
      // The global count decides whether Cancel asks; it is set anew for each row, since each row
      // builds its own dialog.
      g_nChangeCount = changes;
      CNorvexDimmingDlg dlg;
      ControlDriver driver(dlg);
      ScriptedPrompts prompts;
      if (changes != 0) prompts.answer(PromptKind::WindowMessageBox, IDNO);
      row.leave(driver);
      EXPECT_EQ(prompts.records().size(), changes != 0 ? 1u : 0u);
      EXPECT_TRUE(driver.ended());
      EXPECT_EQ(driver.result(), IDCANCEL);
    }
  }
}

TEST(NorvexDimmingDlg, ResizingMovesNoControl) {
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  const auto before = driver.controls();
  const int width = driver.window().clientWidth;
  const int height = driver.window().clientHeight;
  // One size larger and one smaller than the start; in both, no control is moved or resized.
  for (const auto& size : {std::make_pair(width + 300, height + 200), std::make_pair(400, 150)}) {
    driver.resizeClient(size.first, size.second);
    ASSERT_EQ(driver.window().clientWidth, size.first);
    // The resize has taken effect before the controls are compared.
    ASSERT_EQ(driver.window().clientHeight, size.second);
    const auto after = driver.controls();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].rect.x, before[i].rect.x) << after[i].id;
      EXPECT_EQ(after[i].rect.y, before[i].rect.y) << after[i].id;
      EXPECT_EQ(after[i].rect.width, before[i].rect.width) << after[i].id;
      EXPECT_EQ(after[i].rect.height, before[i].rect.height) << after[i].id;
    }
  }
}

TEST(NorvexDimmingDlg, MinimisedItDrawsItsIconInTheMiddleOfTheClientArea) {
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  // The icon drawn at 32 pixels, the size the minimised painting is compared with.
  const Image icon = ControlDriver::iconImage(dlg.m_hIcon, 32);
  ASSERT_EQ(icon.width, 32);

  // Not minimised: only the background.
  driver.resizeClient(36, 40);
  const Image normal = driver.paint();
  // The middle pixel equals the corner one, so only background is painted while the window is not
  // minimised.
  EXPECT_EQ(normal.at(18, 20), normal.at(0, 0));

  // 36 wide and 40 high with a 32-pixel icon: x = (36 - 32 + 1) / 2 = 2, y = (40 - 32 + 1) / 2 = 4.
  driver.minimise();
  // The window must be iconic, or the painting below would show only background.
  ASSERT_TRUE(dlg.IsIconic());
  const Image shown = driver.paint();
  ASSERT_EQ(shown.width, 36);
  ASSERT_EQ(shown.height, 40);
  const uint32_t background = shown.at(0, 0);
  // Alpha is the top byte: the background is fully opaque.
  EXPECT_EQ(background >> 24, 0xFFu);
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Only fully opaque icon pixels are compared, since partly transparent ones are blended with
      // the background.
      if (icon.at(x, y) >> 24 != 0xFF) continue;
      ++opaque;
      ASSERT_EQ(shown.at(2 + x, 4 + y), icon.at(x, y)) << x << "," << y;
    }
  }
  // More than 800 of the 1024 icon pixels are opaque, so the comparison covers most of the icon.
  EXPECT_GT(opaque, 800);
  // Just outside the icon's box on each side: x = 1 and x = 34 = 2 + 32, y = 3 and y = 36 = 4 + 32
  // are background.
  EXPECT_EQ(shown.at(1, 20), background);
  EXPECT_EQ(shown.at(34, 20), background);
  EXPECT_EQ(shown.at(18, 3), background);
  EXPECT_EQ(shown.at(18, 36), background);
  // Dragged while minimised, it shows the same icon.
  EXPECT_EQ(reinterpret_cast<HCURSOR>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
}

namespace {
// Reads the dialog's message map, which the dialog keeps to itself.
class MapProbe : public CNorvexDimmingDlg {
 public:
  // Looks up the map entry for a BN_CLICKED command from the given control id and gives its
  // handler, or null when the map has no entry.
  AFX_PMSG handlerOf(UINT id) const {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, BN_CLICKED, id);
    return entry != nullptr ? entry->pfn : nullptr;
  }
  // Turns a dialog member function into the map's pointer type so it can be compared with an
  // entry.
  static AFX_PMSG cast(void (CNorvexDimmingDlg::*handler)()) {
    return static_cast<AFX_PMSG>(handler);
  }
  struct Route {
    UINT id;
    AFX_PMSG handler;
  };
  // Each button id with the member its click must be sent to.
  static std::vector<Route> routes() {
    return {
        {IDOK, cast(&MapProbe::OnBnClickedOk)},
        {IDC_CHOOSE_FOLDER, cast(&MapProbe::OnBnClickedChooseFolder)},
        {IDCANCEL, cast(&MapProbe::OnBnClickedCancel)},
        {IDC_SAVE, cast(&MapProbe::OnBnClickedSave)},
        {IDC_ADD_SEQUENCE, cast(&MapProbe::OnBnClickedAddSequence)},
        {IDC_REMOVE_SEQUENCE, cast(&MapProbe::OnBnClickedRemoveSequence)},
        {IDC_SET_ALL, cast(&MapProbe::OnBnClickedSetAll)},
        {IDC_SET_SELECTED, cast(&MapProbe::OnBnClickedSetSelected)},
        {IDC_MODIFY_SEQUENCES, cast(&MapProbe::OnBnClickedModifySequences)},
    };
  }
};
}  // namespace

TEST(NorvexDimmingDlg, EveryButtonIsRoutedToItsOwnHandler) {
  // Fresh state, so the change count starts at 0 for the count of 2 checked below.
  testsupport::FreshProgramState fresh;
  MapProbe probe;
  for (const MapProbe::Route& route : MapProbe::routes()) {
    // Compares the map's pointer with the expected member, so a button routed to another handler
    // fails.
    EXPECT_TRUE(probe.handlerOf(route.id) == route.handler) << route.id;
  }
  // A click on each button other than Cancel runs its handler and leaves the dialog open.
  CNorvexDimmingDlg dlg;
  ControlDriver driver(dlg);
  ScriptedPrompts prompts;
  // Both pickers are cancelled, so those handlers return without a folder or a file.
  prompts.answer(PromptKind::FolderPicker, IDCANCEL);  // "Norvex Path" asks for a folder
  prompts.answer(PromptKind::FileOpen, IDCANCEL);      // Add Sequence's file dialog
  // Cancel is left out here, since its click would end the dialog.
  for (int id : {IDC_CHOOSE_FOLDER, IDC_SAVE, IDC_ADD_SEQUENCE, IDC_REMOVE_SEQUENCE, IDC_SET_ALL,
                 IDC_SET_SELECTED, IDC_MODIFY_SEQUENCES}) {
    driver.click(id);
    EXPECT_FALSE(driver.ended()) << id;
  }
  // The two intensity buttons counted a change, so Cancel asks before it ends the dialog.
  EXPECT_EQ(g_nChangeCount, 2);
  // Answering No lets Cancel end the dialog.
  prompts.answer(PromptKind::WindowMessageBox, IDNO);
  driver.click(IDCANCEL);
  EXPECT_TRUE(driver.ended());
}

TEST(NorvexDimmingDlg, TheXmlDocumentDecodesEntitiesAndKeepsWhitespace) {
  // &amp; and the character reference &#65; are decoded in the attribute, and the blanks around
  // the text survive, as tinyxml2 keeps whitespace by default.
  ASSERT_EQ(g_xmlDoc.Parse("<zorb><model name=\"Arch &amp; Tree &#65;\">  two  </model></zorb>"),
            tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* model = g_xmlDoc.FirstChildElement("zorb")->FirstChildElement();
  EXPECT_STREQ(model->Attribute("name"), "Arch & Tree A");
  EXPECT_STREQ(model->GetText(), "  two  ");
  // The global document is emptied so that later tests find it clear.
  g_xmlDoc.Clear();
}
