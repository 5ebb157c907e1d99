// The prompt service that shows real windows: Qt message boxes, file dialogs and the bell.
#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "../AfxDlgs.h"
#include "../Prompts.h"
#include "QtWindow.h"

namespace {

QWidget* ownerWidget(const PromptRequest& request) {
  QWidget* owner = AfxWidgetOf(request.owner);
  if (owner == nullptr) owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  return owner != nullptr ? owner->window() : nullptr;
}

QMessageBox::Icon iconOf(UINT icon) {
  switch (icon) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The window system gets the application's name in place of an empty title; a blank shows
// the empty caption that was asked for.
QString captionOf(const PromptRequest& request) {
  const QString caption = AfxDisplayText(request.title);
  return caption.isEmpty() ? QStringLiteral(" ") : caption;
}

// A Yes/No box is answered by Yes or No only, as where such a box has no way out but its two
// buttons. Qt makes No the escape button of a Yes/No box whatever one sets, so the box takes Esc
// and a close request (its title bar's button, the window manager) without acting on either.
// An OK box keeps both: they answer OK.
class PromptBox : public QMessageBox {
 public:
  PromptBox(const PromptRequest& request, QWidget* owner)
      : QMessageBox(iconOf(request.icon), captionOf(request), AfxDisplayText(request.text),
                    QMessageBox::NoButton, owner),
        m_buttonsOnly(request.buttons == MB_YESNO) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (m_buttonsOnly && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (m_buttonsOnly) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }

 private:
  bool m_buttonsOnly;
};

int messageBox(const PromptRequest& request) {
  PromptBox box(request, ownerWidget(request));
  box.setTextFormat(Qt::PlainText);
  if (request.buttons == MB_YESNO) {
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
  }
  box.addButton(QMessageBox::Ok);
  box.exec();
  return IDOK;
}

QString path(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool onDisk(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The one entry of the folder that Qt shows under this name, or "" when none or several do.
std::string entryShownAs(const std::string& folder, const QString& shown) {
  std::string found;
  int matches = 0;
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (QFile::decodeName(entry->d_name) == shown) {
        found = entry->d_name;
        ++matches;
      }
    }
    closedir(dir);
  }
  return matches == 1 ? found : std::string();
}

// Qt decodes file names as UTF-8 and shows each byte that is not as U+FFFD, so the name it gives
// back can differ from the file's own bytes. A dialog that hands back a file URL keeps those
// bytes percent-encoded; otherwise each part of the path that names nothing is found again
// among its folder's entries. A part that no single entry fits stays as Qt shows it.
std::string bytesOfPath(const QFileDialog& dialog) {
  const QString chosen = dialog.selectedFiles().front();
  const QList<QUrl> urls = dialog.selectedUrls();
  if (!urls.isEmpty() && urls.front().isLocalFile()) {
    const QByteArray encoded = urls.front().path(QUrl::FullyEncoded).toLatin1();
    const std::string exact = QByteArray::fromPercentEncoding(encoded).toStdString();
    if (onDisk(exact)) return exact;
  }
  const std::string shown = QFile::encodeName(chosen).toStdString();
  if (onDisk(shown)) return shown;
  std::string resolved = chosen.startsWith(QLatin1Char('/')) ? "/" : "";
  for (const QString& part : chosen.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    std::string next = joined(resolved, QFile::encodeName(part).toStdString());
    if (!onDisk(next)) {
      const std::string entry = entryShownAs(resolved, part);
      if (!entry.empty()) next = joined(resolved, entry);
    }
    resolved = next;
  }
  return resolved;
}

// In folder mode Qt tests the chosen folder under the name it shows before it closes, so a
// folder whose name is not UTF-8 looks missing there: Qt then stays open with a message, or
// goes into the folder above. The folder's own bytes are looked for first.
class PathDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  const std::string& exactPath() const { return m_exactPath; }

  void accept() override {
    if (fileMode() == QFileDialog::Directory && !selectedFiles().isEmpty()) {
      const std::string exact = bytesOfPath(*this);
      struct stat status;
      if (stat(exact.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        m_exactPath = exact;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  std::string m_exactPath;
};

// "Sequence FSEQ (*.fseq)" with "*.fseq" stays as it is; other descriptions get the patterns
// appended, which is where Qt reads them from.
QStringList nameFilters(const PromptRequest& request) {
  QStringList filters;
  for (const auto& filter : request.filters) {
    QString description = AfxDisplayText(filter.first);
    QString patterns = AfxDisplayText(filter.second);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString tail = QStringLiteral("(") + patterns + QStringLiteral(")");
    filters << (description.endsWith(tail) ? description : description + QLatin1Char(' ') + tail);
  }
  return filters;
}

PromptAnswer fileDialog(const PromptRequest& request) {
  PathDialog dialog(ownerWidget(request));
  if (request.kind == PromptKind::FolderPicker) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else if (request.kind == PromptKind::FileSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
  }
  const QStringList filters = nameFilters(request);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.initialPath.empty()) {
    if (request.kind == PromptKind::FolderPicker) {
      dialog.setDirectory(path(request.initialPath));
    } else {
      dialog.selectFile(path(request.initialPath));
    }
  }
  // Qt's dialogs never change the process's working folder (OFN_NOCHANGEDIR always holds).
  PromptAnswer answer;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.result = IDOK;
  answer.path = dialog.exactPath().empty() ? bytesOfPath(dialog) : dialog.exactPath();
  return answer;
}

class QtPromptService : public PromptService {
 public:
  PromptAnswer Ask(const PromptRequest& request) override {
    PromptAnswer answer;
    switch (request.kind) {
      case PromptKind::AppMessageBox:
      case PromptKind::WindowMessageBox:
        answer.result = messageBox(request);
        break;
      case PromptKind::FolderPicker:
      case PromptKind::FileOpen:
      case PromptKind::FileSave:
        answer = fileDialog(request);
        break;
      case PromptKind::Beep:
        // The desktop's bell: Qt offers no tone of a chosen pitch and length.
        QApplication::beep();
        answer.result = IDOK;
        break;
    }
    return answer;
  }
};

PromptService* g_installed = nullptr;

}  // namespace

PromptService& AfxGetPromptService() {
  static QtPromptService real;
  return g_installed != nullptr ? *g_installed : real;
}

PromptService* AfxSetPromptService(PromptService* service) {
  PromptService* previous = g_installed;
  g_installed = service;
  return previous;
}
