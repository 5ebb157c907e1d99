// The test driver over the Qt widgets of a dialog: QTest events, delivered at once.
#include <gtest/gtest.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <map>

#include "../testing/ControlDriver.h"
#include "QtListBoxModel.h"
#include "QtWindow.h"

namespace platformtesting {

namespace {

// Null when AfxWidgetOf gives no widget, or gives one that is not a DialogWindow.
DialogWindow* windowOf(const CDialog& dialog) {
  return dynamic_cast<DialogWindow*>(AfxWidgetOf(&dialog));
}

// A missing control is recorded as a test failure without aborting the test, and the caller gets
// null and skips its step.
QWidget* widgetOf(const CDialog& dialog, int id) {
  HWND__* control = AfxControlOf(&dialog, id);
  if (control == nullptr || control->widget == nullptr) {
    ADD_FAILURE() << "the dialog has no control " << id;
    return nullptr;
  }
  return control->widget;
}

// The view must be backed by the list-box model, because lines() reads that model's ListLines
// directly.
QListView* listOf(const CDialog& dialog, int id) {
  QListView* list = AfxListViewOf(widgetOf(dialog, id));
  if (list == nullptr || AfxListModelOf(list) == nullptr) {
    ADD_FAILURE() << "control " << id << " is not a list box";
    return nullptr;
  }
  return list;
}

// The image is converted to ARGB32 first, so each pixel() is one 32-bit value in the same layout,
// whatever the source format. Pixels are stored row by row, starting from the top left.
Image imageOf(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  Image result;
  result.width = image.width();
  result.height = image.height();
  result.pixels.reserve(static_cast<size_t>(image.width() * image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) result.pixels.push_back(image.pixel(x, y));
  }
  return result;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The title as a desktop's window system gets it: Qt's platform windows put the application's
// name in place of an empty title (and after any title when a display name is set).
struct PlatformTitle : QPlatformWindow {
  using QPlatformWindow::formatWindowTitle;  // what the desktop platforms hand the window manager
};

// The QWindow's title is preferred because it is what the platform window received; before a
// native window exists, the widget's own title is used.
QString titleOnTheDesktop(QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return PlatformTitle::formatWindowTitle(
      handle != nullptr ? handle->title() : window->windowTitle(),
      QString::fromUtf8(" \xE2\x80\x94 "));
}

// Maps the driver's keys onto Qt key codes; any value outside the switch gives Qt::Key_unknown.
int keyCode(Key key) {
  switch (key) {
    case Key::Enter:
      return Qt::Key_Return;
    case Key::Escape:
      return Qt::Key_Escape;
    case Key::Space:
      return Qt::Key_Space;
    case Key::Tab:
      return Qt::Key_Tab;
    case Key::F1:
      return Qt::Key_F1;
  }
  return Qt::Key_unknown;
}

}  // namespace

// Counts the paint events of the controls it watches.
class PaintCounter : public QObject {
 public:
  // Zero for a widget that was never painted or never watched.
  int count(const QObject* widget) const {
    auto it = m_counts.find(widget);
    return it != m_counts.end() ? it->second : 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the paint event go on to the widget, so counting never changes what is
    // drawn.
    if (event->type() == QEvent::Paint) ++m_counts[watched];
    return false;
  }

