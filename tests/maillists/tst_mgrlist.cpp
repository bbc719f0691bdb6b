// The maillist manager over a real system database and real list files: its list,
// search, sort and selection, and every command of its toolbar.
#include "FoldCases.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "WhenShown.h"

#include "common/ConnStr.h"
#include "common/ListInUse.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/frmAppend.h"
#include "maillists/frmEditList.h"
#include "maillists/frmExport.h"
#include "maillists/frmImport.h"
#include "maillists/frmMerge.h"
#include "maillists/frmMgrList.h"
#include "maillists/frmNewList.h"
#include "maillists/frmemail.h"
#include "widgets/ReportList.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {
using Rows = QList<QStringList>;
// Text expected in the Create Time cells, with slashes and zero-padded month and day. It is worked
// out once, when the program starts.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

// Each test builds its own lists in a new program folder, opens the manager over them with open(),
// drives it through the same actions and signals a user would trigger, and then compares the
// visible rows, the stored rows and the recorded message boxes. List ids are given out from 1 in
// the order the lists are added, so tests may write "1" or "2" for a list they added first or
// second.
class TestMgrList : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // Stands in for the user at message boxes: answers holds the replies to give, boxes records
    // what was shown, so a test can also prove that no box appeared.
    std::unique_ptr<ScriptedUi> m_ui;
    // Two levels of "empty" are needed. The outer one is empty until the manager calls
    // showJobsOfList; the inner one is empty when it was called without a list. A single optional
    // could not tell "never called" from "called for no list".
    std::optional<std::optional<QString>> m_jobsShown;

    // Lists that a test wants to see at opening must be added before this call. The host is handed
    // over before show(), and its callback writes to this test object, which outlives the window
    // because cleanup() destroys the windows after every test.
    frmMgrList& open()
    {
        frmMgrList& w = window<frmMgrList>();
        MgrListHost host;
        host.showJobsOfList = [this](const std::optional<QString>& id) { m_jobsShown = id; };
        w.setHost(host);
        w.show();
        return w;
    }
    // Rows from top to bottom, five cells each, so a comparison with the result checks the order
    // as well as the texts. A missing database value arrives here as an empty string.
    static Rows shown(const frmMgrList& w)
    {
        Rows rows;
        for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = w.ListView1->topLevelItem(i);
            QStringList row;
            for (int c = 0; c < 5; ++c)
                row << item->text(c);
            rows << row;
        }
        return rows;
    }
    static QStringList names(const frmMgrList& w)
    {
        QStringList out;
        for (const QStringList& row : shown(w))
            out << row.at(0);
        return out;
    }
    // Column 1 is List ID. With no row selected the result is an empty string, which tests compare
    // with QString().
    static QString selectedId(const frmMgrList& w)
    {
        const QTreeWidgetItem* row = w.ListView1->selectedRow();
        return row ? row->text(1) : QString();
    }
    // The key is the action's data, not its caption: Dup answers to "Copy", Edit to "Properties",
    // Import to "Open" and Browse to "View Details". If the command opens a dialog, whenShown()
    // has to be set up before this call, since the checks that follow it expect the dialog to be
    // finished.
    static void press(frmMgrList& w, const char* key) { w.ToolbarButton(QLatin1String(key))->trigger(); }
    // Mode is the index in combType: 0 for name, 1 for type, 2 for address. Setting the text does
    // not reload the list; the click does, and some tests set txtSearch without it for that
    // reason.
    static void search(frmMgrList& w, int mode, const QString& text)
    {
        w.combType->setCurrentIndex(mode);
        w.txtSearch->setText(text);
        w.cmdSearch->click();
    }
    // The column name is pasted into the statement, so pass a plain column name; the id is bound
    // as a parameter. A null value comes back as an empty string, so a test for null must ask
    // scalarSys() directly.
    QString stored(const QString& column, qint64 listid) const
    {
        return m_folder->scalarSys(QStringLiteral("select %1 from mlist where listid=?").arg(column), {listid})
            .toString();
    }
    qint64 listCount() const { return m_folder->scalarSys(QStringLiteral("select count(*) from mlist")).toLongLong(); }

private slots:
    // SortFlags is static and survives the window, so without the reset a header click in one test
    // would change the sort direction in the next.
    void init()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_ui = std::make_unique<ScriptedUi>();
        m_jobsShown.reset();
        frmMgrList::SortFlags = {};
    }
    // The order matters. The list-in-use query goes first, because it may hold references to
    // locals of a test function that has already returned. The windows go next, with their
    // deferred deletions carried out at once, so that they are gone before the scripted boxes and
    // the folder with the databases are released.
    void cleanup()
    {
        ListInUse::setQuery({});
        Windows::destroyAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_ui.reset();
        m_folder.reset();
    }

    void window_layout();
    void load_newestOnTopAndSelected();
    void load_emptyList();
    void load_cellsOfMissingValues();
    void sort_headerClicks();
    void search_data();
    void search();
    void searchFoldsEveryLetter_data();
    void searchFoldsEveryLetter();
    void search_addressInAMissingListGivesOneBoxAndGoesOn();
    void search_selectedListNoLongerShown();
    void dup_twiceAndOfADuplicate();
    void dup_aQuoteInTheName();
    void dup_missingFileReportedAndNoRowLeft();
    void dup_selectedOnlyWhenTheSearchShowsIt();
    void edit_savedStaysInPlaceUntilReload();
    void edit_cancelled();
    void edit_failedUpdateShowsTheStoredTexts();
    void delete_answeredNo();
    void delete_refusedWhileAJobUsesIt();
    void delete_yesRemovesRowAndFiles();
    void new_cancelledKeepsTheSelection();
    void new_withImportShowsTheCountAndSelectsIt();
    void import_refusedWhileTheListIsSent_data();
    void import_refusedWhileTheListIsSent();
    void new_errorLoadingTypes();
    void merge_selectsTheNewList();
    void append_preselectsTargetAndKeepsTheSelection();
    void export_opensOnTheSelectedList();
    void browse_data();
    void browse();
    void searchJobs_data();
    void searchJobs();
    void reopened_startsAfresh();
    void screenshots();
};

