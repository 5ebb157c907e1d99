// The program's entry over a QApplication.
#include <QApplication>

#include "../AfxWin.h"
#include "../Resources.h"

int AfxWinMain(int argc, char** argv) {
  QApplication application(argc, argv);
  // The dialog ends the program, not the closing of its last window.
  QApplication::setQuitOnLastWindowClosed(false);
  if (const VersionResource* version = AfxFindVersionResource()) {
    QCoreApplication::setApplicationVersion(QString::fromLatin1(version->fileVersionText));
  }
  AfxWinInit(argc > 0 ? argv[0] : nullptr);
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  // A dialog-based application does its whole work inside InitInstance; there is no frame
  // window whose message loop would run after it.
  app->InitInstance();
  return app->ExitInstance();
}