 private:
  std::map<const QObject*, int> m_counts;
};

// Creates the dialog's window without a modal loop, starts counting each control's paints, and
// shows the window unless the dialog already ended while it was being created.
ControlDriver::ControlDriver(CDialog& dialog)
    : m_dialog(dialog), m_paints(std::make_unique<PaintCounter>()) {
  if (!m_dialog.CreateDialogWindow()) {
    ADD_FAILURE() << "the dialog's window could not be made";
    return;
  }
  // The filters go in before show(), so the very first paints are counted too.
  for (const auto& child : windowOf(m_dialog)->handle()->children) {
    child->widget->installEventFilter(m_paints.get());
  }
  if (m_dialog.m_bEnded) return;
  DialogWindow* window = windowOf(m_dialog);
  window->show();
  // Exposed as a running modal loop would have it, so that a control can paint at once.
  if (!QTest::qWaitForWindowExposed(window)) ADD_FAILURE() << "the dialog's window was not shown";
}

// The driver destroys the window its constructor created.
ControlDriver::~ControlDriver() { m_dialog.DestroyDialogWindow(); }

bool ControlDriver::created() const { return windowOf(m_dialog) != nullptr; }

bool ControlDriver::ended() const { return m_dialog.m_bEnded; }

int ControlDriver::result() const { return m_dialog.m_nModalResult; }

// QTest sends the press and release straight to the control's centre, without passing through the
// window system, so nothing covering the control stops it.
void ControlDriver::click(int id) {
  if (QWidget* widget = widgetOf(m_dialog, id)) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  }
}

// The list is scrolled first so that the line has a visible rectangle. The click goes to the
// viewport, where a list view takes its mouse input.
void ControlDriver::clickLine(int id, int index) {
  QListView* list = listOf(m_dialog, id);
  if (list == nullptr) return;
  const QModelIndex item = list->model()->index(index, 0);
  if (!item.isValid()) {
    ADD_FAILURE() << "list box " << id << " has no line " << index;
    return;
  }
  list->scrollTo(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(item).center());
}

// TabFocusReason makes the widget react as if it had been reached with Tab.
void ControlDriver::focus(int id) {
  if (QWidget* widget = widgetOf(m_dialog, id)) widget->setFocus(Qt::TabFocusReason);
}

// 0 when there is no window, nothing has focus, or the focus is on a widget that is none of the
// dialog's controls.
int ControlDriver::focusedId() const {
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return 0;
  QWidget* focused = window->focusWidget();
  for (const auto& child : window->handle()->children) {
    if (focused != nullptr && child->widget == focused) return child->id;
  }
  return 0;
}

void ControlDriver::press(Key key) {
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return;
  // A key goes to the focused control, or to the window itself when nothing has focus.
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QTest::keyClick(target, static_cast<Qt::Key>(keyCode(key)));
}

// The control is focused first, so the characters land where a user's typing would.
void ControlDriver::type(int id, const std::string& utf8) {
  QWidget* widget = widgetOf(m_dialog, id);
  if (widget == nullptr) return;
  widget->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(widget, QString::fromUtf8(utf8.c_str()));
}

// Clears the text as a user would, with select-all and then Delete, so the control gets key input
// rather than a text set from outside.
void ControlDriver::clearText(int id) {
  QWidget* widget = widgetOf(m_dialog, id);
  if (widget == nullptr) return;
  widget->setFocus(Qt::TabFocusReason);
  QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(widget, Qt::Key_Delete);
}

void ControlDriver::replaceText(int id, const std::string& utf8) {
  clearText(id);
  // For an empty text the control is only cleared.
  if (!utf8.empty()) type(id, utf8);
}

void ControlDriver::requestClose() {
  // close() sends the window a close event, so the dialog's own close handling decides what
  // happens.
  if (DialogWindow* window = windowOf(m_dialog)) window->close();
}

// Unlike click, the press and release enter through QWindowSystemInterface at the dialog's window,
// so Qt routes them by position as it would a real mouse click.
void ControlDriver::clickThroughWindowSystem(int id) {
  DialogWindow* window = windowOf(m_dialog);
  QWidget* widget = widgetOf(m_dialog, id);
  if (window == nullptr || widget == nullptr || window->windowHandle() == nullptr) return;
  const QPointF local = widget->mapTo(window, widget->rect().center());
  const QPointF global = window->mapToGlobal(local);
  // The release names no button held, but names the left button as the one that changed.
  QWindowSystemInterface::handleMouseEvent(window->windowHandle(), local, global, Qt::LeftButton,
                                           Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent(window->windowHandle(), local, global, Qt::NoButton,
                                           Qt::LeftButton, QEvent::MouseButtonRelease);
}

// The key goes to the window, not to a widget, so Qt hands it to whichever widget has focus.
void ControlDriver::pressThroughWindowSystem(Key key) {
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr || window->windowHandle() == nullptr) return;
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QWindowSystemInterface::handleKeyEvent(window->windowHandle(), type, keyCode(key),
                                           Qt::NoModifier);
  }
}

