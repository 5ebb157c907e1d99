// Windows over Qt widgets: the dialog from its template, its controls, keys and commands.
#include "QtWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "../PlatformInternal.h"
#include "QtListBoxModel.h"

// Goes through the pointer-and-length overload, so the whole string is decoded, including any
// embedded zero bytes.
QString AfxDisplayText(const std::string& bytes) {
  return AfxDisplayText(bytes.data(), bytes.size());
}

// Qt decodes the bytes as UTF-8 and shows invalid sequences as replacement characters, so the
// stored bytes and the shown text can differ.
QString AfxDisplayText(const char* bytes, size_t length) {
  return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

// The reverse of AfxDisplayText: what a user typed becomes UTF-8 bytes, which are stored as the
// control's window text.
std::string AfxBytesOfTyped(const QString& text) { return text.toUtf8().toStdString(); }

// Null when the object is not attached, or when the widget was already deleted, since the QPointer
// then reads as null.
QWidget* AfxWidgetOf(const CWnd* wnd) {
  return wnd != nullptr && wnd->m_hWnd != nullptr ? wnd->m_hWnd->widget.data() : nullptr;
}

// A linear search of the controls in template order, so with duplicate ids the first one wins;
// null for an unattached dialog or an unknown id.
HWND__* AfxControlOf(const CWnd* dialog, int id) {
  if (dialog == nullptr || dialog->m_hWnd == nullptr) return nullptr;
  for (const auto& child : dialog->m_hWnd->children) {
    if (child->id == id) return child.get();
  }
  return nullptr;
}

// Keeps each handle's attached list in step with m_hWnd: the object leaves its old handle's list
// first, so DestroyDialogWindow never clears the pointer of an object that has moved on.
// Re-attaching to the same handle adds no duplicate.
void AfxAttach(CWnd& wnd, HWND__* hWnd) {
  if (wnd.m_hWnd != nullptr) {
    auto& list = wnd.m_hWnd->attached;
    list.erase(std::remove(list.begin(), list.end(), &wnd), list.end());
  }
  wnd.m_hWnd = hWnd;
  if (hWnd != nullptr) hWnd->attached.push_back(&wnd);
}

// ---------------------------------------------------------------------------------------------
// CWnd

CWnd::~CWnd() {
  // Leaves the attached list, so that a later DestroyDialogWindow does not write through a pointer
  // to this destroyed object.
  if (m_hWnd != nullptr) {
    auto& list = m_hWnd->attached;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// The wrapper is owned by the control's handle and lives until the dialog window is destroyed;
// null for an id the template lacks.
CWnd* CWnd::GetDlgItem(int nID) const {
  HWND__* control = AfxControlOf(this, nID);
  return control != nullptr ? control->wrapper.get() : nullptr;
}

// 0 when the object names no window.
int CWnd::GetDlgCtrlID() const { return m_hWnd != nullptr ? m_hWnd->id : 0; }

// A null string counts as empty. The bytes are stored in the handle; the widget only shows them
// decoded.
void CWnd::SetWindowText(LPCSTR lpszString) {
  if (m_hWnd == nullptr || m_hWnd->widget == nullptr) return;
  const std::string bytes = lpszString != nullptr ? lpszString : "";
  // An unchanged text leaves a control alone, so an edit keeps its cursor and selection; a
  // dialog's title is always set.
  if (bytes == m_hWnd->text && !m_hWnd->isDialog) return;
  m_hWnd->text = bytes;
  QWidget* widget = m_hWnd->widget;
  const QString shown = AfxDisplayText(bytes);
  if (m_hWnd->isDialog) {
    widget->setWindowTitle(shown);
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(shown);
    // Puts the cursor at the start, so a text longer than the field shows its beginning.
    edit->setCursorPosition(0);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // Any other class, such as a list box, only stores the text.
    label->setText(shown);
  }
}

// Reads the stored bytes, not the widget; an edit keeps them current through its textEdited
// connection in makeControl, so typed text is seen here.
void CWnd::GetWindowText(CString& rString) const {
  if (m_hWnd == nullptr) {
    rString.Empty();
    return;
  }
  // The length is passed, so embedded zero bytes survive.
  rString = CString(m_hWnd->text.data(), static_cast<int>(m_hWnd->text.size()));
}

// Returns the wrapper of the control that had the focus, but only when that control belongs to a
// DialogWindow; otherwise null, even if some widget had the focus.
CWnd* CWnd::SetFocus() {
  QWidget* widget = AfxWidgetOf(this);
  if (widget == nullptr) return nullptr;
  CWnd* previous = nullptr;
  if (QWidget* top = widget->window()) {
    QWidget* had = top->focusWidget();
    auto* dialog = dynamic_cast<DialogWindow*>(top);
    if (had != nullptr && dialog != nullptr) {
      for (const auto& child : dialog->handle()->children) {
        if (child->widget == had) previous = child->wrapper.get();
      }
    }
  }
  widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

// An unattached object is never iconic.
BOOL CWnd::IsIconic() const {
  QWidget* widget = AfxWidgetOf(this);
  return widget != nullptr && widget->isMinimized();
}

void CWnd::UpdateWindow() {
  QWidget* widget = AfxWidgetOf(this);
  // repaint() paints at once and reads no events, unlike processEvents.
  if (widget != nullptr && widget->isVisible()) widget->repaint();
}

// Client coordinates: left and top are 0. An unattached object gives an empty rectangle.
void CWnd::GetClientRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  QWidget* widget = AfxWidgetOf(this);
  *lpRect =
      RECT{0, 0, widget != nullptr ? widget->width() : 0, widget != nullptr ? widget->height() : 0};
}

// Returns whatever icon was in the chosen slot before this call, which may be null.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  if (m_hWnd == nullptr || m_hWnd->widget == nullptr) return nullptr;
  HICON& slot = bBigIcon ? m_hWnd->bigIcon : m_hWnd->smallIcon;
  HICON previous = slot;
  slot = hIcon;
  // Qt keeps one icon per window, with every size in it: the big one wins when both are set.
  HICON shown = m_hWnd->bigIcon != nullptr ? m_hWnd->bigIcon : m_hWnd->smallIcon;
  // When both slots are cleared, null is passed on to AfxWindowIcon.
  m_hWnd->widget->setWindowIcon(AfxWindowIcon(shown));
  return previous;
}

// Only these messages are handled; any other returns 0 and reaches no handler.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_PAINT: {
      // A message-map entry takes precedence over the virtual OnPaint.
      const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_PAINT, 0, 0);
      if (entry != nullptr && entry->pfn != nullptr) {
        (this->*(entry->pfn))();
      } else {
        OnPaint();
      }
      return 0;
    }
    case WM_QUERYDRAGICON: {
      const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_QUERYDRAGICON, 0, 0);
      // Without a handler the result is 0, meaning no drag icon.
      if (entry == nullptr || entry->pfnCursor == nullptr) return 0;
      return reinterpret_cast<LRESULT>((this->*(entry->pfnCursor))());
    }
    case WM_ICONERASEBKGND: {
      // The background under the icon of a minimised window: the window's own colour.
      HDC hdc = reinterpret_cast<HDC>(wParam);
      // Paints only when the device context carries both a painter and a widget; 1 is returned
      // either way, reporting the background as erased.
      if (hdc != nullptr && hdc->painter != nullptr && hdc->widget != nullptr) {
        hdc->painter->fillRect(hdc->widget->rect(), hdc->widget->palette().window());
      }
      return 1;
    }
    default:
      return 0;
  }
}

