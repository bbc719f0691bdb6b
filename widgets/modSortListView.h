#pragma once
#include <QString>
#include <array>

class QTreeWidget;

// Sorting a report list (a QTreeWidget without children) by one column, as text,
// as numbers or as dates, and the header-click protocol every sortable list follows.
//
// A list keeps its sort column (SortKey, zero-based) and direction (SortOrder:
// 0 ascending, 1 descending) with it; each column header carries its sort kind
// (its tag, Qt::UserRole of the header item). Rows keep their texts and tags.

enum SortKind { SortKindText = 0, SortKindNumber = 1, SortKindDate = 2 };

// One direction flag per column, true when the column was last sorted ascending.
constexpr int SortFlagCount = 30;
using SortFlagArray = std::array<bool, SortFlagCount>;

int SortKey(const QTreeWidget* lv);
void SetSortKey(QTreeWidget* lv, int key);
int SortOrder(const QTreeWidget* lv);
void SetSortOrder(QTreeWidget* lv, int order);

// The sort kind of column `index` (1-based), read from its header's tag.
int ColumnTag(const QTreeWidget* lv, int index);
void SetColumnTag(QTreeWidget* lv, int index, int kind);

// Every digit d becomes 9-d and every "-" a blank; the rest is copied.
QString InvertDigits(const QString& s);
// The keys under which cells sort as numbers and as dates: plain character order
// of the keys is the order of the values. A cell that is not a number (or not a
// date) gets the key "", which comes first.
QString NumberSortKey(const QString& text);
QString DateSortKey(const QString& text);

// Sorts the rows by column `col` (1 = the rows' own text, n = sub-item n-1) of the
// given kind (any other kind sorts as text). The selection and current row stay.
void SortListView(QTreeWidget* lv, int col, int kind, bool ascending);

// A click on the header of column `index` (1-based): the column sorts ascending,
// then descending, and so on, each column alternating on its own flag.
void ListViewColumnClick(QTreeWidget* lv, SortFlagArray& flags, int index);
// After the rows were reloaded: the current sort again, without toggling.
void ListViewResort(QTreeWidget* lv, const SortFlagArray& flags);