void ControlDriver::requestCloseThroughWindowSystem() {
  DialogWindow* window = windowOf(m_dialog);
  if (window != nullptr && window->windowHandle() != nullptr) {
    // handleCloseEvent stands in for the window system's request to close.
    QWindowSystemInterface::handleCloseEvent(window->windowHandle());
  }
}

void ControlDriver::requestPaint(int id) {
  // update() only schedules a paint; the counter sees it once events are processed.
  if (QWidget* widget = widgetOf(m_dialog, id)) widget->update();
}

void ControlDriver::resizeClient(int width, int height) {
  if (DialogWindow* window = windowOf(m_dialog)) window->resize(width, height);
}

void ControlDriver::minimise() {
  if (DialogWindow* window = windowOf(m_dialog)) window->showMinimized();
}

// The text the platform layer keeps for the control; shownText gives what the widget itself
// displays.
std::string ControlDriver::text(int id) const {
  HWND__* control = AfxControlOf(&m_dialog, id);
  if (control == nullptr) ADD_FAILURE() << "the dialog has no control " << id;
  return control != nullptr ? control->text : std::string();
}

std::string ControlDriver::shownText(int id) const {
  QWidget* widget = widgetOf(m_dialog, id);
  QString shown;
  // Only line edits, push buttons and labels give a text here; any other widget gives the empty
  // text.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) shown = button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
  return shown.toUtf8().toStdString();
}

bool ControlDriver::wholeTextSelected(int id) const {
  auto* edit = qobject_cast<QLineEdit*>(widgetOf(m_dialog, id));
  // False for an empty edit, even when its empty selection equals its empty text.
  return edit != nullptr && !edit->text().isEmpty() && edit->selectedText() == edit->text();
}

std::vector<std::string> ControlDriver::lines(int id) const {
  std::vector<std::string> result;
  if (QListView* list = listOf(m_dialog, id)) {
    // Each line's bytes are copied with the length stored in the list, not read up to a zero byte.
    const ListLines& lines = AfxListModelOf(list)->lines();
    for (size_t i = 0; i < lines.size(); ++i) result.emplace_back(lines.line(i), lines.length(i));
  }
  return result;
}

// The model's display role for each row, the view's side to compare with lines().
std::vector<std::string> ControlDriver::shownLines(int id) const {
  std::vector<std::string> result;
  if (QListView* list = listOf(m_dialog, id)) {
    const QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      result.push_back(utf8(model->index(i, 0).data(Qt::DisplayRole).toString()));
    }
  }
  return result;
}

// Row numbers in ascending order.
std::vector<int> ControlDriver::selectedLines(int id) const {
  std::vector<int> result;
  if (QListView* list = listOf(m_dialog, id)) {
    const QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      if (list->selectionModel()->isSelected(model->index(i, 0))) result.push_back(i);
    }
  }
  return result;
}

// Only paints since the constructor installed the filter are counted.
int ControlDriver::paints(int id) const {
  QWidget* widget = widgetOf(m_dialog, id);
  return widget != nullptr ? m_paints->count(widget) : 0;
}