// The window's own painting: Qt has drawn its background already.
void CWnd::OnPaint() { CPaintDC dc(this); }

// Does nothing for anything that is not a line edit, or when the object is unattached.
void AfxSelectAllText(CWnd* pEdit) {
  if (auto* edit = qobject_cast<QLineEdit*>(AfxWidgetOf(pEdit))) edit->selectAll();
}

// ---------------------------------------------------------------------------------------------
// DialogWindow

DialogWindow::DialogWindow(CDialog* owner, HWND__* handle, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_owner(owner), m_handle(handle) {}

// Every command, whether a button click, Enter, Escape, F1 or a close, arrives as BN_CLICKED from
// that id, through the owner's SendMessage and on to OnCommand.
void DialogWindow::dispatchCommand(UINT id) {
  m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// QDialog's own rejects also become IDCANCEL, so only the dialog's handler decides whether the
// window ends.
void DialogWindow::reject() { dispatchCommand(IDCANCEL); }

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries KeypadModifier, so it counts as plain as well; Return with Shift, for
  // example, falls through.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // No default button: Enter clicks the focused push button, elsewhere it is IDOK.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      dispatchCommand(IDOK);
    }
    event->accept();
    return;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    dispatchCommand(IDCANCEL);
    event->accept();
    return;
  }
  if (plain && event->key() == Qt::Key_F1) {
    dispatchCommand(ID_HELP);
    event->accept();
    return;
  }
  // QWidget's handler rather than QDialog's, so QDialog's own Return and Escape handling never
  // runs.
  QWidget::keyPressEvent(event);
}