void TestMgrList::window_layout()
{
    frmMgrList& w = open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Maillist Manager"));
    QStringList captions, keys, tooltips;
    // A separator counts as "|" among the captions and as an empty key, and gives no tooltip. That
    // is why twelve captions and keys stand against ten tooltips.
    for (QAction* a : w.Toolbar1->actions()) {
        captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
        keys << a->data().toString();
        if (!a->isSeparator())
            tooltips << a->toolTip();
    }
    QCOMPARE(captions,
             (QStringList{"New", "Dup", "Edit", "Delete", "|", "Import", "Export", "Merge", "Append", "|", "Browse",
                          "Search"}));
    // These keys are what press() looks up. Renaming one breaks every test that uses the button,
    // even if the caption stays the same.
    QCOMPARE(keys,
             (QStringList{"New", "Copy", "Properties", "Delete", "", "Open", "Export", "Merge", "Append", "",
                          "View Details", "Search"}));
    QCOMPARE(tooltips,
             (QStringList{"New Maillist", "Duplicate Maillist", "Edit Maillist", "Delete Maillist", "Import Email",
                          "Export Maillist", "Merge Maillists", "Append Emails to Maillist", "Browse Email",
                          "Search Jobs using the selected maillist"}));
    QStringList modes;
    for (int i = 0; i < w.combType->count(); ++i)
        modes << w.combType->itemText(i);
    QCOMPARE(modes, (QStringList{"List Name", "Type", "Email Address"}));
    QVERIFY(!w.combType->isEditable());
    QCOMPARE(w.cmdSearch->toolTip(), QStringLiteral("Search"));
    QStringList headers;
    for (int c = 0; c < w.ListView1->columnCount(); ++c)
        headers << w.ListView1->headerItem()->text(c);
    QCOMPARE(headers, (QStringList{"List Name", "List ID", "Type", "Create Time", "Count"}));
    QCOMPARE(w.ListView1->columnWidth(0), 269);
    QCOMPARE(w.ListView1->columnWidth(4), 67);
    QCOMPARE(w.Label1->buddy(), w.combType);
    // The mask leaves just the tab bit, so a button with a wider policy such as StrongFocus passes
    // too. What counts is that the keyboard can reach it.
    for (QAction* a : w.Toolbar1->actions())
        if (!a->isSeparator())
            QCOMPARE(w.Toolbar1->widgetForAction(a)->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

// The newest list has the highest id, so List ID descending puts it on top, and the window opens
// with that row selected.
void TestMgrList::load_newestOnTopAndSelected()
{
    m_folder->addList(QStringLiteral("First"));
    m_folder->addList(QStringLiteral("Second"), QStringLiteral("Partner"));
    // Only the second list gets a count. The first keeps a null, which must show as an empty cell
    // and not as 0.
    m_folder->execSys(QStringLiteral("update mlist set rec_count=12 where listid=2"));
    frmMgrList& w = open();
    QCOMPARE(shown(w), (Rows{{"Second", "2", "Partner", kToday, "12"}, {"First", "1", "Client", kToday, ""}}));
    QCOMPARE(selectedId(w), QStringLiteral("2"));
    // The id is also stored as data of the first cell, apart from the List ID text in column 1.
    QCOMPARE(w.ListView1->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("2"));
    // Sort key 1 is the List ID column, and order 1 is descending, as list 2 above list 1 shows.
    QCOMPARE(SortKey(w.ListView1), 1);
    QCOMPARE(SortOrder(w.ListView1), 1);
}

void TestMgrList::load_emptyList()
{
    frmMgrList& w = open();
    QCOMPARE(w.ListView1->topLevelItemCount(), 0);
    QCOMPARE(SortKey(w.ListView1), 1);
    // Commands that need a row do nothing; New still works.
    for (const char* key : {"Copy", "Properties", "Delete", "Open", "View Details"})
        press(w, key);
    // With no row to work on, the commands stay silent instead of reporting an error. The count
    // after it proves that Dup inserted nothing either.
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(listCount(), 0);
}

// Null type and date become empty cells, while a stored count of 0 is shown as "0". Together with
// the null count in the test above, this keeps "never counted" apart from "counted, none found".
void TestMgrList::load_cellsOfMissingValues()
{
    m_folder->execSys(QStringLiteral(
        "insert into mlist (listname, listtype, create_time, rec_count) values ('Bare', null, null, 0)"));
    frmMgrList& w = open();
    QCOMPARE(shown(w), (Rows{{"Bare", "1", "", "", "0"}}));
}

void TestMgrList::sort_headerClicks()
{
    for (const char* name : {"b", "a", "c"})
        m_folder->addList(QLatin1String(name));
    // The ids are b=1, a=2, c=3 and their counts 10, 9 and null. Sorted as text, "10" would come
    // before "9"; as numbers the ascending order is null, 9, 10, which gives c, a, b.
    m_folder->execSys(
        QStringLiteral("update mlist set rec_count = case listid when 1 then 10 when 2 then 9 else null end"));
    frmMgrList& w = open();
    QHeaderView* header = w.ListView1->header();
    // Right after opening, List ID sorts ascending.
    emit header->sectionClicked(1);
    // The window opened with List ID descending, so the first click on that header turns it round
    // to 1, 2, 3.
    QCOMPARE(names(w), (QStringList{"b", "a", "c"}));
    emit header->sectionClicked(4);  // Count as numbers: the empty one first
    QCOMPARE(names(w), (QStringList{"c", "a", "b"}));
    emit header->sectionClicked(4);
    // The second click on Count reverses it to 10, 9, null. The names happen to match the List ID
    // order above, but the step before it shows that the sort did change.
    QCOMPARE(names(w), (QStringList{"b", "a", "c"}));
    // A column not clicked before starts ascending, whatever direction the previous column had.
    emit header->sectionClicked(0);
    QCOMPARE(names(w), (QStringList{"a", "b", "c"}));
    // A reload keeps the sort.
    w.cmdSearch->click();
    QCOMPARE(names(w), (QStringList{"a", "b", "c"}));
}

void TestMgrList::search_data()
{
    // The rows rely on the three lists that search() adds: "Spring" (1), "spring friends" (2) and
    // "O'Brien's" (3), each with a single address.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Newest first, as the window opens.
    QTest::newRow("name, any case") << 0 << "SPRING" << QStringList{"spring friends", "Spring"};
    QTest::newRow("name with a quote") << 0 << "o'b" << QStringList{"O'Brien's"};
    // A name search does not trim its text: no name holds two blanks in a row, so nothing is
    // found, while the single blank in the next row finds "spring friends".
    QTest::newRow("name, blanks only") << 0 << "  " << QStringList{};
    QTest::newRow("name, a blank") << 0 << " " << QStringList{"spring friends"};
    QTest::newRow("name, statement text") << 0 << "' or ''='" << QStringList{};
    // If "_" stood for any character, "g_" would match the "g " in "spring friends".
    QTest::newRow("name, \"_\" is itself") << 0 << "g_" << QStringList{};
    // If "%" stood for any run of characters, "s%s" would match "spring friends", which starts and
    // ends with an s.
    QTest::newRow("name, \"%\" is itself") << 0 << "s%s" << QStringList{};
    QTest::newRow("type") << 1 << "part" << QStringList{"O'Brien's"};
    QTest::newRow("address") << 2 << "ANN@" << QStringList{"spring friends", "Spring"};
    QTest::newRow("address with a quote") << 2 << "o'brien" << QStringList{"O'Brien's"};
    QTest::newRow("address, \"_\" is itself") << 2 << "o_brien" << QStringList{};
    // An address search for blanks counts as no search at all and shows every list, unlike the
    // name search above.
    QTest::newRow("address, blanks only: every list")
        << 2 << "   " << QStringList{"O'Brien's", "spring friends", "Spring"};
    QTest::newRow("address, a word between blanks") << 2 << " ann " << QStringList{};
    QTest::newRow("empty text: every list") << 1 << "" << QStringList{"O'Brien's", "spring friends", "Spring"};
}

void TestMgrList::search()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const qint64 a = m_folder->addList(QStringLiteral("Spring"), QStringLiteral("Client"));
    const qint64 b = m_folder->addList(QStringLiteral("spring friends"), QStringLiteral("Friends"));
    const qint64 c = m_folder->addList(QStringLiteral("O'Brien's"), QStringLiteral("Partner"));
    // The two addresses differ in letter case and the search text is in capitals, so the
    // comparison has to fold both sides to find both lists.
    m_folder->addRecipient(a, {"ann@example.test"});
    m_folder->addRecipient(b, {"Ann@Example.test"});
    m_folder->addRecipient(c, {"o'brien@example.test"});
    frmMgrList& w = open();
    // This is the static helper with three arguments, not the test slot of the same name, which
    // takes none; the argument list decides.
    search(w, mode, text);
    QCOMPARE(names(w), expected);
    QVERIFY(m_ui->boxes.isEmpty());
}

// The letter pairs come from the shared FoldCases table, which supplies the stored text, the typed
// text and whether they should match.
void TestMgrList::searchFoldsEveryLetter_data()
{
    FoldCases::addColumns();
    FoldCases::addRows();
}

// By name, by type and by a contained address: each finds the list in any letter case.
void TestMgrList::searchFoldsEveryLetter()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    // The same text serves as name, type and address, so one list and one typed word cover the
    // three search modes.
    const qint64 listid = m_folder->addList(stored, stored);
    m_folder->addRecipient(listid, {stored});
    frmMgrList& w = open();
    // The modes run one after another in the same window. Each search must replace the rows of the
    // one before, or a mode that finds nothing would still show the earlier hit.
    for (const int mode : {0, 1, 2}) {
        search(w, mode, typed);
        QCOMPARE(names(w), found ? QStringList{stored} : QStringList{});
    }
    QVERIFY(m_ui->boxes.isEmpty());
}