std::vector<ControlInfo> ControlDriver::controls() const {
  std::vector<ControlInfo> result;
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return result;
  for (const auto& child : window->handle()->children) {
    QWidget* widget = child->widget;
    // Value-initialised, so any flag that does not apply to this kind of control stays false.
    ControlInfo info{};
    info.id = child->id;
    info.controlClass = child->controlClass;
    info.text = child->text;
    const QRect r = widget->geometry();
    info.rect = PixelRect{r.x(), r.y(), r.width(), r.height()};
    // isVisibleTo the window, so a control counts as visible even while the dialog itself is
    // hidden or minimised.
    info.visible = widget->isVisibleTo(window);
    info.tabStop = (widget->focusPolicy() & Qt::TabFocus) != 0;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      info.readOnly = edit->isReadOnly();
      info.border = edit->hasFrame();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      info.multiLine = dynamic_cast<MultiLineButton*>(button) != nullptr;
      // An autoDefault button counts too.
      info.defaultButton = button->isDefault() || button->autoDefault();
    }
    if (auto* list = qobject_cast<QListView*>(widget)) {
      info.border = list->frameShape() != QFrame::NoFrame;
      // Taken from the control's style bits, not from the view.
      info.sorted = (child->style & LBS_SORT) != 0;
      info.multipleSelection = list->selectionMode() == QAbstractItemView::MultiSelection;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      info.centred = (label->alignment() & Qt::AlignHCenter) != 0;
    }
    result.push_back(info);
  }
  return result;
}

// Moves the focus around and puts it back afterwards; the order is the one Qt's focus chain gives.
std::vector<int> ControlDriver::tabOrder() const {
  std::vector<int> order;
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return order;
  QWidget* had = window->focusWidget();
  const auto& children = window->handle()->children;
  for (const auto& child : children) {
    // The walk starts at the first control, in template order, that accepts Tab focus.
    if ((child->widget->focusPolicy() & Qt::TabFocus) != 0) {
      child->widget->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  // Tab from the first control until the focus comes back to it.
  const int first = focusedId();
  // At most children.size()+1 entries, so a chain that never comes back to the first control still
  // ends. With three controls that is four entries. When first is 0, no control took the focus and
  // the order stays empty.
  for (size_t step = 0; step <= children.size() && first != 0; ++step) {
    order.push_back(focusedId());
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    if (focusedId() == first) break;
  }
  // If nothing had focus before, the last control tabbed to keeps the focus.
  if (had != nullptr) had->setFocus(Qt::OtherFocusReason);
  return order;
}

WindowInfo ControlDriver::window() const {
  WindowInfo info{};
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return info;
  const Qt::WindowFlags flags = window->windowFlags();
  info.caption = utf8(titleOnTheDesktop(window));
  info.closeButton = flags.testFlag(Qt::WindowCloseButtonHint);
  info.minimiseButton = flags.testFlag(Qt::WindowMinimizeButtonHint);
  info.maximiseButton = flags.testFlag(Qt::WindowMaximizeButtonHint);
  // The window counts as resizable unless its minimum and maximum sizes are equal.
  info.resizable = window->minimumSize() != window->maximumSize();
  // A top-level window with no parent is counted as having its own taskbar entry.
  info.ownTaskbarEntry = window->windowType() == Qt::Window && window->parentWidget() == nullptr;
  info.clientWidth = window->width();
  info.clientHeight = window->height();
  for (const QSize& size : window->windowIcon().availableSizes()) {
    // Only the width of each available size is kept.
    info.iconSizes.push_back(size.width());
  }
  return info;
}

DialogBaseUnits ControlDriver::baseUnits() const {
  DialogWindow* window = windowOf(m_dialog);
  return window != nullptr ? window->handle()->baseUnits : DialogBaseUnits{0, 0};
}

Image ControlDriver::paint() const {
  DialogWindow* window = windowOf(m_dialog);
  if (window == nullptr) return Image();
  // The image is filled transparent before the window renders its background and controls into it,
  // so it shows what the window draws, not what is on screen.
  QImage image(window->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return imageOf(image);
}

// A null icon gives an empty Image.
Image ControlDriver::iconImage(HICON icon, int size) {
  return icon != nullptr ? imageOf(icon->imageOfSize(size)) : Image();
}

void processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The hook is in force for this object's lifetime, and the destructor puts back the one it
// replaced, so nested objects unwind in reverse order.
AtEventServing::AtEventServing(std::function<void()> action)
    : m_previous(AfxSetServeEventsHook(std::move(action))) {}

AtEventServing::~AtEventServing() { AfxSetServeEventsHook(std::move(m_previous)); }

// ---------------------------------------------------------------------------------------------

struct ModalTaskState {
  // Given the modal window and where to note what it shows; true once it is done.
  std::function<bool(QWidget*, ShownPrompt&)> act;
  // Cleared by stopModalTask; a queued call still holding the shared state then does nothing.
  bool alive = true;
  bool done = false;
  // The number of times no visible modal window was found yet.
  int attempts = 0;
  // A single-shot timer that ends the modal window if it stays open past the bound.
  QTimer bound;
  ShownPrompt shown;
};

namespace {

void runWhenModal(const std::shared_ptr<ModalTaskState>& state);

// Queued on the application object, so the call runs on a later pass of whichever event loop is
// running, the modal window's own loop once it has started.
void post(const std::shared_ptr<ModalTaskState>& state) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [state] { runWhenModal(state); }, Qt::QueuedConnection);
}

void runWhenModal(const std::shared_ptr<ModalTaskState>& state) {
  // Nothing is done after stopModalTask, or once the action has finished.
  if (!state->alive || state->done) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) {
    // Run before the window's loop showed it: try again from the loop.
    if (++state->attempts < 1000) post(state);
    return;
  }
  // Runs the action once; every action in this file returns true, so the task is then done.
  state->done = state->act(modal, state->shown);
}

std::shared_ptr<ModalTaskState> startModalTask(std::function<bool(QWidget*, ShownPrompt&)> act,
                                               int bound) {
  auto state = std::make_shared<ModalTaskState>();
  state->act = std::move(act);
  state->bound.setSingleShot(true);
  // On timeout, whatever modal window is active then is failed and ended: a dialog of this layer
  // through EndDialog(-2), a Qt dialog by rejecting it. With no modal window, nothing happens.
  QObject::connect(&state->bound, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    ADD_FAILURE() << "the modal window did not end within its bound";
    if (auto* window = dynamic_cast<DialogWindow*>(modal)) {
      window->owner()->EndDialog(-2);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  });
  state->bound.start(bound);
  post(state);
  return state;
}

// Called from the owners' destructors; the shared state itself lives on in any queued call until
// that call returns.
void stopModalTask(ModalTaskState& state) {
  state.alive = false;
  state.bound.stop();
}

const char* iconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Warning:
      return "warning";
    case QMessageBox::Question:
      return "question";
    case QMessageBox::Information:
      return "information";
    case QMessageBox::Critical:
      return "critical";
    default:
      // Any other icon, including none, gives the empty name.
      return "";
  }
}