// m_ending is set by EndDialog and DestroyDialogWindow; any other close is turned into IDCANCEL.
void DialogWindow::closeEvent(QCloseEvent* event) {
  if (m_ending) {
    event->accept();
    return;
  }
  // A close request is the cancel command; only its handler ends the dialog.
  event->ignore();
  dispatchCommand(IDCANCEL);
}

void DialogWindow::paintEvent(QPaintEvent*) {
  // The flag is true only while the owner handles WM_PAINT.
  m_handle->painting = true;
  m_owner->SendMessage(WM_PAINT);
  m_handle->painting = false;
}

// The style draws the button with no text, then the text is drawn wrapped and centred in the
// contents area, in the disabled colour group when the button is disabled.
void MultiLineButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

// ---------------------------------------------------------------------------------------------
// CDialog

namespace {

// An unknown typeface falls back to a sans-serif family. Points become pixels at the primary
// screen's rounded logical DPI (96 without a screen), at least 1 pixel; weight 0 keeps the
// default, and others are clamped, e.g. 1000 gives 900.
QFont dialogFont(const DialogResource& resource) {
  QFont font(QString::fromLatin1(resource.typeface != nullptr ? resource.typeface : ""));
  font.setStyleHint(QFont::SansSerif);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
  font.setPixelSize(std::max(1, AfxPointsToPixels(resource.pointSize, dpi)));
  if (resource.weight != 0) {
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(resource.weight, 100, 900)));
  }
  font.setItalic(resource.italic != 0);
  return font;
}

