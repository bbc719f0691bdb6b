#pragma once

class QTreeWidget;

// The direction marker in the header of a report list's sorted column.

// The alignment of column `index` (1-based): 1 right, 2 centre, 0 left.
int HeaderAlignFmt(const QTreeWidget* lv, int index);
// Sets or clears the marker of column `col` (1-based); image 0 is the ascending
// marker, 1 the descending one. The column keeps its caption and alignment.
void SetHeaderIcon(int col, int image, bool show, QTreeWidget* lv, int align);
// The marker on the list's SortKey column in its SortOrder direction, none elsewhere.
void ShowSortIcon(QTreeWidget* lv);
