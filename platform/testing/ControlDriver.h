// Drives a real dialog in tests by control id: clicks, keys, typing, and what the window shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../AfxWin.h"
#include "../DialogUnits.h"
#include "../Resources.h"

namespace platformtesting {

enum class Key { Enter, Escape, Space, Tab, F1 };

struct ControlInfo {
  int id;
  ControlClass controlClass;
  std::string text;  // the window text's bytes
  PixelRect rect;    // in the dialog's client area
  bool visible;
  bool tabStop;
  bool readOnly;           // edits
  bool border;             // edits and list boxes
  bool multiLine;          // buttons: the text wraps
  bool defaultButton;      // buttons
  bool sorted;             // list boxes
  bool multipleSelection;  // list boxes: a click toggles a line
  bool centred;            // static texts
};

struct WindowInfo {
  std::string caption;
  bool closeButton;
  bool minimiseButton;
  bool maximiseButton;
  bool resizable;
  bool ownTaskbarEntry;  // a window of its own, not a dialog of an owner
  int clientWidth;
  int clientHeight;
  std::vector<int> iconSizes;  // the sizes of the window's icon
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class PaintCounter;

// Makes the dialog's window as DoModal does (template, OnInitDialog, first focus) and shows
// it, but runs no message loop: every call below delivers its events before it returns.
class ControlDriver {
 public:
  explicit ControlDriver(CDialog& dialog);
  ~ControlDriver();
  ControlDriver(const ControlDriver&) = delete;
  ControlDriver& operator=(const ControlDriver&) = delete;

  bool created() const;
  // EndDialog was called, and with what.
  bool ended() const;
  int result() const;

  void click(int id);                 // a mouse click in the middle of the control
  void clickLine(int id, int index);  // a mouse click on a line of a list box
  void focus(int id);
  int focusedId() const;                       // the control with the focus, 0 for none
  void press(Key key);                         // pressed and released where the focus is
  void type(int id, const std::string& utf8);  // focus to the field, then the characters
  void clearText(int id);                      // select all, then delete, as a user does
  void replaceText(int id, const std::string& utf8);
  void requestClose();  // what the window manager sends when the user closes the window
  // The same as the window system hands them over: queued, and handled only once events are
  // processed (by a running loop, processEvents below, or a handler that serves them).
  void clickThroughWindowSystem(int id);
  void pressThroughWindowSystem(Key key);
  void requestCloseThroughWindowSystem();
  // Asks for a paint of the control, as a change of what it shows does; served once events
  // are processed, or by a paint of the window made at once (UpdateWindow).
  void requestPaint(int id);
  void resizeClient(int width, int height);
  void minimise();

  std::string text(int id) const;       // the window text's bytes
  std::string shownText(int id) const;  // what the control shows
  bool wholeTextSelected(int id) const;
  std::vector<std::string> lines(int id) const;  // list box lines as bytes
  std::vector<std::string> shownLines(int id) const;
  std::vector<int> selectedLines(int id) const;
  // Paints the control received since the driver made the window.
  int paints(int id) const;
  std::vector<ControlInfo> controls() const;  // in template order
  std::vector<int> tabOrder() const;          // the ids Tab visits from the first control
  WindowInfo window() const;
  DialogBaseUnits baseUnits() const;
  // The dialog's own painting without its controls.
  Image paint() const;

  // An icon's image of a size as drawn.
  static Image iconImage(HICON icon, int size);

 private:
  CDialog& m_dialog;
  std::unique_ptr<PaintCounter> m_paints;
};

// Delivers what the window system queued and what was posted, as one turn of a loop does.
void processEvents();

// For its lifetime, runs the action each time a handler that runs for long lets the window
// system's events be served (AfxServeEventsDroppingInput), before they are served.
class AtEventServing {
 public:
  explicit AtEventServing(std::function<void()> action);
  ~AtEventServing();
  AtEventServing(const AtEventServing&) = delete;
  AtEventServing& operator=(const AtEventServing&) = delete;

 private:
  std::function<void()> m_previous;
};

struct ModalTaskState;  // shared with the tasks posted to the event loop

// For a smoke test of the real modal loop: once the next modal dialog runs its loop, clicks
// its control id. If the dialog has not ended within the bound, ends it with -2 and fails.
class ModalClick {
 public:
  ModalClick(int id, int boundMilliseconds);
  ~ModalClick();
  ModalClick(const ModalClick&) = delete;
  ModalClick& operator=(const ModalClick&) = delete;

  bool clicked() const;

 private:
  std::shared_ptr<ModalTaskState> m_state;
};

// What a real prompt window showed.
struct ShownPrompt {
  std::string title;
  std::string text;
  std::string icon;  // "warning", "question", "information", "critical" or ""
  std::vector<std::string> buttons;
  std::vector<std::string> nameFilters;
  bool foldersOnly = false;
  bool existingFilesOnly = false;
  bool save = false;
};

// For tests of the prompts that people see: once the next real prompt window runs its loop,
// answers it: a message box with the button of that text, a file dialog or folder picker by
// choosing that path (an empty one cancels). Bounded like ModalClick.
class ModalAnswer {
 public:
  ModalAnswer(const std::string& answer, int boundMilliseconds);
  ~ModalAnswer();
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  bool answered() const;
  const ShownPrompt& shown() const;

 private:
  std::shared_ptr<ModalTaskState> m_state;
};

// What a person or the window manager gives a prompt window besides a click on a button.
enum class PromptInput { Escape, Return, Y, N, CloseRequest };

// For tests of what a real prompt window does with keys and close requests: once the next real
// prompt window runs its loop, delivers the inputs one after the other through the window system,
// as a desktop delivers them, noting after each but the last whether the window is still open.
// The last input is to answer it (a letter answers after a short animation of its button), and
// every input after the window has closed is dropped. Bounded like ModalClick.
class ModalInput {
 public:
  ModalInput(std::vector<PromptInput> inputs, int boundMilliseconds);
  ~ModalInput();
  ModalInput(const ModalInput&) = delete;
  ModalInput& operator=(const ModalInput&) = delete;

  bool delivered() const;
  // For each input but the last, whether the window was open right after it.
  const std::vector<bool>& openAfter() const;

 private:
  std::shared_ptr<ModalTaskState> m_state;
  std::shared_ptr<std::vector<bool>> m_openAfter;
};

}  // namespace platformtesting