bool answerPrompt(QWidget* modal, const std::string& answer, ShownPrompt& shown) {
  shown.title = utf8(titleOnTheDesktop(modal));
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    shown.text = utf8(box->text());
    shown.icon = iconName(box->icon());
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      // Ampersands are removed, so a mnemonic marker as in "&Yes" does not stop a match with
      // "Yes".
      const std::string text = utf8(button->text().remove(QLatin1Char('&')));
      shown.buttons.push_back(text);
      if (text == answer) chosen = button;
    }
    if (chosen == nullptr) {
      ADD_FAILURE() << "the message box has no button " << answer;
      // The box is rejected so that a wrong answer ends it at once instead of leaving it open
      // until the bound.
      box->reject();
    } else {
      chosen->click();
    }
    return true;
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    for (const QString& filter : dialog->nameFilters()) shown.nameFilters.push_back(utf8(filter));
    shown.foldersOnly = dialog->fileMode() == QFileDialog::Directory;
    shown.existingFilesOnly = dialog->fileMode() == QFileDialog::ExistingFile;
    shown.save = dialog->acceptMode() == QFileDialog::AcceptSave;
    // An empty answer cancels the picker; any other answer is the path to select.
    if (answer.empty()) {
      dialog->reject();
    } else {
      dialog->selectFile(QString::fromUtf8(answer.c_str()));
      static_cast<QDialog*>(dialog)->accept();  // as its Open button does
    }
    return true;
  }
  // Any other modal window is only reported; it stays open until the bound ends it.
  ADD_FAILURE() << "an unexpected modal window: " << shown.title;
  return true;
}

