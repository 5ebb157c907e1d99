// The tool's resources: dialog template 102, icon group 128 and the version block.
#include <cstddef>

#include "Resources.h"
#include "resource.h"

// Declared extern so that the icon entry below can point at the icon bytes and take their size;
// kIcons stores the pointer, not a copy of the bytes.
extern const unsigned char g_mainIconData[];
extern const size_t g_mainIconSize;

namespace {

// Each style set is built from the ones before it: every control is a visible child, and buttons
// and editable fields also stop on Tab. kShownField adds ES_READONLY and drops WS_BORDER, so those
// fields show text that the user cannot type into.
const DWORD kChild = WS_CHILD | WS_VISIBLE;
const DWORD kButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;
const DWORD kMultiLineButton = kButton | BS_MULTILINE;
const DWORD kField = kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
const DWORD kShownField = kChild | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP;
// LBS_NOTIFY sends clicks and selection changes to the dialog, and LBS_NOINTEGRALHEIGHT keeps the
// height given instead of cutting it to whole rows.
const DWORD kList =
    kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// The sequence list adds LBS_SORT, so its items appear in sorted order rather than in the order
// they were added; the model list adds LBS_MULTIPLESEL, so several models can be selected at once.
const DialogItemResource kDimmingItems[] = {
    {ControlClass::Button, IDCANCEL, "Cancel", kButton, 0, 7, 277, 50, 14},
    {ControlClass::Button, IDC_CHOOSE_FOLDER, "Norvex Path", kButton, 0, 7, 31, 62, 14},
    {ControlClass::Button, IDC_SAVE, "Save", kButton, 0, 7, 7, 58, 14},
    {ControlClass::Edit, IDC_FOLDER_PATH, "", kShownField, 0, 73, 31, 286, 13},
    {ControlClass::ListBox, IDC_SEQUENCE_LIST, "", kList | LBS_SORT, 0, 270, 65, 372, 226},
    {ControlClass::Button, IDC_ADD_SEQUENCE, "Add Sequence", kButton, 0, 539, 50, 103, 15},
    {ControlClass::Button, IDC_REMOVE_SEQUENCE, "Remove Sequence From List", kButton, 0, 269, 52,
     104, 13},
    {ControlClass::ListBox, IDC_MODEL_LIST, "", kList | LBS_MULTIPLESEL, 0, 7, 63, 192, 207},
    {ControlClass::Static, IDC_STATIC, "Intensity : Model", kChild | SS_CENTER | WS_GROUP, 0, 62,
     50, 82, 12},
    {ControlClass::Button, IDC_SET_ALL, "Set All Intensities", kMultiLineButton, 0, 205, 205, 54,
     25},
    {ControlClass::Edit, IDC_ALL_INTENSITY, "", kField, 0, 211, 236, 40, 14},
    {ControlClass::Button, IDC_SET_SELECTED, "Set Selected Intensities", kMultiLineButton, 0, 210,
     96, 49, 24},
    {ControlClass::Edit, IDC_SELECTED_INTENSITY, "", kField, 0, 217, 124, 36, 13},
    {ControlClass::Button, IDC_MODIFY_SEQUENCES, "Modify Intensity of Sequences", kButton, 0, 176,
     7, 143, 15},
    {ControlClass::Edit, IDC_CURRENT_FILE, "", kShownField, 0, 330, 7, 312, 14},
    {ControlClass::Edit, IDC_FRAME_NUMBER, "", kShownField, 0, 121, 7, 49, 14},
};

// No system menu, so no close box; no minimise or maximise box. The dynamic layout holds no
// control, so nothing moves when the frame is resized.
const DialogResource kDialogs[] = {
    {IDD_DIMMING_DIALOG, "Ambrel's Norvex Prop Dimming",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | DS_SHELLFONT, WS_EX_APPWINDOW, 0, 0, 649,
     298, 8, FW_NORMAL, 0, DEFAULT_CHARSET, "MS Shell Dlg", kDimmingItems,
     sizeof kDimmingItems / sizeof kDimmingItems[0]},
};

// The one icon group ties IDR_MAINFRAME to the icon bytes.
const IconResource kIcons[] = {{IDR_MAINFRAME, g_mainIconData, g_mainIconSize}};

const VersionResource kVersion = {{1, 0, 0, 1},
                                  {1, 0, 0, 1},
                                  "",
                                  "Norvex_Dimming",
                                  "1.0.0.1",
                                  "Norvex_Dimming.exe",
                                  "",
                                  "Norvex_Dimming.exe",
                                  "Norvex_Dimming",
                                  "1.0.0.1"};

// The counts come from sizeof, so adding a dialog or an icon needs no count to be edited.
const ResourceModule kModule = {kDialogs, sizeof kDialogs / sizeof kDialogs[0], kIcons,
                                sizeof kIcons / sizeof kIcons[0], &kVersion};

// Built during static initialisation, this hands kModule to AfxResourceRegistrar; the module and
// everything it points to have static storage, so the pointer stays valid for the whole run.
const AfxResourceRegistrar registrar(&kModule);

}  // namespace
