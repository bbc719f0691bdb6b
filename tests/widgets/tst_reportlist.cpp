// The report list: columns from a table, the fill from a prototype row, the
// header-click sort on the owner's flags, and the marked row.
#include "TestMain.h"
#include "widgets/ReportList.h"

#include <QHeaderView>
#include <QtTest>
#include <stdexcept>

namespace {
// Each entry gives caption, share of the width, sort kind, alignment and a pixel correction. At a
// width of 800 the last column gets 800 / 4 - 20 = 180. An entry without an alignment is
// left-aligned.
const ReportColumn Columns[] = {
    {"Name", 1.0 / 2, SortKindText},
    {"ID", 1.0 / 4, SortKindNumber, Qt::AlignRight},
    {"Note", 1.0 / 4, SortKindText, Qt::AlignHCenter, -20},
};

// Reads the texts from top to bottom as the list now stands, so comparing the result checks the
// row order as well as the content.
QStringList column(const ReportList& list, int c)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(c);
    return texts;
}

// A single flat colour makes row pictures comparable pixel by pixel.
QIcon solid(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Rows "n<id>" with ids 5, 12, 7: the list fills in that order.
void fillThree(ReportList& list)
{
    // The fill takes effect in two stages: add() supplies rows, and finish() completes the fill,
    // including the sort by the owner's flags.
    ReportList::Fill fill(list);
    // The order 5, 12, 7 is sorted neither way, and as text 12 would come before 5. Fill order,
    // number order and text order can therefore be told apart. The id passed last becomes the
    // row's tag.
    for (int id : {5, 12, 7})
        fill.add({QStringLiteral("n%1").arg(id), QString::number(id), QStringLiteral("x")}, id);
    fill.finish();
}

// QIcon has no comparison of its own, so both are drawn at the size solid() uses and the images
// compared.
bool sameIcon(const QIcon& a, const QIcon& b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// A list of the three columns with blue rows, red marked rows, and its owner's
// sort flags when `sorted`.
struct Fixture {
    // Declared before the list, which is given its address: members are destroyed in reverse
    // order, so the flags outlive the list.
    SortFlagArray flags{};
    ReportList list;
    explicit Fixture(bool sorted = true)
    {
        list.setColumns(Columns, 800);
        list.setRowPictures(solid(Qt::blue), solid(Qt::red));
        if (sorted)
            list.setSortFlags(&flags);
    }
};
}

// Most tests build a Fixture, fill it with fillThree() and check the order of the column texts.
// The sort state sits in two places: the key and order kept with the list, and the owner's flag
// for each column, where true means last sorted ascending. Keys, flags and header sections count
// columns from 0, but ColumnTag() counts from 1.
class TestReportList : public QObject {
    Q_OBJECT
private slots:
    void columnsFromTable();
    void fillCopiesThePrototypeAndResorts();
    void failedFillKeepsRowsUnsorted();
    void headerClicksAlternatePerColumn();
    void openingSortIsDescendingWithFlagLeftFalse();
    void withoutFlagsHeaderClicksDoNothing();
    void markedRowIsBoldRedAndMarkedPicture();
    void rowsBySelectionPlaceAndTag();
    void largestNumberAndTheRowAbove();
};

void TestReportList::columnsFromTable()
{
    ReportList list;
    list.setColumns(Columns, 800);
    QCOMPARE(list.columnCount(), 3);
    QCOMPARE(list.headerItem()->text(1), QStringLiteral("ID"));
    QCOMPARE(list.columnWidth(0), 400);
    QCOMPARE(list.columnWidth(1), 200);
    QCOMPARE(list.columnWidth(2), 180);
    QCOMPARE(Qt::Alignment(list.headerItem()->textAlignment(1)), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(Qt::Alignment(list.headerItem()->textAlignment(0)), Qt::AlignLeft | Qt::AlignVCenter);
    // ColumnTag() counts from 1, so 1 is Name and 2 is ID.
    QCOMPARE(ColumnTag(&list, 1), int(SortKindText));
    QCOMPARE(ColumnTag(&list, 2), int(SortKindNumber));
    QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list.rootIsDecorated());
}

void TestReportList::fillCopiesThePrototypeAndResorts()
{
    Fixture f;
    ReportList& list = f.list;
    SortFlagArray& flags = f.flags;
    SetSortKey(&list, 1);
    // Order 1 stands for descending, while the flag set next says ascending. The rows come out
    // ascending, so the flag decides and not the stored order.
    SetSortOrder(&list, 1);
    flags[1] = true;  // the ID column last sorted ascending

    fillThree(list);
    QCOMPARE(column(list, 1), (QStringList{"5", "7", "12"}));
    QCOMPARE(column(list, 0), (QStringList{"n5", "n7", "n12"}));
    QTreeWidgetItem* row = list.topLevelItem(2);
    // The id given to add() is kept as user data on the first column.
    QCOMPARE(row->data(0, Qt::UserRole).toInt(), 12);
    QVERIFY(sameIcon(row->icon(0), solid(Qt::blue)));
    QCOMPARE(Qt::Alignment(row->textAlignment(1)), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(Qt::Alignment(row->textAlignment(2)), Qt::AlignHCenter | Qt::AlignVCenter);
    QVERIFY(!(Qt::Alignment(row->textAlignment(0)) & Qt::AlignRight));
    // The reload sorts; it does not toggle.
    QVERIFY(flags[1]);

    // A second fill replaces the rows.
    fillThree(list);
    // Three rows and not six: the earlier rows were dropped.
    QCOMPARE(list.topLevelItemCount(), 3);
}

void TestReportList::failedFillKeepsRowsUnsorted()
{
    Fixture f;
    ReportList& list = f.list;
    SortFlagArray& flags = f.flags;
    fillThree(list);
    // With this key and a true flag, a completed fill would sort the ID column ascending.
    SetSortKey(&list, 1);
    flags[1] = true;
    try {
        ReportList::Fill fill(list);
        fill.add({QStringLiteral("b"), QStringLiteral("9")}, 9);
        fill.add({QStringLiteral("a"), QStringLiteral("3")}, 3);
        // Leaves the block before finish(), so the fill object is destroyed by stack unwinding
        // with its work incomplete.
        throw std::runtime_error("read failed");
    } catch (const std::runtime_error&) {
    }
    // A sort would have given 3, 9. The rows stay in the order they were added, and the three from
    // the first fill are gone.
    QCOMPARE(column(list, 1), (QStringList{"9", "3"}));
}

void TestReportList::headerClicksAlternatePerColumn()
{
    Fixture f;
    ReportList& list = f.list;
    SortFlagArray& flags = f.flags;
    fillThree(list);
    // Emits the header's own signal, so the list's handler runs without a shown window or a mouse
    // position.
    const auto click = [&list](int c) { emit list.header()->sectionClicked(c); };

    click(1);
    QCOMPARE(column(list, 1), (QStringList{"5", "7", "12"}));
    QCOMPARE(SortOrder(&list), 0);
    click(1);
    QCOMPARE(column(list, 1), (QStringList{"12", "7", "5"}));
    QCOMPARE(SortOrder(&list), 1);
    click(0);
    // A text sort compares character by character, so "n12" comes before "n5" because 1 is less
    // than 5.
    QCOMPARE(column(list, 0), (QStringList{"n12", "n5", "n7"}));
    QCOMPARE(SortKey(&list), 0);
    // Back on the ID column, its own alternation goes on: ascending again.
    click(1);
    QCOMPARE(column(list, 1), (QStringList{"5", "7", "12"}));
    // The ID flag went true, false, true over its three clicks; the click on Name set only its
    // own.
    QVERIFY(flags[1]);
    QVERIFY(flags[0]);
}

void TestReportList::openingSortIsDescendingWithFlagLeftFalse()
{
    Fixture f;
    ReportList& list = f.list;
    SortFlagArray& flags = f.flags;
    // Starts as true, so the false checked below must come from sortDescending().
    flags[1] = true;
    fillThree(list);
    list.sortDescending(1);
    QCOMPARE(column(list, 1), (QStringList{"12", "7", "5"}));
    QVERIFY(!flags[1]);
    QCOMPARE(SortKey(&list), 1);
    QCOMPARE(SortOrder(&list), 1);
    // The click turns the false flag to true and so sorts ascending, the opposite of the opening
    // sort.
    emit list.header()->sectionClicked(1);
    QCOMPARE(column(list, 1), (QStringList{"5", "7", "12"}));
}

void TestReportList::withoutFlagsHeaderClicksDoNothing()
{
    // No flag array is handed to the list, so a header click has no state to toggle.
    Fixture f(false);
    ReportList& list = f.list;
    fillThree(list);
    emit list.header()->sectionClicked(1);
    QCOMPARE(column(list, 1), (QStringList{"5", "12", "7"}));
}

void TestReportList::markedRowIsBoldRedAndMarkedPicture()
{
    Fixture f(false);
    ReportList& list = f.list;
    fillThree(list);
    QTreeWidgetItem* first = list.topLevelItem(0);
    QTreeWidgetItem* second = list.topLevelItem(1);

    list.markRow(first);
    for (int c = 0; c < 3; ++c) {
        QVERIFY(first->font(c).bold());
        QCOMPARE(first->foreground(c).color(), QColor(255, 0, 0));
    }
    QVERIFY(sameIcon(first->icon(0), solid(Qt::red)));

    // Marking another row takes the mark off the previous one; at most one row is marked.
    list.markRow(second);
    QVERIFY(second->font(2).bold());
    for (int c = 0; c < 3; ++c) {
        QVERIFY(!first->font(c).bold());
        // The colour is removed and not set to black, so the row draws in the palette's text
        // colour again.
        QVERIFY(!first->data(c, Qt::ForegroundRole).isValid());
    }
    QVERIFY(sameIcon(first->icon(0), solid(Qt::blue)));

    // Red alone (a running job) keeps the bold of the marked row.
    list.setRowRed(second, false);
    QVERIFY(second->font(0).bold());
    QVERIFY(sameIcon(second->icon(0), solid(Qt::blue)));
    // Red can also be put on a row that is not marked: it changes colour and leaves the font
    // alone.
    list.setRowRed(first, true);
    QVERIFY(!first->font(0).bold());
    QCOMPARE(first->foreground(1).color(), QColor(255, 0, 0));

    // Null takes the mark off without giving it to another row.
    list.markRow(nullptr);
    QVERIFY(!second->font(0).bold());
    list.setRowRed(nullptr, true);  // no row: nothing
}

void TestReportList::rowsBySelectionPlaceAndTag()
{
    Fixture f(false);
    ReportList& list = f.list;
    fillThree(list);
    QCOMPARE(list.selectedRow(), nullptr);
    // Places count from 1, which leaves 0 free to mean no selection. For the same reason row(0)
    // and row(4) lie outside a list of three.
    QCOMPARE(list.selectedIndex(), 0);
    QCOMPARE(list.row(0), nullptr);
    QCOMPARE(list.row(4), nullptr);
    QCOMPARE(list.row(3)->text(1), QStringLiteral("7"));

    QTreeWidgetItem* twelve = list.rowByTag(QStringLiteral("12"));
    QVERIFY(twelve);
    QCOMPARE(twelve->text(0), QStringLiteral("n12"));
    // The whole tag must match: "1" is only the start of "12".
    QCOMPARE(list.rowByTag(QStringLiteral("1")), nullptr);

    list.show();
    list.activateWindow();
    // hasFocus() at the end is true only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&list));
    list.showRow(twelve);
    QCOMPARE(list.selectedRow(), twelve);
    QCOMPARE(list.selectedIndex(), 2);
    QCOMPARE(list.currentItem(), twelve);
    QVERIFY(list.hasFocus());
}

void TestReportList::largestNumberAndTheRowAbove()
{
    Fixture f(false);
    ReportList& list = f.list;
    // On an empty list the largest number is 0 and no row lies above 0.
    QCOMPARE(list.largestNumber(1), qint64(0));
    QCOMPARE(list.rowAbove(1, 0), nullptr);
    fillThree(list);
    QCOMPARE(list.largestNumber(1), qint64(12));
    QCOMPARE(list.largestNumber(0), qint64(0));  // "n5" is no number
    // Both 12 and 7 are greater than 5, and the answer is 12, not the nearest number, 7.
    QCOMPARE(list.rowAbove(1, 5)->text(0), QStringLiteral("n12"));
    QCOMPARE(list.rowAbove(1, 11)->text(0), QStringLiteral("n12"));
    // The comparison is strict: a row equal to the given number does not count as above it.
    QCOMPARE(list.rowAbove(1, 12), nullptr);
}

PP_TEST_MAIN(TestReportList)
#include "tst_reportlist.moc"
