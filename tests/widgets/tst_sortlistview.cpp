// The list sorting helpers on a plain report list: keys, sorts by kind, the
// header-click protocol and the header marker.
#include "TestMain.h"
#include "widgets/modShowListViewColumnHeaderSortIcon.h"
#include "widgets/modSortListView.h"

#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <QtTest>

namespace {
// A list of two columns: the rows' own text and sub-item 1, each row and each
// sub-item with a tag of its own.
struct List {
    // The helpers under test take a plain tree widget, so the tests pass the address of this
    // member.
    QTreeWidget lv;
    // The first argument fills sub-item 1 and decides the number of rows. Where the second has no
    // entry for a row, its own text becomes "row0", "row1" and so on. The third column stays empty
    // for a test to fill.
    explicit List(const QStringList& column2, const QStringList& column1 = {})
    {
        lv.setColumnCount(3);
        lv.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Amount"), QStringLiteral("When")});
        lv.setRootIsDecorated(false);
        lv.headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Tags are set by column numbers from 1, while the item calls below count from 0: column 2
        // here is item column 1.
        SetColumnTag(&lv, 1, SortKindText);
        SetColumnTag(&lv, 2, SortKindNumber);
        SetColumnTag(&lv, 3, SortKindDate);
        for (int i = 0; i < column2.size(); ++i) {
            // Building the item on the widget appends it and hands over ownership.
            auto* item = new QTreeWidgetItem(&lv);
            item->setText(0, column1.value(i, QStringLiteral("row%1").arg(i)));
            item->setText(1, column2[i]);
            // The tag records where the row started: 100 + i. After a sort, tag minus 100 gives
            // the original row and so the texts it should still carry.
            item->setData(0, Qt::UserRole, 100 + i);
            item->setData(1, Qt::UserRole, QStringLiteral("tag%1").arg(i));
        }
    }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int i = 0; i < lv.topLevelItemCount(); ++i)
            texts << lv.topLevelItem(i)->text(c);
        return texts;
    }
};

QString nines(int n)
{
    return QString(n, QLatin1Char('9'));
}
}

