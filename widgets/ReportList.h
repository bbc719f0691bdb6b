#pragma once
#include "widgets/modSortListView.h"

#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <span>

// One column of a report list. Its width is `share` of the reference width the
// owner gives, plus `pixels`; `kind` is the sort kind its header carries.
struct ReportColumn {
    const char* caption;
    double share;
    int kind = SortKindText;
    Qt::AlignmentFlag alignment = Qt::AlignLeft;
    int pixels = 0;
};

// A report list: rows without children, one selected at a time, not editable;
// columns from a table; rows filled as copies of one prototype row; the
// header-click sort on direction flags the owner keeps; and one marked row.
//
// Column 0 of a row holds its own text and its tag (Qt::UserRole), column n its
// sub-item n.
class ReportList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportList(QWidget* parent = nullptr);

    // Replaces the columns; each gets its caption, alignment, sort kind and its
    // width out of `width` (the owner's reference: a window's or the list's width).
    void setColumns(std::span<const ReportColumn> columns, int width);

    // The flags the header clicks alternate on. The owner keeps them, so they can
    // outlive a window that is destroyed on close. A list without flags keeps its
    // rows in the order they were added.
    void setSortFlags(SortFlagArray* flags);
    // The opening sort: by `column` (zero-based) descending, leaving its flag false
    // so that the first click on that header sorts it ascending.
    void sortDescending(int column);
    // The current sort again after a reload, without toggling.
    void resort();

    // The row pictures: `plain` for every row, `marked` for the marked or red row.
    void setRowPictures(const QIcon& plain, const QIcon& marked);
    // Red text and the marked picture, or the normal colour and the plain picture
    // (a bold row stays bold).
    void setRowRed(QTreeWidgetItem* row, bool red);
    // Makes `row` the marked row: bold, red and the marked picture; every bold row
    // before turns plain. nullptr only clears.
    void markRow(QTreeWidgetItem* row);

    QTreeWidgetItem* selectedRow() const;
    // The selected row's place, 1 for the first; 0 when none is selected.
    int selectedIndex() const;
    // The row at `index` (1 for the first), or nullptr.
    QTreeWidgetItem* row(int index) const;
    // The first row whose tag reads `tag`, or nullptr.
    QTreeWidgetItem* rowByTag(const QString& tag) const;
    // Scrolls `row` into view, makes it the current and selected row, and gives the list the focus.
    void showRow(QTreeWidgetItem* row);
    // The largest whole number in `column` (0 when no row holds one), and the row whose
    // number there is the largest above `floor` (nullptr when none is): how a manager
    // finds the row a create or duplicate added.
    qint64 largestNumber(int column) const;
    QTreeWidgetItem* rowAbove(int column, qint64 floor) const;

    // A reload of the rows: the constructor empties the list, add() makes rows,
    // finish() puts them in and re-sorts. A fill that ends without finish() (a
    // read failed) still puts in the rows made so far, unsorted.
    class Fill {
    public:
        explicit Fill(ReportList& list);
        ~Fill();
        Fill(const Fill&) = delete;
        Fill& operator=(const Fill&) = delete;
        // One row: texts[0] the row's own text, texts[n] sub-item n.
        QTreeWidgetItem* add(const QStringList& texts, const QVariant& tag);
        void finish();

    private:
        void putIn();
        ReportList& m_list;
        QTreeWidgetItem m_prototype;
        QList<QTreeWidgetItem*> m_rows;
        bool m_done = false;
    };

private:
    void setRowBold(QTreeWidgetItem* row, bool bold);

    SortFlagArray* m_flags = nullptr;
    QIcon m_plain;
    QIcon m_marked;
};