// Two lists have a row in the system database but no list file. The list that does match was added
// after them, so finding it shows that the search carried on past both failures.
void TestMgrList::search_addressInAMissingListGivesOneBoxAndGoesOn()
{
    const qint64 gone = m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    const qint64 gone2 = m_folder->addList(QStringLiteral("Gone too"), QStringLiteral("Client"), false);
    const qint64 here = m_folder->addList(QStringLiteral("Here"));
    m_folder->addRecipient(here, {"x@example.test"});
    frmMgrList& w = open();
    search(w, 2, QStringLiteral("x@"));
    QCOMPARE(names(w), QStringList{"Here"});
    // One box for each missing file, in order of list id, although the window itself shows the
    // newest first.
    QCOMPARE(m_ui->boxes.size(), 2);
    QVERIFY(m_ui->boxes.at(0).text.contains(ConnStr::listDatabasePath(gone)));
    QVERIFY(m_ui->boxes.at(1).text.contains(ConnStr::listDatabasePath(gone2)));
    QCOMPARE(m_ui->boxes.at(0).title, applicationTitle());
}

// Beta is selected at opening and then filtered out. The selection becomes empty and does not jump
// to Alpha, so the next command cannot hit a list the user never chose.
void TestMgrList::search_selectedListNoLongerShown()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta"));
    frmMgrList& w = open();
    QCOMPARE(selectedId(w), QStringLiteral("2"));
    search(w, 0, QStringLiteral("alp"));
    QCOMPARE(names(w), QStringList{"Alpha"});
    QCOMPARE(selectedId(w), QString());
}

