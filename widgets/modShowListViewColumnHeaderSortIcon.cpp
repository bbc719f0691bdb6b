/*
 * Draws the sort marker in a list's header with Qt's single sort indicator. ShowSortIcon() reads
 * the list's stored key and order and visits the columns from left to right, passing the alignment
 * from HeaderAlignFmt() back into SetHeaderIcon(), so that the marker moves while the horizontal
 * alignment stays. Column arguments are 1-based here, header sections and the stored key 0-based.
 */
#include "widgets/modShowListViewColumnHeaderSortIcon.h"

#include "widgets/modSortListView.h"

#include <QHeaderView>
#include <QTreeWidget>

int HeaderAlignFmt(const QTreeWidget* lv, int index)
{
    const QTreeWidgetItem* header = lv ? lv->headerItem() : nullptr;
    if (!header || index < 1 || index > lv->columnCount())
        return 0;
    const auto horizontal = Qt::Alignment(header->textAlignment(index - 1)) & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight)
        return 1;
    if (horizontal & Qt::AlignHCenter)
        return 2;
    return 0;
}

void SetHeaderIcon(int col, int image, bool show, QTreeWidget* lv, int align)
{
    if (!lv || col < 1 || col > lv->columnCount())
        return;
    const int section = col - 1;
    const Qt::Alignment horizontal = align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    QTreeWidgetItem* header = lv->headerItem();
    const Qt::Alignment wanted = horizontal | Qt::AlignVCenter;
    if (Qt::Alignment(header->textAlignment(section)) != wanted)
        header->setTextAlignment(section, wanted);

    // The header has one marker: showing it on a column takes it from the others.
    QHeaderView* view = lv->header();
    if (show) {
        view->setSortIndicator(section, image == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        view->setSortIndicatorShown(true);
    } else if (view->sortIndicatorSection() == section) {
        // Only the column that holds the indicator may hide it; otherwise a column visited after
        // the sorted one would remove the marker just set.
        view->setSortIndicatorShown(false);
    }
}

void ShowSortIcon(QTreeWidget* lv)
{
    if (!lv)
        return;
    const int key = SortKey(lv);
    const int order = SortOrder(lv);
    for (int index = 1; index <= lv->columnCount(); ++index) {
        const int bits = HeaderAlignFmt(lv, index);
        // A stored key of 2 marks index 3; a key outside the columns leaves no marker.
        if (index == key + 1)
            SetHeaderIcon(index, order, true, lv, bits);
        else
            SetHeaderIcon(index, 0, false, lv, bits);
    }
}