// Delivered at once, as the window system's events are, to the prompt's own window.
void deliver(QWidget* modal, PromptInput input) {
  using System = QWindowSystemInterface;
  // Each event uses SynchronousDelivery and is handled before the call returns, so the caller can
  // check isVisible right after each input.
  QWindow* window = modal->windowHandle();
  if (window == nullptr) {
    ADD_FAILURE() << "the prompt has no window";
    return;
  }
  if (input == PromptInput::CloseRequest) {
    System::handleCloseEvent<System::SynchronousDelivery>(window);
    return;
  }
  // Any input not matched in the switch is sent as Escape.
  int key = Qt::Key_Escape;
  QString text;
  switch (input) {
    case PromptInput::Return:
      key = Qt::Key_Return;
      text = QStringLiteral("\r");
      break;
    case PromptInput::Y:
      key = Qt::Key_Y;
      text = QStringLiteral("y");
      break;
    case PromptInput::N:
      key = Qt::Key_N;
      text = QStringLiteral("n");
      break;
    default:
      // Escape carries the ESC character as its text, as a real key press does.
      text = QString(QChar(0x1b));
      break;
  }
  // Each input is a press followed by a release, both carrying the key's text.
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    System::handleKeyEvent<System::SynchronousDelivery>(window, type, key, Qt::NoModifier, text);
  }
}

}  // namespace

ModalClick::ModalClick(int id, int boundMilliseconds)
    : m_state(startModalTask(
          [id](QWidget* modal, ShownPrompt&) {
            auto* window = dynamic_cast<DialogWindow*>(modal);
            // The modal window must be a dialog of this layer; the control is found through its
            // owning CDialog.
            HWND__* control = window != nullptr ? AfxControlOf(window->owner(), id) : nullptr;
            if (control == nullptr || control->widget == nullptr) {
              ADD_FAILURE() << "the modal window is no dialog with a control " << id;
              // Still true: the task is over even though it failed, so it is not tried again.
              return true;
            }
            QTest::mouseClick(control->widget, Qt::LeftButton, Qt::NoModifier,
                              control->widget->rect().center());
            return true;
          },
          boundMilliseconds)) {}

ModalClick::~ModalClick() { stopModalTask(*m_state); }

// Also true when the modal window turned out not to have the control.
bool ModalClick::clicked() const { return m_state->done; }

ModalAnswer::ModalAnswer(const std::string& answer, int boundMilliseconds)
    : m_state(startModalTask(
          [answer](QWidget* modal, ShownPrompt& shown) {
            return answerPrompt(modal, answer, shown);
          },
          boundMilliseconds)) {}

ModalAnswer::~ModalAnswer() { stopModalTask(*m_state); }

bool ModalAnswer::answered() const { return m_state->done; }

const ShownPrompt& ModalAnswer::shown() const { return m_state->shown; }

ModalInput::ModalInput(std::vector<PromptInput> inputs, int boundMilliseconds)
    : m_openAfter(std::make_shared<std::vector<bool>>()) {
  m_state = startModalTask(
      [inputs, openAfter = m_openAfter](QWidget* modal, ShownPrompt&) {
        // Stops early once an input closes the prompt, and no entry follows the last input. Three
        // inputs that keep the prompt open give two trues; a close by the first gives one false.
        for (size_t i = 0; i < inputs.size() && modal->isVisible(); ++i) {
          deliver(modal, inputs[i]);
          if (i + 1 < inputs.size()) openAfter->push_back(modal->isVisible());
        }
        return true;
      },
      boundMilliseconds);
}

ModalInput::~ModalInput() { stopModalTask(*m_state); }

bool ModalInput::delivered() const { return m_state->done; }

const std::vector<bool>& ModalInput::openAfter() const { return *m_openAfter; }

}  // namespace platformtesting