// A copy gets "Copy of " before the name of its source, even when that name is already taken:
// duplicating list 1 twice gives two lists named "Copy of Friends", told apart by their ids 2 and
// 3.
void TestMgrList::dup_twiceAndOfADuplicate()
{
    const qint64 source = m_folder->addList(QStringLiteral("Friends"), QStringLiteral("Friends"));
    m_folder->addRecipient(source, {"a@example.test"});
    m_folder->execSys(QStringLiteral("update mlist set rec_count=1"));
    frmMgrList& w = open();
    press(w, "Copy");
    QCOMPARE(selectedId(w), QStringLiteral("2"));
    // The first Dup moved the selection to the copy, so the source has to be selected again to be
    // duplicated a second time.
    w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("1")));
    press(w, "Copy");
    QCOMPARE(selectedId(w), QStringLiteral("3"));
    press(w, "Copy");  // of the duplicate just selected
    QCOMPARE(selectedId(w), QStringLiteral("4"));
    // The count is not carried over: the source shows 1 and the three copies show an empty cell.
    QCOMPARE(shown(w),
             (Rows{{"Copy of Copy of Friends", "4", "Friends", kToday, ""},
                   {"Copy of Friends", "3", "Friends", kToday, ""},
                   {"Copy of Friends", "2", "Friends", kToday, ""},
                   {"Friends", "1", "Friends", kToday, "1"}}));
    // The recipients themselves were copied, although the copies' count cells are empty.
    for (qint64 id : {2, 3, 4})
        QCOMPARE(m_folder->scalarList(id, QStringLiteral("select count(*) from email")).toLongLong(), 1);
    QVERIFY(m_ui->boxes.isEmpty());
}

// A quote in the name or the type must reach the new row unchanged, neither doubled nor ending the
// statement early.
void TestMgrList::dup_aQuoteInTheName()
{
    m_folder->addList(QStringLiteral("Joe's"), QStringLiteral("O'Type"));
    frmMgrList& w = open();
    press(w, "Copy");
    QCOMPARE(stored(QStringLiteral("listname"), 2), QStringLiteral("Copy of Joe's"));
    QCOMPARE(stored(QStringLiteral("listtype"), 2), QStringLiteral("O'Type"));
    QCOMPARE(w.ListView1->selectedRow()->text(0), QStringLiteral("Copy of Joe's"));
}

// The list has a row but no file. The box names the path of the missing file, and the table still
// holds one row, so a failed copy leaves no list behind that has nothing to open.
void TestMgrList::dup_missingFileReportedAndNoRowLeft()
{
    m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    frmMgrList& w = open();
    press(w, "Copy");
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.contains(ConnStr::listDatabasePath(1)));
    QCOMPARE(m_ui->lastBox().title, applicationTitle());
    QCOMPARE(listCount(), 1);
    QCOMPARE(names(w), QStringList{"Gone"});
}

void TestMgrList::dup_selectedOnlyWhenTheSearchShowsIt()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta"));
    frmMgrList& w = open();
    search(w, 0, QStringLiteral("alpha"));
    // Beta was selected at opening and the search hid it, so nothing is selected now and Dup would
    // have no source without this line.
    w.ListView1->showRow(w.ListView1->topLevelItem(0));
    press(w, "Copy");  // "Copy of Alpha" is shown under the search
    QCOMPARE(names(w), (QStringList{"Copy of Alpha", "Alpha"}));
    QCOMPARE(selectedId(w), QStringLiteral("3"));
    // Typed but not searched: the reload after the command applies it, and shows no copy.
    w.txtSearch->setText(QStringLiteral("beta"));
    press(w, "Copy");
    // Alpha, Beta and two copies. The second copy was made and stored even though the filter
    // "beta" keeps it out of sight, and with it goes the selection.
    QCOMPARE(listCount(), 4);
    QCOMPARE(names(w), QStringList{"Beta"});
    QCOMPARE(selectedId(w), QString());
}

