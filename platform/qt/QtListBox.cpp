// List boxes over QListWidget: each line keeps the bytes it was given; Qt shows them decoded.
#include <QListWidget>
#include <cstring>

#include "../CString.h"
#include "QtWindow.h"

namespace {

const int kBytesRole = Qt::UserRole;

QListWidget* listOf(const CWnd* wnd) { return qobject_cast<QListWidget*>(AfxWidgetOf(wnd)); }

QByteArray bytesOf(const QListWidgetItem* item) { return item->data(kBytesRole).toByteArray(); }

bool isMultiple(const QListWidget* list) {
  return list->selectionMode() == QAbstractItemView::MultiSelection;
}

// A line shows without its line end: a dated sequence entry ends in "\n", which a one-line row
// would otherwise elide. The stored bytes keep it.
QString shownLine(const char* bytes) {
  size_t length = std::strlen(bytes);
  while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
  return AfxDisplayText(bytes, length);
}

}  // namespace

int CListBox::AddString(LPCSTR lpszItem) {
  QListWidget* list = listOf(this);
  if (list == nullptr || lpszItem == nullptr) return LB_ERR;
  int at = list->count();
  if ((m_hWnd->style & LBS_SORT) != 0) {
    // After every line that does not compare greater: equal lines keep the order of adding.
    int low = 0;
    int high = list->count();
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (AfxCompareNoCase(lpszItem, bytesOf(list->item(middle)).constData()) < 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    at = low;
  }
  auto* item = new QListWidgetItem(shownLine(lpszItem));
  item->setData(kBytesRole, QByteArray(lpszItem));
  list->insertItem(at, item);
  return at;
}

int CListBox::AddStrings(const std::vector<CString>& lines) {
  QListWidget* list = listOf(this);
  if (list == nullptr) return LB_ERR;
  if ((m_hWnd->style & LBS_SORT) != 0) {
    for (const CString& line : lines) AddString(line);
    return list->count();
  }
  const int first = list->count();
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const CString& line : lines) shown.append(shownLine(line));
  list->insertItems(first, shown);
  // The bytes are no role a view shows: storing them needs no change signal for each line.
  QAbstractItemModel* model = list->model();
  const bool wasBlocked = model->blockSignals(true);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const CString& line = lines[static_cast<size_t>(i)];
    list->item(first + i)->setData(kBytesRole, QByteArray(line.GetString()));
  }
  model->blockSignals(wasBlocked);
  return list->count();
}

int CListBox::DeleteString(UINT nIndex) {
  QListWidget* list = listOf(this);
  if (list == nullptr || nIndex >= static_cast<UINT>(list->count())) return LB_ERR;
  QListWidgetItem* removed = list->item(static_cast<int>(nIndex));
  QListWidgetItem* current = list->currentItem() != removed ? list->currentItem() : nullptr;
  QList<QListWidgetItem*> selected = list->selectedItems();
  selected.removeAll(removed);
  delete list->takeItem(static_cast<int>(nIndex));
  // Qt moves the selection of a one-selection list to the next line when the current one goes,
  // so that a second Remove would take a line nobody chose: keep only what was selected.
  list->selectionModel()->clear();
  if (current != nullptr) list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
  for (QListWidgetItem* item : selected) item->setSelected(true);
  return list->count();
}

void CListBox::ResetContent() {
  if (QListWidget* list = listOf(this)) list->clear();
}

int CListBox::GetCount() const {
  QListWidget* list = listOf(this);
  return list != nullptr ? list->count() : LB_ERR;
}

void CListBox::GetText(int nIndex, CString& rString) const {
  QListWidget* list = listOf(this);
  if (list == nullptr || nIndex < 0 || nIndex >= list->count()) {
    rString.Empty();
    return;
  }
  const QByteArray bytes = bytesOf(list->item(nIndex));
  rString = CString(bytes.constData(), static_cast<int>(bytes.size()));
}

int CListBox::GetCurSel() const {
  QListWidget* list = listOf(this);
  if (list == nullptr) return LB_ERR;
  if (isMultiple(list)) return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) return i;
  }
  return LB_ERR;
}

int CListBox::GetSelCount() const {
  QListWidget* list = listOf(this);
  if (list == nullptr || !isMultiple(list)) return LB_ERR;
  int count = 0;
  for (int i = 0; i < list->count(); ++i) count += list->item(i)->isSelected() ? 1 : 0;
  return count;
}

int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
  QListWidget* list = listOf(this);
  if (list == nullptr || !isMultiple(list)) return LB_ERR;
  int stored = 0;
  for (int i = 0; i < list->count() && stored < nMaxItems; ++i) {
    if (list->item(i)->isSelected()) rgIndex[stored++] = i;
  }
  return stored;
}