// All bits of WS_CAPTION must be set. The system-menu, minimise and maximise buttons are added
// only under a caption; without one the window is frameless.
Qt::WindowFlags windowFlags(const DialogResource& resource, bool hasParent) {
  // Its own taskbar entry: a window of its own kind rather than a dialog of its owner.
  Qt::WindowFlags flags =
      (resource.exStyle & WS_EX_APPWINDOW) != 0 || !hasParent ? Qt::Window : Qt::Dialog;
  if ((resource.style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((resource.style & WS_SYSMENU) != 0) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if ((resource.style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
      if ((resource.style & WS_MAXIMIZEBOX) != 0) flags |= Qt::WindowMaximizeButtonHint;
    }
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  return flags;
}

// Every widget has the dialog window as its parent, so Qt deletes it along with the window. A tab
// stop gives StrongFocus; otherwise ClickFocus, reachable by a click but not by Tab.
QWidget* makeControl(const DialogItemResource& item, HWND__* handle, DialogWindow* window) {
  const QString text = AfxDisplayText(item.text != nullptr ? item.text : "");
  const bool tabStop = (item.style & WS_TABSTOP) != 0;
  switch (item.controlClass) {
    case ControlClass::Button: {
      QPushButton* button = (item.style & BS_MULTILINE) != 0 ? new MultiLineButton(text, window)
                                                             : new QPushButton(text, window);
      // With no default button, Qt never takes Enter for itself; keyPressEvent decides where it
      // goes.
      button->setAutoDefault(false);
      button->setDefault(false);
      button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      const UINT id = static_cast<UINT>(item.id);
      QObject::connect(button, &QPushButton::clicked, window,
                       [window, id] { window->dispatchCommand(id); });
      return button;
    }
    case ControlClass::Edit: {
      auto* edit = new QLineEdit(text, window);
      edit->setReadOnly((item.style & ES_READONLY) != 0);
      edit->setFrame((item.style & WS_BORDER) != 0);
      edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      // A read-only field gets the window colour as its background.
      if (edit->isReadOnly()) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
      }
      // textEdited fires only for user edits, not for setText, so SetWindowText stores its bytes
      // itself. The edit is the context object, so the connection ends when the edit goes away.
      QObject::connect(edit, &QLineEdit::textEdited, edit,
                       [handle](const QString& typed) { handle->text = AfxBytesOfTyped(typed); });
      return edit;
    }
    case ControlClass::ListBox: {
      auto* list = new QListView(window);
      // The model is parented to the view and deleted with it.
      list->setModel(new ListBoxModel(list));
      list->setSelectionMode((item.style & LBS_MULTIPLESEL) != 0
                                 ? QAbstractItemView::MultiSelection
                                 : QAbstractItemView::SingleSelection);
      list->setFrameShape((item.style & WS_BORDER) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
      list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
      list->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
      list->setUniformItemSizes(true);
      list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      return list;
    }
    case ControlClass::Static: {
      auto* label = new QLabel(text, window);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(((item.style & SS_CENTER) != 0 ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignTop);
      label->setFocusPolicy(Qt::NoFocus);
      return label;
    }
  }
  return nullptr;
}

}  // namespace

// The help id starts out as the template id.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {}

// Destroys the window if it still exists, so a dialog destroyed while open leaves no widget
// behind.
CDialog::~CDialog() { DestroyDialogWindow(); }

// Fails when a window already exists, when the application is not a QApplication, or when the
// template id is unknown. Otherwise it resets the ended flag and sets the result to -1.
BOOL CDialog::CreateDialogWindow() {
  if (m_hWnd != nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return FALSE;
  }
  const DialogResource* resource = AfxFindDialogResource(m_nIDTemplate);
  if (resource == nullptr) return FALSE;
  m_bEnded = false;
  m_nModalResult = -1;

  // Held by unique_ptr until AfxAttach takes it; DestroyDialogWindow deletes it.
  auto handle = std::make_unique<HWND__>();
  handle->isDialog = true;
  handle->style = resource->style;
  handle->text = resource->caption != nullptr ? resource->caption : "";
  QWidget* parent = AfxWidgetOf(m_pParentWnd);
  auto* window = new DialogWindow(this, handle.get(), parent, windowFlags(*resource, parent));
  handle->widget = window;
  window->setWindowTitle(AfxDisplayText(handle->text));
  if ((resource->style & DS_SETFONT) != 0) window->setFont(dialogFont(*resource));
  const QFontMetrics metrics(window->font());
  // Dialog base units come from the width of kBaseUnitLetters and the font's height, and every
  // later conversion from dialog units to pixels uses them.
  handle->baseUnits = AfxBaseUnitsFromFont(
      metrics.horizontalAdvance(QString::fromLatin1(kBaseUnitLetters)), metrics.height());

  const PixelRect frame = AfxDialogUnitsToPixels(resource->x, resource->y, resource->cx,
                                                 resource->cy, handle->baseUnits);
  window->resize(frame.width, frame.height);
  // Without WS_THICKFRAME the size is fixed, so the user cannot resize the window.
  if ((resource->style & WS_THICKFRAME) == 0) window->setFixedSize(frame.width, frame.height);
  window->move(frame.x, frame.y);

  for (size_t i = 0; i < resource->itemCount; ++i) {
    const DialogItemResource& item = resource->items[i];
    auto child = std::make_unique<HWND__>();
    child->id = item.id;
    child->controlClass = item.controlClass;
    child->style = item.style;
    child->text = item.text != nullptr ? item.text : "";
    QWidget* widget = makeControl(item, child.get(), window);
    child->widget = widget;
    const PixelRect r = AfxDialogUnitsToPixels(item.x, item.y, item.cx, item.cy, handle->baseUnits);
    widget->setGeometry(r.x, r.y, r.width, r.height);
    widget->setEnabled((item.style & WS_DISABLED) == 0);
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    // Each control gets its own wrapper, which GetDlgItem returns.
    child->wrapper = std::make_unique<CWnd>();
    child->wrapper->m_hWnd = child.get();
    handle->children.push_back(std::move(child));
  }

  // Attached before OnInitDialog, so GetDlgItem and UpdateData work inside it.
  AfxAttach(*this, handle.release());
  // When OnInitDialog returns FALSE, the focus it set is kept. Otherwise the first control with a
  // tab stop that is visible and enabled gets the focus: WS_TABSTOP|WS_VISIBLE|WS_DISABLED masks
  // to something other than the two bits, so that control is skipped.
  if (OnInitDialog()) {
    for (const auto& child : m_hWnd->children) {
      if ((child->style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE)) {
        child->widget->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
  return TRUE;
}

void CDialog::DestroyDialogWindow() {
  HWND__* handle = m_hWnd;
  // Safe to call twice: the second call finds no handle.
  if (handle == nullptr) return;
  QWidget* window = handle->widget;
  // Everything that names the dialog or one of its controls lets go of it.
  for (const auto& child : handle->children) {
    for (CWnd* wnd : child->attached) wnd->m_hWnd = nullptr;
    child->attached.clear();
    child->wrapper->m_hWnd = nullptr;
  }
  // This includes the dialog itself, so m_hWnd is null afterwards and CreateDialogWindow can run
  // again.
  for (CWnd* wnd : handle->attached) wnd->m_hWnd = nullptr;
  handle->attached.clear();
  // Marked as ending before deletion, so any close the window receives from here on is accepted
  // rather than dispatched as IDCANCEL.
  if (auto* dialog = dynamic_cast<DialogWindow*>(window)) dialog->setEnding();
  delete window;
  // The controls' handles and wrappers go with it, through children.
  delete handle;
}

INT_PTR CDialog::DoModal() {
  // -1 when the window cannot be made.
  if (!CreateDialogWindow()) return -1;
  auto* window = static_cast<DialogWindow*>(m_hWnd->widget.data());
  // An EndDialog called inside OnInitDialog skips the loop entirely.
  if (!m_bEnded) window->exec();
  // The result comes from EndDialog, not from exec's return value; it stays -1 if the loop ended
  // some other way.
  const int result = m_nModalResult;
  DestroyDialogWindow();
  return result;
}

BOOL CDialog::OnInitDialog() {
  // Pushes member data into the controls; returning TRUE asks CreateDialogWindow to set the first
  // focus.
  UpdateData(FALSE);
  return TRUE;
}

// The result and the ended flag are recorded even before the window runs its loop; done then makes
// exec return, and setEnding lets the resulting close through.
void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bEnded = true;
  if (auto* window = dynamic_cast<DialogWindow*>(AfxWidgetOf(this))) {
    window->setEnding();
    window->done(nResult);
  }
}