void TestMgrList::edit_savedStaysInPlaceUntilReload()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta"));
    frmMgrList& w = open();
    emit w.ListView1->header()->sectionClicked(0);  // by name: Alpha, Beta
    w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("1")));
    // The callback runs when the dialog appears, while press() is still waiting for it. The
    // manager's changes can therefore be checked right after press().
    whenShown<frmEditList>([](frmEditList& d) {
        QCOMPARE(d.Text1->text(), QStringLiteral("Alpha"));
        QCOMPARE(d.Combo1->currentText(), QStringLiteral("Client"));
        // The manager passes the list to edit through this static member, which must be set before
        // the dialog shows.
        QCOMPARE(frmEditList::listid, 1);
        d.Text1->setText(QStringLiteral("Zulu's"));
        d.Combo1->setCurrentText(QStringLiteral("Own type"));
        d.Command3->click();
    });
    press(w, "Properties");
    // The new texts are written into the existing row without sorting again: "Zulu's" stays above
    // "Beta" although it comes later by name. The reload at the end of the test puts it in its
    // place.
    QCOMPARE(names(w), (QStringList{"Zulu's", "Beta"}));
    QCOMPARE(w.ListView1->topLevelItem(0)->text(2), QStringLiteral("Own type"));
    QCOMPARE(selectedId(w), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("listname"), 1), QStringLiteral("Zulu's"));
    QCOMPARE(stored(QStringLiteral("listtype"), 1), QStringLiteral("Own type"));
    // The update time is stored in ISO form with dashes, unlike the slashes expected in the Create
    // Time cells.
    QCOMPARE(stored(QStringLiteral("update_time"), 1), QDate::currentDate().toString(Qt::ISODate));
    w.cmdSearch->click();
    QCOMPARE(names(w), (QStringList{"Beta", "Zulu's"}));
}

void TestMgrList::edit_cancelled()
{
    m_folder->addList(QStringLiteral("Alpha"));
    frmMgrList& w = open();
    whenShown<frmEditList>([](frmEditList& d) {
        d.Text1->setText(QStringLiteral("Other"));
        d.Command2->click();
    });
    press(w, "Properties");
    QCOMPARE(names(w), QStringList{"Alpha"});
    QCOMPARE(stored(QStringLiteral("listname"), 1), QStringLiteral("Alpha"));
    // Null proves that no update ran at all. stored() would not do here, since it turns null into
    // an empty string.
    QVERIFY(m_folder->scalarSys(QStringLiteral("select update_time from mlist")).isNull());
}

// The trigger is added after the list, so the insert succeeds and every later update of mlist
// aborts with a text the test can recognise in the box. The row must then show the stored name,
// not the "Other" typed in the dialog.
void TestMgrList::edit_failedUpdateShowsTheStoredTexts()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->execSys(QStringLiteral(
        "create trigger keep before update on mlist begin select raise(abort, 'kept by the test'); end"));
    frmMgrList& w = open();
    whenShown<frmEditList>([](frmEditList& d) {
        d.Text1->setText(QStringLiteral("Other"));
        d.Command3->click();
    });
    press(w, "Properties");
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.contains(QStringLiteral("kept by the test")), qPrintable(m_ui->lastBox().text));
    QCOMPARE(shown(w), (Rows{{"Alpha", "1", "Client", kToday, ""}}));
}

void TestMgrList::delete_answeredNo()
{
    m_folder->addList(QStringLiteral("Alpha"));
    frmMgrList& w = open();
    // The answer has to be queued before the press, because the question is asked and answered
    // inside it.
    m_ui->answers = {Ui::AnswerNo};
    press(w, "Delete");
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().text, QStringLiteral("Delete : Alpha"));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Delete "));
    QCOMPARE(m_ui->lastBox().buttons, Ui::YesNo);
    QCOMPARE(names(w), QStringList{"Alpha"});
    QCOMPARE(listCount(), 1);
}

void TestMgrList::delete_refusedWhileAJobUsesIt()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Used"));
    m_folder->addJob(QStringLiteral("Job"), listid, m_folder->addMessage(QStringLiteral("Hi")));
    frmMgrList& w = open();
    m_ui->answers = {Ui::AnswerYes};
    press(w, "Delete");
    // The question comes first and the check for jobs second, so the Yes is needed to reach the
    // refusal at all. Row and file both have to survive it.
    QCOMPARE(
        m_ui->boxTexts(),
        (QStringList{"Delete : Used", "You cannot delete this maillist, becase it is being used in other jobs !"}));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Maillist Manager"));
    QCOMPARE(names(w), QStringList{"Used"});
    QVERIFY(QFileInfo::exists(ConnStr::listDatabasePath(listid)));
}