// The sort functions turn a cell into a text key whose plain text order is the order wanted, so
// the key tests come first and the sorts on whole lists after them. A header click goes further:
// it flips the column's flag, sorts, stores key and order with the list and moves the header
// marker. Column arguments count from 1; SortKey(), the flags and the marker's section count from
// 0.
class TestSortListView : public QObject {
    Q_OBJECT
private slots:
    void invertDigits_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("digits") << "0123456789"
                                << "9876543210";
        // Each digit d becomes 9 - d, so 12 gives 87, and the minus turns into a blank. Larger
        // amounts thereby get smaller texts, which is what negative numbers need.
        QTest::newRow("minus becomes blank") << "-12"
                                             << " 87";
        QTest::newRow("others copied") << "a1.5,x"
                                       << "a8.4,x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void invertDigits()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(InvertDigits(in), out);
    }

    void numberKey_data()
    {
        // The key contains the system's decimal point, so the expected texts are built with it and
        // hold under any regional setting.
        const QString point = QLocale::system().decimalPoint();
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // A key has 20 digits before the point and 10 after it: 3 becomes nineteen zeros, the 3,
        // the point and ten zeros. The equal length makes text order agree with number order.
        QTest::newRow("3") << "3" << QString(19, QLatin1Char('0')) + "3" + point + QString(10, QLatin1Char('0'));
        // Negative numbers have their padded digits inverted: eighteen zeros and 10 become
        // eighteen nines and 89. The leading "&" sorts before any digit, which puts negative keys
        // ahead of positive ones.
        QTest::newRow("-10") << "-10"
                             << "&" + nines(18) + "89" + point + nines(10);
        QTest::newRow("-5") << "-5"
                            << "&" + nines(19) + "4" + point + nines(10);
        QTest::newRow("blanks around") << " 42 "
                                       << QString(18, QLatin1Char('0')) + "42" + point + QString(10, QLatin1Char('0'));
        // Text that is no number gets an empty key, and an empty text is less than every other.
        QTest::newRow("not a number") << "abc"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void numberKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(NumberSortKey(text), key);
    }

    void numberKeysOrderAsValues()
    {
        // Listed in rising order, so comparing each value with its neighbour proves the order of
        // all. For -10 and -5 the keys first differ after eighteen nines, at 8 against 9, so -10
        // comes first.
        const QList<double> values = {-1e6, -10, -5, -0.5, 0, 0.25, 3, 9, 10, 123456789};
        for (int i = 1; i < values.size(); ++i) {
            const QString a = NumberSortKey(QString::number(values[i - 1], 'f', 2));
            const QString b = NumberSortKey(QString::number(values[i], 'f', 2));
            QVERIFY2(a < b, qPrintable(QStringLiteral("%1 before %2").arg(values[i - 1]).arg(values[i])));
        }
        QVERIFY(NumberSortKey(QStringLiteral("x")) < NumberSortKey(QStringLiteral("-1e6")));
    }

    void dateKey()
    {
        QCOMPARE(DateSortKey(QStringLiteral("2024/03/07 09:05:01")), QStringLiteral("20240307090501"));
        // A date without a time counts as midnight, so the key still has 14 digits and compares
        // with full ones.
        QCOMPARE(DateSortKey(QStringLiteral("2024/03/07")), QStringLiteral("20240307000000"));
        QCOMPARE(DateSortKey(QStringLiteral("not a date")), QString());
    }

    void numberSort_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::newRow("ascending") << true;
        QTest::newRow("descending") << false;
    }
    void numberSort()
    {
        QFETCH(bool, ascending);
        List list({QStringLiteral("3"), QStringLiteral("-5"), QString(), QStringLiteral("abc"), QStringLiteral("-10")});
        // Column 2 is item column 1, the amounts, and SortKey() reports it as 1 below.
        SortListView(&list.lv, 2, SortKindNumber, ascending);
        QStringList order = list.column(1);
        // Turning the descending result round lets one set of checks serve both directions. It
        // also means that the two texts without a number stand last in a descending list.
        if (!ascending)
            std::reverse(order.begin(), order.end());
        // The two that are no numbers come first, in either order.
        QCOMPARE(QSet<QString>({order[0], order[1]}), QSet<QString>({QString(), QStringLiteral("abc")}));
        QCOMPARE(order.mid(2), QStringList({QStringLiteral("-10"), QStringLiteral("-5"), QStringLiteral("3")}));
        QCOMPARE(SortKey(&list.lv), 1);
        QCOMPARE(SortOrder(&list.lv), ascending ? 0 : 1);
    }

    void sortKeepsTextsAndTags()
    {
        const QStringList amounts = {QStringLiteral("3"), QStringLiteral("-5"), QString(), QStringLiteral("abc"),
                                     QStringLiteral("-10")};
        List list(amounts);
        // The list is not rebuilt between kinds, so each sort starts from the order the last one
        // left.
        for (int kind : {SortKindNumber, SortKindDate, SortKindText}) {
            SortListView(&list.lv, 2, kind, true);
            QCOMPARE(list.lv.topLevelItemCount(), amounts.size());
            for (int i = 0; i < list.lv.topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = list.lv.topLevelItem(i);
                // Finds the row's starting place from its tag; all its texts and the sub-item's
                // tag must still belong to that place.
                const int original = item->data(0, Qt::UserRole).toInt() - 100;
                QCOMPARE(item->text(0), QStringLiteral("row%1").arg(original));
                QCOMPARE(item->text(1), amounts[original]);
                QCOMPARE(item->data(1, Qt::UserRole).toString(), QStringLiteral("tag%1").arg(original));
            }
        }
    }

    void textSortIgnoresCase()
    {
        List list({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                  {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma")});
        // Column 1 is the rows' own text, which List takes as its second argument.
        SortListView(&list.lv, 1, SortKindText, true);
        QCOMPARE(list.column(0),
                 QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        SortListView(&list.lv, 1, SortKindText, false);
        QCOMPARE(list.column(0),
                 QStringList({QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("Alpha")}));
    }

    void unknownKindSortsAsText()
    {
        List list({QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")});
        // Kind 7 gives text order: "10" and "100" come before "9" because 1 is less than 9. A
        // number sort would give 9, 10, 100.
        SortListView(&list.lv, 2, 7, true);
        QCOMPARE(list.column(1), QStringList({QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("9")}));
    }

    void dateSort()
    {
        List list({QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")});
        const QStringList dates = {QStringLiteral("2024/01/02 10:00:00"), QStringLiteral("2023/12/31 23:59:59"),
                                   QStringLiteral("2024/01/02 09:00:00")};
        // List leaves the third column empty, so the dates are put in here.
        for (int i = 0; i < 3; ++i)
            list.lv.topLevelItem(i)->setText(2, dates[i]);
        SortListView(&list.lv, 3, SortKindDate, true);
        // The year decides first, so 2023 leads. On the shared day, 09:00 comes before 10:00.
        QCOMPARE(list.column(2), QStringList({dates[1], dates[2], dates[0]}));
    }

    void sortKeepsSelection()
    {
        List list({QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")});
        QTreeWidgetItem* chosen = list.lv.topLevelItem(0);
        list.lv.setCurrentItem(chosen);
        SortListView(&list.lv, 2, SortKindNumber, true);
        // The amount 3 is the largest, so its row moves from place 0 to place 2. The same item
        // pointer is still in the list, selected and current, so callers may keep item pointers
        // across a sort.
        QCOMPARE(list.lv.indexOfTopLevelItem(chosen), 2);
        QCOMPARE(list.lv.selectedItems(), QList<QTreeWidgetItem*>({chosen}));
        QCOMPARE(list.lv.currentItem(), chosen);
    }

    void emptyListSetsPropertiesAndMarker()
    {
        List list({});
        SortFlagArray flags{};
        // There is nothing to sort, but key, order, marker and flag must still be set, so that
        // rows added later can be sorted by what the header shows.
        ListViewColumnClick(&list.lv, flags, 2);
        QCOMPARE(SortKey(&list.lv), 1);
        QCOMPARE(SortOrder(&list.lv), 0);
        QVERIFY(list.lv.header()->isSortIndicatorShown());
        QCOMPARE(list.lv.header()->sortIndicatorSection(), 1);
        QVERIFY(flags[1]);
    }

    void sameHeaderThreeTimesAlternates()
    {
        List list({QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("1")});
        SortFlagArray flags{};
        const QStringList up = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")};
        const QStringList down = {QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("1")};
        // All flags start false, and a click flips the flag before it sorts, so the first click on
        // a column is ascending.
        ListViewColumnClick(&list.lv, flags, 2);
        QCOMPARE(list.column(1), up);
        QCOMPARE(list.lv.header()->sortIndicatorOrder(), Qt::AscendingOrder);
        ListViewColumnClick(&list.lv, flags, 2);
        // The flag is now false again, which means descending.
        QCOMPARE(list.column(1), down);
        QCOMPARE(list.lv.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        ListViewColumnClick(&list.lv, flags, 2);
        QCOMPARE(list.column(1), up);
        QCOMPARE(list.lv.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void columnsAlternateOnTheirOwnFlags()
    {
        // A: the names; B: the amounts, ordered against the names.
        List list({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")},
                  {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        // Name a goes with 3, b with 2 and c with 1, so sorting by one column reverses the other
        // and every click visibly changes the order.
        SortFlagArray flags{};
        ListViewColumnClick(&list.lv, flags, 1);
        QCOMPARE(list.column(0), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        ListViewColumnClick(&list.lv, flags, 2);
        QCOMPARE(list.column(1), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(list.lv.header()->sortIndicatorSection(), 1);
        // The first click left this column's flag true, and the click on column 2 did not touch
        // it. It now turns false, so the names go descending.
        ListViewColumnClick(&list.lv, flags, 1);
        QCOMPARE(list.column(0), QStringList({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(list.lv.header()->sortIndicatorSection(), 0);
        QCOMPARE(list.lv.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void resortKeepsDirectionWithoutToggling()
    {
        List list({QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("1")});
        SortFlagArray flags{};
        // An initial descending sort leaves the flag false.
        SetSortKey(&list.lv, 1);
        // A stored order of 1 with a false flag is the state an opening descending sort leaves
        // behind.
        SetSortOrder(&list.lv, 1);
        ListViewResort(&list.lv, flags);
        QCOMPARE(list.column(1), QStringList({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("1")}));
        QCOMPARE(list.lv.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // A resort only reads the flag. Were it to flip it, each reload of the rows would turn the
        // list round.
        QVERIFY(!flags[1]);
        // So the first click on it sorts ascending.
        ListViewColumnClick(&list.lv, flags, 2);
        QCOMPARE(list.column(1), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    }

    void markerKeepsAlignment()
    {
        List list({QStringLiteral("1")});
        // The result is 0 for left, 1 for right and 2 for centre. Column 2 was right-aligned when
        // List was built.
        QCOMPARE(HeaderAlignFmt(&list.lv, 2), 1);
        QCOMPARE(HeaderAlignFmt(&list.lv, 1), 0);
        // Item column 2 is column 3 for the helper.
        list.lv.headerItem()->setTextAlignment(2, Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(HeaderAlignFmt(&list.lv, 3), 2);
        SetSortKey(&list.lv, 1);
        ShowSortIcon(&list.lv);
        QCOMPARE(list.lv.header()->sortIndicatorSection(), 1);
        // Moving the marker to another column must leave the alignments and the caption of both
        // the old and the new column as they were.
        SetSortKey(&list.lv, 0);
        ShowSortIcon(&list.lv);
        QCOMPARE(list.lv.header()->sortIndicatorSection(), 0);
        QCOMPARE(HeaderAlignFmt(&list.lv, 2), 1);
        QCOMPARE(HeaderAlignFmt(&list.lv, 3), 2);
        QCOMPARE(list.lv.headerItem()->text(1), QStringLiteral("Amount"));
    }

    void columnsBeyondThirtyAreIgnored()
    {
        QTreeWidget lv;
        // Column 31 really exists in this widget, so a click on it is ignored because of the limit
        // and not because the column is missing.
        lv.setColumnCount(32);
        new QTreeWidgetItem(&lv, {QStringLiteral("b")});
        new QTreeWidgetItem(&lv, {QStringLiteral("a")});
        SortFlagArray flags{};
        // 31 is the first column past the limit. Had the click been taken, the key would be 30; it
        // stays 0.
        ListViewColumnClick(&lv, flags, 31);
        QCOMPARE(lv.topLevelItem(0)->text(0), QStringLiteral("b"));
        QCOMPARE(SortKey(&lv), 0);
    }
};

PP_TEST_MAIN(TestSortListView)
#include "tst_sortlistview.moc"
