// The model behind a list box's view: the lines as the bytes they were given, decoded only for
// the rows the view draws.
#pragma once

#include <QAbstractListModel>
#include <QListView>

#include "../ListLines.h"

class ListBoxModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Without the base's calls of rowCount and columnCount: a view's layout asks for the index of
  // every row.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const ListLines& lines() const { return m_lines; }
  // Each tells the view what changed.
  void insertLine(int row, const char* line);
  void appendLines(const ListLines& lines);
  void removeLine(int row);
  void clear();

 private:
  ListLines m_lines;
};

// The list view of a list box control and its model; null for any other window.
QListView* AfxListViewOf(QWidget* widget);
ListBoxModel* AfxListModelOf(QWidget* widget);
// What a line shows: its bytes decoded, without a line end.
QString AfxShownLine(const char* bytes, size_t length);