void TestMgrList::delete_yesRemovesRowAndFiles()
{
    m_folder->addList(QStringLiteral("Keep"));
    const qint64 doomed = m_folder->addList(QStringLiteral("Doomed"));
    frmMgrList& w = open();
    // The newest list is selected at opening. Checking this first makes sure that the Yes below
    // removes "Doomed" and not "Keep".
    QCOMPARE(selectedId(w), QStringLiteral("2"));
    m_ui->answers = {Ui::AnswerYes};
    press(w, "Delete");
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(names(w), QStringList{"Keep"});
    QCOMPARE(listCount(), 1);
    QVERIFY(!QFileInfo::exists(ConnStr::listDatabasePath(doomed)));
}

void TestMgrList::new_cancelledKeepsTheSelection()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta"));
    frmMgrList& w = open();
    // The older list is chosen on purpose. A reload that simply selected the top row, as opening
    // does, would give 2 and fail the check at the end.
    w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("1")));
    whenShown<frmNewList>([](frmNewList& d) {
        QCOMPARE(d.Text1->text(), QString());
        QCOMPARE(d.Combo1->currentText(), QStringLiteral("Customer"));
        // 0 means that no list has been created; cancelling must leave the manager without a new
        // id to select.
        QCOMPARE(frmNewList::listid, 0);
        d.Command2->click();
    });
    press(w, "New");
    QCOMPARE(listCount(), 2);
    QCOMPARE(selectedId(w), QStringLiteral("1"));
}

void TestMgrList::new_withImportShowsTheCountAndSelectsIt()
{
    m_folder->addList(QStringLiteral("Alpha"));
    const QString file = m_folder->file(QStringLiteral("new.txt"));
    {
        // The block ends the life of the file object, which flushes and closes it before the
        // import reads the file.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a@example.test,A\r\nb@example.test,B\r\n");
    }
    frmMgrList& w = open();
    w.ListView1->showRow(w.ListView1->topLevelItem(0));
    bool importShown = false;
    // The import window opens from inside the new-list dialog, so its callback is set up within
    // the outer one, before the click that opens it. importShown guards against a callback that
    // never ran, whose checks would otherwise be skipped without notice.
    whenShown<frmNewList>([&importShown, file](frmNewList& d) {
        d.Text1->setText(QStringLiteral("Imported"));
        whenShown<frmImport>([&importShown, file](frmImport& import) {
            importShown = true;
            QCOMPARE(import.Frame1->title(), QStringLiteral(" List : Imported "));
            import.Text1->setText(file);
            import.cmdImport->click();
            import.close();
        });
        d.cmdImport->click();
    });
    press(w, "New");
    QVERIFY(importShown);
    QCOMPARE(m_ui->boxes.size(), 1);  // the import's summary
    QCOMPARE(selectedId(w), QStringLiteral("2"));
    // The two lines of the file appear as count 2 on the new top row, so the manager reloaded
    // after the import and not just after the list was created.
    QCOMPARE(shown(w).at(0), (QStringList{"Imported", "2", "Customer", kToday, "2"}));
}

void TestMgrList::import_refusedWhileTheListIsSent_data()
{
    QTest::addColumn<bool>("thisList");
    // The second case is the counterpart: a job sending a different list must not block this
    // import.
    QTest::newRow("this list is being sent") << true;
    QTest::newRow("another list is being sent") << false;
}

