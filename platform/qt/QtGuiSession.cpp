// The QApplication of a test program, and the prompts that refuse what no test expects.
#include <QApplication>

#include "../AfxWin.h"
#include "../testing/GuiSession.h"
#include "../testing/ScriptedPrompts.h"

namespace platformtesting {

struct GuiSession::Impl {
  Impl(int& argc, char** argv) : application(argc, argv) {}
  QApplication application;
  ScriptedPrompts refuseAll;  // installed after the application, removed before it
};

GuiSession::GuiSession(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  m_impl = std::make_unique<Impl>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  AfxWinInit(argc > 0 ? argv[0] : nullptr);
}

GuiSession::~GuiSession() = default;

}  // namespace platformtesting
