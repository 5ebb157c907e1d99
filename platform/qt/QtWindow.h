// What the handles stand for in the Qt implementation; included by platform/qt sources only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "../AfxWin.h"
#include "../DialogUnits.h"
#include "../PlatformInternal.h"
#include "../Resources.h"

// One window: the dialog or one of its controls.
struct HWND__ {
  QPointer<QWidget> widget;
  int id = 0;
  bool isDialog = false;
  ControlClass controlClass = ControlClass::Static;
  DWORD style = 0;
  std::string text;               // the window text as bytes; Qt shows it decoded
  std::unique_ptr<CWnd> wrapper;  // what GetDlgItem gives for a control
  std::vector<CWnd*> attached;    // objects whose m_hWnd names this window
  bool painting = false;          // inside the window's paint
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  DialogBaseUnits baseUnits{0, 0};                // dialog: from its font
  std::vector<std::unique_ptr<HWND__>> children;  // dialog: its controls in template order
};

struct IconImage {
  int size;
  int bitCount;
  QImage image;  // ARGB32
};

struct HICON__ {
  std::vector<IconImage> images;  // as stored in the icon file
  // The deepest image of the size, scaled from the nearest larger one when there is none.
  QImage imageOfSize(int size) const;
};

struct HDC__ {
  QPainter* painter;
  QWidget* widget;
};

// The bytes of a text as Qt shows it, and what a user typed as bytes.
QString AfxDisplayText(const std::string& bytes);
QString AfxDisplayText(const char* bytes, size_t length);
std::string AfxBytesOfTyped(const QString& text);

QWidget* AfxWidgetOf(const CWnd* wnd);
HWND__* AfxControlOf(const CWnd* dialog, int id);
// The icon with every image of its size, for a window.
QIcon AfxWindowIcon(HICON icon);

// The top-level window of a dialog: keys, close requests and painting go to the dialog object.
class DialogWindow : public QDialog {
 public:
  DialogWindow(CDialog* owner, HWND__* handle, QWidget* parent, Qt::WindowFlags flags);
  void dispatchCommand(UINT id);
  void reject() override;
  CDialog* owner() const { return m_owner; }
  HWND__* handle() const { return m_handle; }
  // Set by EndDialog before the window goes away, so that its close is let through.
  void setEnding() { m_ending = true; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CDialog* m_owner;
  HWND__* m_handle;
  bool m_ending = false;
};

// A push button whose text wraps onto several lines (BS_MULTILINE).
class MultiLineButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