// The manager's Import into the list a job is sending adds no row under the pass.
void TestMgrList::import_refusedWhileTheListIsSent()
{
    QFETCH(bool, thisList);
    const qint64 other = m_folder->addList(QStringLiteral("Other"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(target, {"old@example.test"});
    // Replaces the question "is this list being sent?" with a fixed answer for one id. The lambda
    // refers to locals of this function, so cleanup() has to remove it.
    ListInUse::setQuery([&](qint64 id) { return id == (thisList ? target : other); });
    const QString file = m_folder->file(QStringLiteral("more.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a@example.test,A\r\nb@example.test,B\r\n");
    }
    frmMgrList& w = open();
    // Import works on the selected row, and Target is selected because it was added last.
    QCOMPARE(selectedId(w), QString::number(target));
    bool importShown = false;
    whenShown<frmImport>([&importShown, file](frmImport& import) {
        importShown = true;
        import.Text1->setText(file);
        import.cmdImport->click();
        import.close();
    });
    press(w, "Open");
    QVERIFY(importShown);
    const qint64 rows = m_folder->scalarList(target, QStringLiteral("select count(*) from email")).toLongLong();
    QCOMPARE(m_ui->boxes.size(), 1);
    // A refusal shows its reason, adds nothing to the one address already there and leaves rtn at
    // 0. An import that runs adds two addresses, 1 + 2 = 3, and sets rtn to 1.
    if (thisList) {
        QCOMPARE(m_ui->lastBox().text,
                 QStringLiteral("The maillist Target is being sent by a running job. "
                                "Import into it when the job has ended !"));
        QCOMPARE(m_ui->lastBox().title, QStringLiteral("Import Maillist"));
        QCOMPARE(rows, 1);
        QCOMPARE(frmImport::rtn, 0);
    } else {
        QVERIFY(m_ui->lastBox().text.startsWith(QStringLiteral("Total Number of Records Imported : 2")));
        QCOMPARE(rows, 3);
        QCOMPARE(frmImport::rtn, 1);
    }
}

void TestMgrList::new_errorLoadingTypes()
{
    m_folder->addList(QStringLiteral("Alpha"));
    frmMgrList& w = open();
    // The database is removed once the manager is already open, so the failure arises when New
    // loads its types and not during the opening.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("sys.mdb"))));
    press(w, "New");
    QVERIFY(!m_ui->boxes.isEmpty());
    // 14 is SQLite's code for a database file that cannot be opened. The first box is checked
    // because further ones may follow.
    QVERIFY2(m_ui->boxes.first().text.startsWith(QStringLiteral("New Maillist Error #  14 was generated by SQLite\r")),
             qPrintable(m_ui->boxes.first().text));
    // windowExists() is asked first, since window() is also the call that open() uses to get a
    // window to show. The dialog must not stay visible after its types failed to load.
    QVERIFY(!windowExists<frmNewList>() || !window<frmNewList>().isVisible());
}

void TestMgrList::merge_selectsTheNewList()
{
    const qint64 a = m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta"));
    m_folder->addRecipient(a, {"a@example.test"});
    frmMgrList& w = open();
    // Alpha is selected beforehand, so ending on list 3 shows that the merge moved the selection.
    w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("1")));
    whenShown<frmMerge>([a](frmMerge& m) {
        QCOMPARE(m.windowTitle(), QStringLiteral("Merge Maillists"));
        QCOMPARE(m.Frame1->title(), QStringLiteral(" Select Maillists to be merged: "));
        QCOMPARE(m.cmdOK->text(), QStringLiteral("Merge"));
        QCOMPARE(m.Combo1->currentText(), QStringLiteral("Customer"));
        QCOMPARE(m.txtListname->text(), QString());
        m.txtListname->setText(QStringLiteral("Merged"));
        // The merge window lists the oldest first, so list id 1 stands at index 0, the reverse of
        // the manager's opening order.
        m.ListView1->topLevelItem(int(a - 1))->setCheckState(0, Qt::Checked);
        m.cmdOK->click();
        m.close();
    });
    press(w, "Merge");
    QCOMPARE(selectedId(w), QStringLiteral("3"));
    QCOMPARE(shown(w).at(0), (QStringList{"Merged", "3", "Customer", kToday, "1"}));
}

void TestMgrList::append_preselectsTargetAndKeepsTheSelection()
{
    const qint64 a = m_folder->addList(QStringLiteral("Alpha"));
    const qint64 b = m_folder->addList(QStringLiteral("Beta"));
    m_folder->addRecipients(b, 3);
    frmMgrList& w = open();
    // Alpha becomes the target because it is selected here; otherwise the target would be Beta,
    // the newest.
    w.ListView1->showRow(w.ListView1->rowByTag(QString::number(a)));
    whenShown<frmAppend>([b](frmAppend& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Append Maillists"));
        QCOMPARE(d.Frame1->title(), QStringLiteral(" Select Maillists: "));
        QCOMPARE(d.cmdOK->text(), QStringLiteral("Append"));
        QCOMPARE(d.combMaillist->currentText(), QStringLiteral("1-Alpha"));
        d.ListView1->topLevelItem(int(b - 1))->setCheckState(0, Qt::Checked);
        d.cmdOK->click();
        d.close();
    });
    press(w, "Append");
    QCOMPARE(selectedId(w), QString::number(a));
    // Alpha started empty and received Beta's three addresses. It is the second row because Beta,
    // with the higher id, is above it.
    QCOMPARE(shown(w).at(1), (QStringList{"Alpha", "1", "Client", kToday, "3"}));
}

void TestMgrList::export_opensOnTheSelectedList()
{
    m_folder->addList(QStringLiteral("Alpha"));
    m_folder->addList(QStringLiteral("Beta's"));
    frmMgrList& w = open();
    w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("2")));
    // This local hides the helper shown() for the rest of the function, so the rows are read
    // through names().
    bool shown = false;
    whenShown<frmExport>([&shown](frmExport& e) {
        shown = true;
        QCOMPARE(e.listId(), 2);
        QCOMPARE(e.Frame1->title(), QStringLiteral(" Export maillist : 2-Beta's"));
        e.close();
    });
    press(w, "Export");
    QVERIFY(shown);
    QCOMPARE(names(w), (QStringList{"Beta's", "Alpha"}));
}

void TestMgrList::browse_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QStringList>("addresses");
    // In the order of the ids the addresses get, which is also the order expected from the
    // browser.
    const QStringList all{"ann@example.test", "bob@example.test", "ann.b@other.test"};
    QTest::newRow("button") << 0 << "" << false << all;
    QTest::newRow("double click") << 0 << "" << true << all;
    // A search by name picks lists, not addresses, so the browser still shows all three. Only an
    // address search narrows what the browser lists.
    QTest::newRow("searched by name") << 0 << "Sp" << false << all;
    QTest::newRow("searched by address") << 2 << "ANN" << false << QStringList{"ann@example.test", "ann.b@other.test"};
    QTest::newRow("address search of blanks") << 2 << "   " << false << all;
    // The browser gets the box's text trimmed, whether searched with or not.
    QTest::newRow("address typed between blanks") << 2 << "  bob " << false << QStringList{"bob@example.test"};
}

