// Serving the window system inside a handler that runs for long, with every input dropped.
#include <QApplication>
#include <QEvent>
#include <utility>

#include "../AfxWin.h"
#include "../PlatformInternal.h"

namespace {

// What a user does to the program: mouse (also on the frame), wheel, keys and the shortcuts and
// input-method text made of them, touch, tablet pens, gestures, context menus, drag and drop,
// and the close request of the window manager. Paints, exposes, moves, resizes, activation,
// timers and the window manager's pings pass.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// Installed on the application, it sees each event before the window it is sent to. A dropped
// event counts as handled, so that nothing is made of it afterwards (no context menu from an
// unhandled click); a close request counts as refused.
class InputDropper : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    event->setAccepted(event->type() != QEvent::Close);
    return true;
  }
};

// Until nothing is left: one round can turn what the display sent into events that only the
// next round delivers, and an input left over would reach the window once the filter is gone.
// The bound holds should something keep posting.
const int kServeMilliseconds = 100;

std::function<void()> g_serveHook;

}  // namespace

std::function<void()> AfxSetServeEventsHook(std::function<void()> hook) {
  std::swap(g_serveHook, hook);
  return hook;
}

void AfxServeEventsDroppingInput() {
  if (g_serveHook) g_serveHook();
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application == nullptr) return;
  InputDropper dropper;
  application->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::AllEvents, kServeMilliseconds);
  application->removeEventFilter(&dropper);
}
