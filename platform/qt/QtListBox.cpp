// List boxes over a list view and a model of our own: each line keeps the bytes it was given;
// the view shows them decoded, and only for the rows it draws.
#include <QItemSelectionModel>
#include <algorithm>
#include <cstring>

#include "../CString.h"
#include "QtListBoxModel.h"
#include "QtWindow.h"

// ---------------------------------------------------------------------------------------------
// ListBoxModel

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column != 0 || static_cast<size_t>(row) >= m_lines.size()) {
    return QModelIndex();
  }
  return createIndex(row, column);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  // As a list widget's line: its text for showing and for editing, nothing else.
  if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
      index.column() != 0 || static_cast<size_t>(index.row()) >= m_lines.size()) {
    return QVariant();
  }
  const size_t row = static_cast<size_t>(index.row());
  return AfxShownLine(m_lines.line(row), m_lines.length(row));
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ListBoxModel::insertLine(int row, const char* line) {
  beginInsertRows(QModelIndex(), row, row);
  m_lines.insert(static_cast<size_t>(row), line);
  endInsertRows();
}

void ListBoxModel::appendLines(const ListLines& lines) {
  if (lines.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
  m_lines.append(lines);
  endInsertRows();
}

void ListBoxModel::removeLine(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  m_lines.erase(static_cast<size_t>(row));
  endRemoveRows();
}

void ListBoxModel::clear() {
  beginResetModel();
  m_lines.clear();
  endResetModel();
}

QListView* AfxListViewOf(QWidget* widget) { return qobject_cast<QListView*>(widget); }

ListBoxModel* AfxListModelOf(QWidget* widget) {
  QListView* list = AfxListViewOf(widget);
  return list != nullptr ? dynamic_cast<ListBoxModel*>(list->model()) : nullptr;
}

// A line shows without its line end: a dated sequence entry ends in "\n", which a one-line row
// would otherwise elide. The stored bytes keep it.
QString AfxShownLine(const char* bytes, size_t length) {
  while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
  return AfxDisplayText(bytes, length);
}

// ---------------------------------------------------------------------------------------------
// CListBox

namespace {

struct ListOf {
  QListView* view = nullptr;
  ListBoxModel* model = nullptr;
  explicit operator bool() const { return model != nullptr; }
};

ListOf listOf(const CWnd* wnd) {
  QWidget* widget = AfxWidgetOf(wnd);
  return ListOf{AfxListViewOf(widget), AfxListModelOf(widget)};
}

bool isMultiple(const QListView* view) {
  return view->selectionMode() == QAbstractItemView::MultiSelection;
}

// The selected rows, ascending.
std::vector<int> selectedRows(const QListView* view) {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

int CListBox::AddString(LPCSTR lpszItem) {
  const ListOf list = listOf(this);
  if (!list || lpszItem == nullptr) return LB_ERR;
  const ListLines& lines = list.model->lines();
  int at = static_cast<int>(lines.size());
  if ((m_hWnd->style & LBS_SORT) != 0) {
    // After every line that does not compare greater: equal lines keep the order of adding.
    int low = 0;
    int high = at;
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (AfxCompareNoCase(lpszItem, lines.line(static_cast<size_t>(middle))) < 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    at = low;
  }
  list.model->insertLine(at, lpszItem);
  return at;
}

int CListBox::AddStrings(const ListLines& lines) {
  const ListOf list = listOf(this);
  if (!list) return LB_ERR;
  if ((m_hWnd->style & LBS_SORT) != 0) {
    for (size_t i = 0; i < lines.size(); ++i) AddString(lines.line(i));
  } else {
    list.model->appendLines(lines);
  }
  return list.model->rowCount();
}

int CListBox::DeleteString(UINT nIndex) {
  const ListOf list = listOf(this);
  if (!list || nIndex >= static_cast<UINT>(list.model->rowCount())) return LB_ERR;
  const int removed = static_cast<int>(nIndex);
  // The rows that stay, as they will be numbered once the line is gone.
  const auto after = [removed](int row) { return row > removed ? row - 1 : row; };
  const int currentRow = list.view->currentIndex().row();
  const int current = currentRow >= 0 && currentRow != removed ? after(currentRow) : -1;
  std::vector<int> selected;
  for (const int row : selectedRows(list.view)) {
    if (row != removed) selected.push_back(after(row));
  }
  list.model->removeLine(removed);
  // Qt moves the selection of a one-selection list to the next line when the current one goes,
  // so that a second Remove would take a line nobody chose: keep only what was selected.
  QItemSelectionModel* selection = list.view->selectionModel();
  selection->clear();
  if (current >= 0) {
    selection->setCurrentIndex(list.model->index(current), QItemSelectionModel::NoUpdate);
  }
  for (const int row : selected) {
    selection->select(list.model->index(row), QItemSelectionModel::Select);
  }
  return list.model->rowCount();
}

void CListBox::ResetContent() {
  if (const ListOf list = listOf(this)) list.model->clear();
}

int CListBox::GetCount() const {
  const ListOf list = listOf(this);
  return list ? list.model->rowCount() : LB_ERR;
}

void CListBox::GetText(int nIndex, CString& rString) const {
  const ListOf list = listOf(this);
  if (!list || nIndex < 0 || nIndex >= list.model->rowCount()) {
    rString.Empty();
    return;
  }
  const ListLines& lines = list.model->lines();
  const size_t row = static_cast<size_t>(nIndex);
  rString = CString(lines.line(row), static_cast<int>(lines.length(row)));
}

int CListBox::GetCurSel() const {
  const ListOf list = listOf(this);
  if (!list) return LB_ERR;
  if (isMultiple(list.view)) {
    const int row = list.view->currentIndex().row();
    return row >= 0 ? row : LB_ERR;
  }
  const std::vector<int> rows = selectedRows(list.view);
  return rows.empty() ? LB_ERR : rows.front();
}

int CListBox::GetSelCount() const {
  const ListOf list = listOf(this);
  if (!list || !isMultiple(list.view)) return LB_ERR;
  return static_cast<int>(selectedRows(list.view).size());
}

int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
  const ListOf list = listOf(this);
  if (!list || !isMultiple(list.view)) return LB_ERR;
  int stored = 0;
  for (const int row : selectedRows(list.view)) {
    if (stored >= nMaxItems) break;
    rgIndex[stored++] = row;
  }
  return stored;
}