void TestMgrList::browse()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(bool, doubleClick);
    QFETCH(QStringList, addresses);
    const qint64 listid = m_folder->addList(QStringLiteral("Spring"));
    for (const char* address : {"ann@example.test", "bob@example.test", "ann.b@other.test"})
        m_folder->addRecipient(listid, {address});
    frmMgrList& w = open();
    // The search uses the trimmed text, because "  bob " with its blanks would find no list and
    // leave no row to browse. The original text is then put back into the box without a click,
    // which is the state the browser has to cope with.
    search(w, mode, text.trimmed().isEmpty() ? text : text.trimmed());
    w.txtSearch->setText(text);
    QCOMPARE(w.ListView1->topLevelItemCount(), 1);
    w.ListView1->showRow(w.ListView1->topLevelItem(0));
    QString caption;
    QStringList seen;
    bool shown = false;
    whenShown<frmemail>([&](frmemail& b) {
        shown = true;
        caption = b.windowTitle();
        const auto rs = b.adoPrimaryRS;
        // If the browser has no recordset the loop is skipped, seen stays empty and the comparison
        // below fails instead of the test crashing.
        for (int r = 0; rs && r < rs->RecordCount(); ++r)
            seen << rs->valueAt(r, rs->fieldIndex(QStringLiteral("email"))).toString();
        b.close();
    });
    if (doubleClick)
        emit w.ListView1->itemDoubleClicked(w.ListView1->topLevelItem(0), 0);
    else
        press(w, "View Details");
    QVERIFY(shown);
    QCOMPARE(caption, QStringLiteral("Maillist [ 1-Spring ]"));
    QCOMPARE(seen, addresses);
    // The browser wrote the true count on closing, and the reload shows it (under the
    // box's text as it stands: with its blanks, an address search shows no list).
    QCOMPARE(stored(QStringLiteral("rec_count"), listid), QStringLiteral("3"));
    // For "  bob " in address mode all three conditions are false, so the reload shows no list.
    // Text of blanks only passes through the last condition, as it shows every list.
    if (text == text.trimmed() || mode != 2 || text.trimmed().isEmpty())
        QCOMPARE(w.ListView1->topLevelItem(0)->text(4), QStringLiteral("3"));
    else
        QCOMPARE(w.ListView1->topLevelItemCount(), 0);
}

void TestMgrList::searchJobs_data()
{
    QTest::addColumn<bool>("anyList");
    QTest::newRow("selected list") << true;
    QTest::newRow("no list") << false;
}

void TestMgrList::searchJobs()
{
    QFETCH(bool, anyList);
    if (anyList) {
        m_folder->addList(QStringLiteral("Alpha"));
        m_folder->addList(QStringLiteral("Beta"));
    }
    frmMgrList& w = open();
    // The list that is not selected by default, so the id passed to the host must come from the
    // selection.
    if (anyList)
        w.ListView1->showRow(w.ListView1->rowByTag(QStringLiteral("1")));
    press(w, "Search");
    // Checks the outer optional before it is dereferenced. In the case without lists the callback
    // must still arrive, carrying an empty id.
    QVERIFY(m_jobsShown.has_value());
    QCOMPARE(*m_jobsShown, anyList ? std::optional<QString>(QStringLiteral("1")) : std::nullopt);
    QVERIFY(w.isVisible());
}

void TestMgrList::reopened_startsAfresh()
{
    m_folder->addList(QStringLiteral("b"));
    m_folder->addList(QStringLiteral("a"));
    // A QPointer turns null when its object is deleted, which is how the test sees that closing
    // destroyed the window and did not just hide it.
    QPointer<frmMgrList> w = &open();
    search(*w, 1, QStringLiteral("Client"));
    emit w->ListView1->header()->sectionClicked(0);  // name ascending; its flag stays for the next opening
    w->close();
    // Carries out the deletion that close() only scheduled; without it the second open() could
    // still meet the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    frmMgrList& again = open();
    QCOMPARE(again.combType->currentIndex(), 0);
    QCOMPARE(again.txtSearch->text(), QString());
    // Search mode, text and the active sort are back at their defaults: list 2, "a", stands above
    // list 1, "b".
    QCOMPARE(names(again), (QStringList{"a", "b"}));  // List ID descending
    emit again.ListView1->header()->sectionClicked(0);
    // SortFlags outlives the window. The name column was last sorted ascending in the closed one,
    // so its next click sorts descending: b, a.
    QCOMPARE(names(again), (QStringList{"b", "a"}));  // name continues its alternation
}

// Skipped unless PP_SCREENSHOT_DIR names a folder. save() returns false when it cannot write
// there, which fails the test.
void TestMgrList::screenshots()
{
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    for (const char* name : {"Spring customers", "Partners", "O'Brien's friends", "Newsletter"})
        m_folder->addRecipients(m_folder->addList(QLatin1String(name)), 5);
    // The fourth list keeps its null count, so the picture shows an empty Count cell as well as
    // filled ones.
    m_folder->execSys(QStringLiteral("update mlist set rec_count=5 where listid<4"));
    frmMgrList& w = open();
    // Runs the event loop for a moment so that the window is laid out and painted before it is
    // grabbed.
    QTest::qWait(300);
    QVERIFY(w.grab().save(folder + QStringLiteral("/mgrlist.png")));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here as
// well; without it the program would not link.
PP_TEST_MAIN(TestMgrList)
#include "tst_mgrlist.moc"
