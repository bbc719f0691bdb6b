/*
 * Builds, colours, searches and refills a flat tree list. Columns come first, since they size the
 * header and carry the sort kinds; a Fill then empties the list, collects detached rows and hands
 * them over in one batch, after which the sort helpers reorder them. Sorting rests on two stores:
 * the key and order kept on the list, and the caller's direction flags behind m_flags. The marked
 * row is not remembered in a field; it is recognised by its bold font.
 */
#include "widgets/ReportList.h"

#include "common/DbUtil.h"

#include <QHeaderView>

namespace {
const QColor MarkedColour(255, 0, 0);
}

ReportList::ReportList(QWidget* parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows sort only through the sort helpers, by the header's kinds.
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Has to follow setSortingEnabled(false), which also makes the header unclickable; without
    // clickable sections sectionClicked is not emitted.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_flags)
            ListViewColumnClick(this, *m_flags, column + 1);
    });
}

void ReportList::setColumns(std::span<const ReportColumn> columns, int width)
{
    const int count = static_cast<int>(columns.size());
    setColumnCount(count);
    QTreeWidgetItem* head = headerItem();
    for (int c = 0; c < count; ++c) {
        const ReportColumn& column = columns[static_cast<size_t>(c)];
        head->setText(c, QLatin1String(column.caption));
        head->setTextAlignment(c, column.alignment | Qt::AlignVCenter);
        SetColumnTag(this, c + 1, column.kind);
        // The share is cut to whole pixels before the fixed part is added: width 601, share 0.25
        // and pixels 4 give 150 + 4 = 154.
        setColumnWidth(c, static_cast<int>(width * column.share) + column.pixels);
    }
}

void ReportList::setSortFlags(SortFlagArray* flags)
{
    m_flags = flags;
}

void ReportList::sortDescending(int column)
{
    // The marker is drawn from the order and the rows are sorted by the flag, so both are set to
    // descending before resort().
    SetSortKey(this, column);
    SetSortOrder(this, 1);
    if (m_flags && column >= 0 && column < SortFlagCount)
        (*m_flags)[static_cast<size_t>(column)] = false;
    resort();
}

void ReportList::resort()
{
    if (m_flags)
        ListViewResort(this, *m_flags);
}

void ReportList::setRowPictures(const QIcon& plain, const QIcon& marked)
{
    m_plain = plain;
    m_marked = marked;
}

void ReportList::setRowRed(QTreeWidgetItem* row, bool red)
{
    if (!row)
        return;
    for (int c = 0; c < columnCount(); ++c) {
        // An invalid variant removes the colour, so the row follows the palette again.
        if (red)
            row->setForeground(c, MarkedColour);
        else
            row->setData(c, Qt::ForegroundRole, QVariant());
    }
    row->setIcon(0, red ? m_marked : m_plain);
}

void ReportList::setRowBold(QTreeWidgetItem* row, bool bold)
{
    // The row must not be null here; markRow() checks it first.
    QFont boldFont = font();
    boldFont.setBold(true);
    for (int c = 0; c < columnCount(); ++c) {
        if (bold)
            row->setFont(c, boldFont);
        else
            row->setData(c, Qt::FontRole, QVariant());
    }
}

void ReportList::markRow(QTreeWidgetItem* row)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        // Bold in column 0 is the mark, so a row that is only red keeps its colour.
        if (item->font(0).bold()) {
            setRowBold(item, false);
            setRowRed(item, false);
        }
    }
    if (row) {
        setRowBold(row, true);
        setRowRed(row, true);
    }
}

QTreeWidgetItem* ReportList::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int ReportList::selectedIndex() const
{
    QTreeWidgetItem* item = selectedRow();
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

QTreeWidgetItem* ReportList::row(int index) const
{
    if (index < 1 || index > topLevelItemCount())
        return nullptr;
    return topLevelItem(index - 1);
}

QTreeWidgetItem* ReportList::rowByTag(const QString& tag) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        // Compared as text, so a tag stored as the number 42 matches "42".
        if (item->data(0, Qt::UserRole).toString() == tag)
            return item;
    }
    return nullptr;
}

void ReportList::showRow(QTreeWidgetItem* row)
{
    if (!row)
        return;
    scrollToItem(row);
    setCurrentItem(row);
    setFocus();
}

qint64 ReportList::largestNumber(int column) const
{
    qint64 largest = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        largest = qMax(largest, StrictInteger(topLevelItem(i)->text(column)).value_or(0));
    return largest;
}

QTreeWidgetItem* ReportList::rowAbove(int column, qint64 floor) const
{
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const qint64 number = StrictInteger(item->text(column)).value_or(0);
        // Strictly greater, so the first of equal numbers wins. With floor 7 and the cells 3, 9, 8
        // the floor rises to 9 and that row is returned. Text that gives no number counts as 0, so
        // the floor should not be negative.
        if (number > floor) {
            floor = number;
            found = item;
        }
    }
    return found;
}

// ---------------------------------------------------------------- filling

ReportList::Fill::Fill(ReportList& list)
    : m_list(list)
{
    // Deletes the old rows; pointers to them are invalid from here on.
    m_list.clear();
    // The picture and the header's alignments, made once and copied for every row.
    m_prototype.setIcon(0, m_list.m_plain);
    QTreeWidgetItem* head = m_list.headerItem();
    for (int c = 0; c < m_list.columnCount(); ++c) {
        const auto alignment = Qt::Alignment(head->textAlignment(c));
        if (alignment & (Qt::AlignRight | Qt::AlignHCenter))
            m_prototype.setTextAlignment(c, alignment);
    }
}

ReportList::Fill::~Fill()
{
    if (!m_done)
        putIn();
}

QTreeWidgetItem* ReportList::Fill::add(const QStringList& texts, const QVariant& tag)
{
    // The row belongs to m_rows until putIn() gives it to the list.
    auto* row = new QTreeWidgetItem(m_prototype);
    for (int c = 0; c < texts.size(); ++c)
        row->setText(c, texts.at(c));
    row->setData(0, Qt::UserRole, tag);
    m_rows.append(row);
    return row;
}

void ReportList::Fill::finish()
{
    putIn();
    m_list.resort();
}

void ReportList::Fill::putIn()
{
    // Keeps the destructor from running this again; add() must not be called afterwards, as
    // nothing would put its row in.
    m_done = true;
    m_list.addTopLevelItems(m_rows);
    m_rows.clear();
}
