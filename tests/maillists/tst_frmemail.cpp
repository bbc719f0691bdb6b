/*
 * Drives the recipient grid window of a maillist end to end, against a list database built anew in
 * a temporary program folder, with message boxes answered by a script. A test starts from the same
 * three recipients, opens the window through opened() or shown(), then acts by click handler, key
 * press or a write into the grid's model. Results are compared in up to three places that must
 * agree: the recordset, the grid with its status panel, and the database files read past the
 * window. Much of the suite concerns when pending changes reach the file, which differs between
 * browsing and editing, and when the list's stored count is written. Windows have to be destroyed
 * before the scripted answers and the folder they work on.
 */
#include "FoldCases.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ListInUse.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/RecipientStatements.h"
#include "maillists/frmemail.h"
#include "widgets/RecordsetGrid.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {
// The title the tests expect on the window's message boxes.
const QString kApp = QStringLiteral("Pelicanpost");

// Collects one field in recordset order, so a single comparison checks content, order and number
// of rows. The recordset must not be null, which it is after a failed load; an empty one gives an
// empty list.
QStringList column(const std::shared_ptr<Recordset>& rs, int field)
{
    QStringList out;
    for (int r = 0; r < rs->RecordCount(); ++r)
        out << rs->valueAt(r, field).toString();
    return out;
}
}

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot named
// before that ending. init() and cleanup() run around each such row as well, so no row sees what
// another one wrote.
class TestFrmEmail : public QObject {
    Q_OBJECT

private:
    // Holds the files the window reads and writes, so it has to outlive the window; cleanup() lets
    // go of it last.
    std::unique_ptr<TestProgramFolder> m_folder;
    // Records boxes, beeps and the busy state. Answers have to be set before the call that asks,
    // because the box is answered inside that call.
    std::unique_ptr<ScriptedUi> m_ui;
    // Set by init() from addList(); it is the listid in the system database and part of the list
    // file's name.
    qint64 m_list = 0;

    // The rows every test starts from: three recipients, in this order of mid.
    void addThree()
    {
        // The values follow the select's column order: email, fname, lname, title, contact,
        // company, memo. This row has mid 1. The quote in the last name tests quoting in searches,
        // and "b memo" puts it second when sorted by memo.
        m_folder->addRecipient(m_list,
                               {QStringLiteral("ann@x.test"), QStringLiteral("Ann"), QStringLiteral("O'Brien"),
                                QStringLiteral("Ms"), QString(), QStringLiteral("Acme"), QStringLiteral("b memo")});
        // mid 2. Brown shares "br" with O'Brien, the company holds a literal percent sign, and "c
        // memo" sorts last.
        m_folder->addRecipient(m_list,
                               {QStringLiteral("bob@x.test"), QStringLiteral("Bob"), QStringLiteral("Brown"),
                                QStringLiteral("Mr"), QString(), QStringLiteral("100% Ltd"), QStringLiteral("c memo")});
        // mid 3. It carries a literal underscore and two blanks in a row for the search cases, and
        // "a memo" sorts first, so sorting by memo gives another order than mid.
        m_folder->addRecipient(m_list,
                               {QStringLiteral("cy@x.test"), QStringLiteral("Cy"), QStringLiteral("Lo_w"),
                                QStringLiteral("Dr"), QString(), QStringLiteral("Big  Co"), QStringLiteral("a memo")});
    }
    // The caller's preparation, as the job tabs do it.
    frmemail& opened()
    {
        // A second call while the window exists reaches the same window; openedAsACallerDoes()
        // relies on that inside its timer.
        frmemail& w = window<frmemail>();
        w.Load_db(ConnStr::listFile(m_list), QStringLiteral("Friends"), static_cast<qint32>(m_list));
        return w;
    }
    // For tests that need keyboard focus, visibility or real widths. A window that fails to become
    // active gives a warning and not a failure, so a later focus check may be the one that fails.
    frmemail& shown()
    {
        frmemail& w = opened();
        w.show();
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("the browser did not become active");
        return w;
    }
    static void key(frmemail& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Key events belong to the focused child, so that child's own handling is tested together
        // with the window's. Without a focused child the window gets the key.
        QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
        QTest::keyClick(target, k, m);
    }
    // The text counts from 1 while currentRow() counts from 0: row 1 of three reads "Record: 2/3".
    // An empty list reads "Record: 0/0".
    static QString position(const frmemail& w) { return w.StatusPanel(1)->text(); }
    // Writes through the model without opening a cell editor, so the grid's edit triggers play no
    // part here. A failed QVERIFY leaves this helper and marks the test failed, but the calling
    // test runs on.
    static void type(frmemail& w, int row, int col, const QString& text)
    {
        QAbstractItemModel* m = w.grdDataGrid->model();
        QVERIFY(m->setData(m->index(row, col), text));
    }
    // Null as long as no count has been written for the list, which is how tests prove that the
    // window neither closed nor saved its count.
    QVariant recCount() const
    {
        return m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_list});
    }
    // Asks the list file and not the window's recordset, so rows still pending in the grid are not
    // counted.
    qint64 rowsInFile() const
    {
        return m_folder->scalarList(m_list, QStringLiteral("select count(*) from email")).toLongLong();
    }
    bool enabled(const frmemail& w, const char* key) const { return w.ToolbarButton(QLatin1String(key))->isEnabled(); }
    // Afterwards w may refer to a destroyed window. Use it again only if the close was refused, or
    // after asking windowExists() or a QPointer.
    void closeByFrame(frmemail& w)
    {
        QPointer<frmemail> p(&w);
        w.close();
        // An accepted close leaves the deletion to a posted event, and no event loop runs here to
        // deliver it. Without this line the window would still exist in the checks that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void init();
    void cleanup();

    void statements_data();
    void statements();
    void search_data();
    void search();
    void searchFoldsEveryLetter_data();
    void searchFoldsEveryLetter();

    void openedAsACallerDoes();
    void layoutAndBrowseState();
    void failedLoad();
    void callerSearchBeforeShowing();
    void moves();
    void movesOnAnEmptyList();
    void keys_data();
    void keys();
    void tabLeavesTheGrid();
    void escWhileEditingDoesNothing();
    void escWhileBrowsingWritesTheCount();
    void addThenUndo();
    void addWrittenWhenTheRowIsLeft();
    void addedRowTakesAnAddress();
    void addedRowNeverTypedIntoIsDropped_data();
    void addedRowNeverTypedIntoIsDropped();
    void editThenUpdate();
    void failedUpdateKeepsTheEdits();
    void deleteCurrentRow();
    void deleteLastRowLeavesNoCurrentRow();
    void trunc_data();
    void trunc();
    void refusedWhileTheListIsSent_data();
    void refusedWhileTheListIsSent();
    void changesWaitWhileTheListIsSent_data();
    void changesWaitWhileTheListIsSent();
    void countRule_data();
    void countRule();
    void closingKeepsPendingRows();
    void closingWithChangesThatCannotBeWritten_data();
    void closingWithChangesThatCannotBeWritten();
    void modelContract();
    void screenshots();
};

// The list has to exist before addThree(), which files the recipients under m_list.
void TestFrmEmail::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    m_list = m_folder->addList(QStringLiteral("Friends"));
    addThree();
}

void TestFrmEmail::cleanup()
{
    // Some tests install a query that captures their local variables by reference. Those are gone
    // by now, so the query has to go before destroying a window could ask it again.
    ListInUse::setQuery({});
    // Windows go first because they still hold a recordset on the list file and may use the
    // scripted boxes. This also clears up after a test that stopped early with its window open.
    Windows::destroyAll();
    m_ui.reset();
    m_folder.reset();
}

// ---------------------------------------------------------------- statements

void TestFrmEmail::statements_data()
{
    // searchIndex and sortIndex are positions in the two combo boxes, where 0 is the prompt and 1
    // to 9 are the selected columns in order. tail is what must follow the fixed select, and
    // params are the bound values.
    QTest::addColumn<int>("searchIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortIndex");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QVariantList>("params");
    // The C++ literal '\\' is a single backslash in the SQL. Both sides go through upper(), so the
    // bound text can stay as it was typed.
    const QString like = QStringLiteral(" like upper(?) escape '\\'");
    QTest::newRow("nothing") << 0 << QString() << 0 << QString() << QVariantList{};
    // A condition needs both a column and a text; with either one missing the where clause falls
    // away and nothing is bound.
    QTest::newRow("no column, a text") << 0 << QStringLiteral("ann") << 0 << QString() << QVariantList{};
    QTest::newRow("a column, no text") << 3 << QString() << 0 << QString() << QVariantList{};
    // Column 3 is lname. The quote needs no doubling because the text travels as a bound
    // parameter: o'b becomes %o'b%.
    QTest::newRow("lastname") << 3 << QStringLiteral("o'b") << 0 << QStringLiteral(" where upper(email.lname)") + like
                              << QVariantList{QStringLiteral("%o'b%")};
    // Column 9 is remark and 7 is memo. The where clause has to come before the order by.
    QTest::newRow("reason, sorted by memo")
        << 9 << QStringLiteral("550") << 7
        << QStringLiteral(" where upper(email.remark)") + like + QStringLiteral(" order by email.memo")
        << QVariantList{QStringLiteral("%550%")};
    QTest::newRow("wildcards stand for themselves")
        << 1 << QStringLiteral("5%_\\") << 0 << QStringLiteral(" where upper(email.email)") + like
        << QVariantList{QStringLiteral("%5\\%\\_\\\\%")};
    // The text is not trimmed: two blanks search for two blanks.
    QTest::newRow("blanks are a text") << 6 << QStringLiteral("  ") << 0
                                       << QStringLiteral(" where upper(email.company)") + like
                                       << QVariantList{QStringLiteral("%  %")};
    QTest::newRow("sort only") << 0 << QString() << 9 << QStringLiteral(" order by email.remark") << QVariantList{};
    // 10 and -1 lie outside 1 to 9 and count as no choice, so the plain select comes back instead
    // of an error.
    QTest::newRow("out of range") << 10 << QStringLiteral("x") << -1 << QString() << QVariantList{};
}

void TestFrmEmail::statements()
{
    QFETCH(int, searchIndex);
    QFETCH(QString, text);
    QFETCH(int, sortIndex);
    QFETCH(QString, tail);
    QFETCH(QVariantList, params);
    // The select ends with a blank and a tail starts with one, so two blanks stand between them.
    // The comparison is exact, blanks and letter case included.
    const QString select = QStringLiteral("select email.email,email.fname,email.lname,email.title,email.contact,"
                                          "email.company,email.memo,email.status,email.remark from email ");
    const auto s = RecipientStatements::search(searchIndex, text, sortIndex);
    QCOMPARE(s.sql, select + tail);
    QCOMPARE(s.params, params);
    // The first load sorts by mid, while a search without a sort column has no order by at all.
    QCOMPARE(RecipientStatements::load().sql, select + QStringLiteral("Order by mid"));
}

void TestFrmEmail::search_data()
{
    // emails holds the addresses expected in the grid, in grid order.
    QTest::addColumn<int>("searchIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortIndex");
    QTest::addColumn<QStringList>("emails");
    const QStringList all{QStringLiteral("ann@x.test"), QStringLiteral("bob@x.test"), QStringLiteral("cy@x.test")};
    QTest::newRow("no column") << 0 << QStringLiteral("bob") << 0 << all;
    QTest::newRow("no text") << 3 << QString() << 0 << all;
    // BR is found in O'Brien as well as in Brown, so both the folding of case and the match inside
    // a word are covered.
    QTest::newRow("lastname, any case") << 3 << QStringLiteral("BR") << 0
                                        << QStringList{QStringLiteral("ann@x.test"), QStringLiteral("bob@x.test")};
    QTest::newRow("a quote") << 3 << QStringLiteral("o'b") << 0 << QStringList{QStringLiteral("ann@x.test")};
    QTest::newRow("a percent sign") << 6 << QStringLiteral("0%") << 0 << QStringList{QStringLiteral("bob@x.test")};
    // Taken as a wildcard, o_ would also find O'Brien and Brown. As a literal it is found in Lo_w
    // alone.
    QTest::newRow("an underscore") << 3 << QStringLiteral("o_") << 0 << QStringList{QStringLiteral("cy@x.test")};
    // Of the three companies, only "Big  Co" has two blanks in a row.
    QTest::newRow("only blanks") << 6 << QStringLiteral("  ") << 0 << QStringList{QStringLiteral("cy@x.test")};
    // The memos in order of mid are b, c, a, so sorting puts the third recipient first.
    QTest::newRow("sorted by memo") << 0 << QString() << 7
                                    << QStringList{QStringLiteral("cy@x.test"), QStringLiteral("ann@x.test"),
                                                   QStringLiteral("bob@x.test")};
    // The condition finds all three, and sorting by first name gives Ann, Bob, Cy, the same order
    // as mid.
    QTest::newRow("found and sorted") << 1 << QStringLiteral("x.TEST") << 2 << all;
}

// Through the window, as the search button runs it.
void TestFrmEmail::search()
{
    QFETCH(int, searchIndex);
    QFETCH(QString, text);
    QFETCH(int, sortIndex);
    QFETCH(QStringList, emails);
    frmemail& w = opened();
    w.combSearch->setCurrentIndex(searchIndex);
    w.txtSearch->setText(text);
    w.combSort->setCurrentIndex(sortIndex);
    // Goes through the button's signal, so its connection is tested too; other tests call
    // cmdSearch_Click() directly.
    w.cmdSearch->click();
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(column(w.adoPrimaryRS, 0), emails);
    QCOMPARE(w.grdDataGrid->model()->rowCount(), emails.size());
    // A search starts again at its first row, wherever the window stood before.
    QCOMPARE(position(w), QStringLiteral("Record: 1/%1").arg(emails.size()));
}

void TestFrmEmail::searchFoldsEveryLetter_data()
{
    // The rows bring the stored text, the typed text and whether the one must find the other.
    FoldCases::addColumns();
    FoldCases::addRows();
}

// By address and by last name, as the search button runs it.
void TestFrmEmail::searchFoldsEveryLetter()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    // With the three standard rows gone, the result can only be the one stored text or nothing.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    // The same text serves as address and as last name, so both passes of the loop expect the same
    // answer.
    m_folder->addRecipient(m_list, {stored, QString(), stored});
    frmemail& w = opened();
    // 1 is the address and 3 the last name. Both searches use one window, so the second also has
    // to replace the result of the first.
    for (const int searchIndex : {1, 3}) {
        w.combSearch->setCurrentIndex(searchIndex);
        w.txtSearch->setText(typed);
        w.cmdSearch->click();
        QCOMPARE(column(w.adoPrimaryRS, 0), found ? QStringList{stored} : QStringList{});
    }
    QVERIFY(m_ui->boxes.isEmpty());
}

// ---------------------------------------------------------------- opening

void TestFrmEmail::openedAsACallerDoes()
{
    QString seenTitle;
    QString seenPosition;
    int seenRows = -1;
    // exec() blocks until the window closes, so the looking and the closing have to be queued
    // beforehand and run from its event loop. The captured locals are still alive then, because
    // exec() returns before this function does.
    QTimer::singleShot(0, [&] {
        frmemail& w = window<frmemail>();
        seenTitle = w.windowTitle();
        seenPosition = position(w);
        seenRows = w.grdDataGrid->model()->rowCount();
        // Moves off the first row before closing, so the next opening can show that the position
        // was not kept.
        key(w, Qt::Key_End);
        w.close();
    });
    frmemail& w = opened();
    w.setWindowTitle(QStringLiteral("Maillist [ %1-Friends ]").arg(m_list));
    // A close from outside ends the dialog as rejected, and only then do the values noted by the
    // timer hold.
    QCOMPARE(w.exec(), int(QDialog::Rejected));
    QCOMPARE(seenTitle, QStringLiteral("Maillist [ %1-Friends ]").arg(m_list));
    QCOMPARE(seenPosition, QStringLiteral("Record: 1/3"));
    QCOMPARE(seenRows, 3);
    // Closing has written the count, though nothing was changed.
    QCOMPARE(recCount().toInt(), 3);
    // The event loop of exec() has ended, so the pending deletion has to be delivered by hand
    // before asking whether the window exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!windowExists<frmemail>());

    // The next opening starts afresh.
    frmemail& again = opened();
    QCOMPARE(again.combSearch->currentIndex(), 0);
    QCOMPARE(again.combSort->currentIndex(), 0);
    QVERIFY(again.txtSearch->text().isEmpty());
    QCOMPARE(position(again), QStringLiteral("Record: 1/3"));
}

void TestFrmEmail::layoutAndBrowseState()
{
    frmemail& w = shown();
    // The title given to Load_db() stands until a caller sets another one, as
    // openedAsACallerDoes() does.
    QCOMPARE(w.windowTitle(), QStringLiteral("Friends"));
    QStringList captions;
    for (int c = 0; c < w.grdDataGrid->model()->columnCount(); ++c)
        captions << w.grdDataGrid->model()->headerData(c, Qt::Horizontal).toString();
    // The outer brackets are needed: without them the macro would take the commas of the list as
    // separate arguments.
    QCOMPARE(captions,
             (QStringList{"Email", "Firstname", "Lastname", "Title", "Contact", "Company", "Memo", "Status",
                          "Fail Reason"}));
    QCOMPARE(w.combSearch->itemText(0), QStringLiteral("-- Search By --"));
    QCOMPARE(w.combSort->itemText(0), QStringLiteral("-- Sort By --"));
    QCOMPARE(w.combSearch->itemText(9), QStringLiteral("Reason"));
    QCOMPARE(w.cmdSearch->toolTip(), QStringLiteral("Search"));
    QStringList keys;
    // A separator has no caption of its own worth comparing, so it is noted as a bar and its place
    // in the bar's order is checked too.
    for (QAction* a : w.Toolbar1->actions())
        keys << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(
        keys,
        (QStringList{"Add", "Edit", "Delete", "Update", "Undo", "|", "Trunc", "|", "First", "Prior", "Next", "Last"}));
    // Shares of the grid's width when the rows were bound.
    const int width = w.grdDataGrid->width();
    // Whole-number division: a grid 810 wide gives 202 for the address, 101 for the first name, 50
    // for the status and 202 for the reason.
    QCOMPARE(w.grdDataGrid->columnWidth(0), width / 4);
    QCOMPARE(w.grdDataGrid->columnWidth(1), width * 2 / 16);
    QCOMPARE(w.grdDataGrid->columnWidth(7), width / 16);
    QCOMPARE(w.grdDataGrid->columnWidth(8), width / 4);

    for (const char* k : {"Add", "Edit", "Delete", "Trunc", "First", "Last"})
        QVERIFY2(enabled(w, k), k);
    QVERIFY(w.cmdSearch->isEnabled());
    QVERIFY(!enabled(w, "Update"));
    QVERIFY(!enabled(w, "Undo"));
    // While browsing, no key or click opens a cell.
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The address of a stored recipient is locked, in edit and after a search alike.
    w.cmdEdit_Click();
    // Editing swaps the two groups of keys, and the search is off, since a new result would
    // replace the rows being edited.
    QVERIFY(enabled(w, "Update") && enabled(w, "Undo") && !enabled(w, "Add") && !w.cmdSearch->isEnabled());
    const QModelIndex email = w.grdDataGrid->model()->index(0, 0);
    // edit() opens an editor only where the model allows editing, and indexWidget() returns that
    // editor. Null therefore means the cell is locked.
    w.grdDataGrid->edit(email);
    QVERIFY(!w.grdDataGrid->indexWidget(email));
    const QModelIndex name = w.grdDataGrid->model()->index(0, 1);
    w.grdDataGrid->setCurrentIndex(name);
    w.grdDataGrid->edit(name);
    // An editor does open in the name column, which shows that the null above came from the
    // address column and not from a grid that opens no editors.
    QVERIFY(w.grdDataGrid->indexWidget(name));
    w.cmdCancel_Click();
    w.cmdSearch_Click();
    w.cmdEdit_Click();
    // The search has brought a new set of rows, and the lock has to hold for those too.
    w.grdDataGrid->edit(w.grdDataGrid->model()->index(1, 0));
    QVERIFY(!w.grdDataGrid->indexWidget(w.grdDataGrid->model()->index(1, 0)));
}

void TestFrmEmail::failedLoad()
{
    // Without its database file the list cannot be opened, which makes Load_db() fail.
    QFile::remove(m_folder->file(QStringLiteral("data/m%1.mdb").arg(m_list)));
    frmemail& w = opened();
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().title, kApp);
    QVERIFY(!m_ui->lastBox().text.isEmpty());
    // The busy state has to end on the failing path as well.
    QVERIFY(!m_ui->busy);
    // Callers must expect a null recordset after a failed load; the grid then has no rows.
    QVERIFY(!w.adoPrimaryRS);
    QCOMPARE(w.grdDataGrid->model()->rowCount(), 0);
    // Moves on no rows do nothing; Add says why it cannot.
    w.cmdNext_Click();
    w.cmdLast_Click();
    QCOMPARE(m_ui->beeps, 0);
    w.cmdAdd_Click();
    QCOMPARE(m_ui->boxes.size(), 2);
    // With the file back in place a count could be taken. A count that is still null shows that a
    // window which never loaded its list does not write one.
    m_folder->createListDatabase(m_list);
    w.cmdClose_Click();
    w.close();
    QVERIFY(recCount().isNull());
}

void TestFrmEmail::callerSearchBeforeShowing()
{
    // The maillist manager's address search.
    frmemail& w = opened();
    // The search runs before show(), so it must not depend on the window being visible.
    w.combSearch->setCurrentIndex(1);
    w.txtSearch->setText(QStringLiteral("bob"));
    w.cmdSearch_Click();
    QCOMPARE(column(w.adoPrimaryRS, 0), QStringList{QStringLiteral("bob@x.test")});
    QCOMPARE(position(w), QStringLiteral("Record: 1/1"));
}

// ---------------------------------------------------------------- moves and keys

void TestFrmEmail::moves()
{
    frmemail& w = shown();
    w.cmdNext_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 2/3"));
    QCOMPARE(w.grdDataGrid->currentIndex().row(), 1);
    w.cmdLast_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 3/3"));
    QCOMPARE(m_ui->beeps, 0);
    // A move past the end beeps and stays on the last row; the move before the first row below
    // does the same.
    w.cmdNext_Click();
    QCOMPARE(m_ui->beeps, 1);
    QCOMPARE(position(w), QStringLiteral("Record: 3/3"));
    w.cmdFirst_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 1/3"));
    w.cmdPrevious_Click();
    QCOMPARE(m_ui->beeps, 2);
    QCOMPARE(position(w), QStringLiteral("Record: 1/3"));
    // A click in the grid moves the record as well.
    w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(2, 3));
    QCOMPARE(position(w), QStringLiteral("Record: 3/3"));
    // The recordset follows the grid's current cell: grid row 2, record 3 and currentRow() 2 are
    // the same row.
    QCOMPARE(w.adoPrimaryRS->currentRow(), 2);
    // The toolbar dispatches on the key.
    w.Toolbar1_ButtonClick(w.ToolbarButton(QStringLiteral("Prior")));
    QCOMPARE(position(w), QStringLiteral("Record: 2/3"));
}

void TestFrmEmail::movesOnAnEmptyList()
{
    // Leaves only mid 1, so that a single Delete through the window empties the list.
    m_folder->execList(m_list, QStringLiteral("delete from email where mid > 1"));
    frmemail& w = shown();
    // The last row deleted leaves the list empty.
    w.cmdDelete_Click();
    QCOMPARE(rowsInFile(), 0);
    QCOMPARE(position(w), QStringLiteral("Record: 0/0"));
    // Searching with no column chosen reads the file again, and the empty result must give the
    // same position text as the deletion did.
    w.cmdSearch_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 0/0"));
    for (const char* k : {"First", "Prior", "Next", "Last"}) {
        w.Toolbar1_ButtonClick(w.ToolbarButton(QLatin1String(k)));
        QCOMPARE(position(w), QStringLiteral("Record: 0/0"));
    }
    key(w, Qt::Key_Down);
    // With no rows a move is ignored silently, unlike a move past either end of a filled list,
    // which beeps.
    QCOMPARE(m_ui->beeps, 0);
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestFrmEmail::keys_data()
{
    // Rows are counted from 0 here, and modifiers is an int because the enum is turned back into
    // flags in the test.
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::newRow("Home") << 2 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End") << 0 << int(Qt::Key_End) << 0 << 2;
    QTest::newRow("Up") << 2 << int(Qt::Key_Up) << 0 << 1;
    // A page key moves one record and not a screenful: from row 2 it goes to row 1, where the
    // grid's own handling would go to the top of so short a list.
    QTest::newRow("Page Up") << 2 << int(Qt::Key_PageUp) << 0 << 1;
    QTest::newRow("Ctrl+Up") << 2 << int(Qt::Key_Up) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Down") << 0 << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << 0 << 1;
    QTest::newRow("Ctrl+Down") << 0 << int(Qt::Key_Down) << int(Qt::ControlModifier) << 2;
    QTest::newRow("Ctrl+Page Down") << 0 << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 2;
    // Ctrl alone jumps to the end. With Shift held as well the key counts as a plain Down, so row
    // 0 leads to row 1 and not to 2.
    QTest::newRow("Ctrl+Shift+Down") << 0 << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1;
}

void TestFrmEmail::keys()
{
    QFETCH(int, startRow);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    frmemail& w = shown();
    w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(startRow, 1));
    // In the grid and in the search box alike; the grid does not move a second time.
    for (QWidget* focus : {static_cast<QWidget*>(w.grdDataGrid), static_cast<QWidget*>(w.txtSearch)}) {
        // The first round has moved the record, so the second has to start from the same row
        // again.
        w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(startRow, 1));
        focus->setFocus();
        QCOMPARE(w.focusWidget(), focus);
        // Sent with QTest directly because the local variable key hides the helper of that name.
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Were the key handled by both window and grid, Down from row 0 would end on row 2 instead
        // of 1. Recordset, grid and status text must agree.
        QCOMPARE(w.adoPrimaryRS->currentRow(), row);
        QCOMPARE(w.grdDataGrid->currentIndex().row(), row);
        QCOMPARE(position(w), QStringLiteral("Record: %1/3").arg(row + 1));
    }
    QVERIFY(w.isVisible());
}

// From the grid, Tab goes round every control of the window and back to the grid once.
void TestFrmEmail::tabLeavesTheGrid()
{
    frmemail& w = shown();
    // Editing is the harder case, since an editable grid could keep Tab to itself and step from
    // cell to cell.
    w.cmdEdit_Click();
    w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(1, 1));
    w.grdDataGrid->setFocus();
    QList<QWidget*> visited;
    // Stops at the return to the grid. The limit of 40 presses ends the loop if the focus gets
    // stuck or never comes back.
    for (int i = 0; i < 40 && (visited.isEmpty() || visited.constLast() != w.grdDataGrid); ++i) {
        // The focus moves with each press, so the next key has to go to whatever holds it now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited.constLast(), static_cast<QWidget*>(w.grdDataGrid));
    QCOMPARE(visited.count(w.grdDataGrid), 1);
    // These buttons must all be reachable while editing. Add is disabled in that state and cannot
    // take the focus, so it is not asked for.
    for (const char* k : {"Update", "Undo", "Trunc", "First", "Prior", "Next", "Last"})
        QVERIFY2(visited.contains(w.Toolbar1->widgetForAction(w.ToolbarButton(QLatin1String(k)))), k);
    for (QWidget* control : std::initializer_list<QWidget*>{w.combSort, w.combSearch, w.txtSearch})
        QVERIFY2(visited.contains(control), qPrintable(control->objectName()));
    // The cell stays where it was; the arrows move it.
    QCOMPARE(w.adoPrimaryRS->currentRow(), 1);
}

void TestFrmEmail::escWhileEditingDoesNothing()
{
    frmemail& w = shown();
    w.cmdEdit_Click();
    // Tried from the grid and then from the search box, since the key takes a different way to the
    // window from each.
    key(w, Qt::Key_Escape);
    w.txtSearch->setFocus();
    key(w, Qt::Key_Escape);
    // The record keys are off while editing too, which is why the current row is still 0 below.
    key(w, Qt::Key_Down);
    QVERIFY(w.isVisible());
    QVERIFY(w.isEditing());
    QCOMPARE(w.adoPrimaryRS->currentRow(), 0);
    QVERIFY(w.grdDataGrid->editTriggers() != QAbstractItemView::NoEditTriggers);
    // Esc while browsing would have written a count, so null shows that it did nothing here.
    QVERIFY(recCount().isNull());
}

void TestFrmEmail::escWhileBrowsingWritesTheCount()
{
    frmemail& w = shown();
    // Add leaves the window in the browsing state even though the grid can be typed into, so the
    // Esc below saves and does not get ignored.
    w.cmdAdd_Click();
    QVERIFY(w.grdDataGrid->editTriggers() != QAbstractItemView::NoEditTriggers);
    type(w, 3, 0, QStringLiteral("dee@x.test"));
    w.txtSearch->setFocus();
    key(w, Qt::Key_Escape);
    // A QDialog closes on Esc by itself; this window has to catch the key first.
    QVERIFY(w.isVisible());
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The added row is written with the count.
    QCOMPARE(recCount().toInt(), 4);
    QCOMPARE(rowsInFile(), 4);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select update_time from mlist where listid=?"), {m_list}).toString(),
             QDate::currentDate().toString(Qt::ISODate));
}

// ---------------------------------------------------------------- add, edit, update, undo

void TestFrmEmail::addThenUndo()
{
    frmemail& w = shown();
    w.cmdAdd_Click();
    QCOMPARE(w.StatusPanel(2)->text(), QStringLiteral("Add Record"));
    // The new row is appended and becomes current, so position and total both go to 4 before
    // anything is in the file.
    QCOMPARE(position(w), QStringLiteral("Record: 4/4"));
    QCOMPARE(w.grdDataGrid->currentIndex().row(), 3);
    // Add keeps the browse state and its keys; the grid is editable.
    QVERIFY(!w.isEditing());
    QVERIFY(!enabled(w, "Update") && !enabled(w, "Undo") && enabled(w, "Edit"));
    QVERIFY(w.grdDataGrid->editTriggers() != QAbstractItemView::NoEditTriggers);
    type(w, 3, 1, QStringLiteral("Dee"));
    // Undo works here although its button is disabled, because the handler is called directly. It
    // drops the added row and goes back to the first record.
    w.cmdCancel_Click();
    QCOMPARE(w.StatusPanel(2)->text(), QStringLiteral("Undo/Cancel Update"));
    QCOMPARE(w.adoPrimaryRS->RecordCount(), 3);
    QCOMPARE(w.grdDataGrid->model()->rowCount(), 3);
    QCOMPARE(position(w), QStringLiteral("Record: 1/3"));
    QCOMPARE(rowsInFile(), 3);
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestFrmEmail::addWrittenWhenTheRowIsLeft()
{
    frmemail& w = shown();
    w.cmdAdd_Click();
    type(w, 3, 0, QStringLiteral("dee@x.test"));
    type(w, 3, 2, QStringLiteral("D'Arcy"));
    // Both cells are still pending: an added row is written as a whole and not cell by cell.
    QCOMPARE(rowsInFile(), 3);
    // While browsing, moving to another row is what writes the added one. In the editing state the
    // same move writes nothing, as editThenUpdate() shows.
    w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(1, 1));
    QCOMPARE(rowsInFile(), 4);
    QCOMPARE(
        m_folder->scalarList(m_list, QStringLiteral("select lname from email where email='dee@x.test'")).toString(),
        QStringLiteral("D'Arcy"));
    // A column never typed into reaches the file as null and not as an empty text.
    QVERIFY(m_folder->scalarList(m_list, QStringLiteral("select status from email where email='dee@x.test'")).isNull());
    // The database hands out the mid. The three standard rows hold 1 to 3, so a new row must lie
    // above them.
    QVERIFY(m_folder->scalarList(m_list, QStringLiteral("select mid from email where email='dee@x.test'")).toLongLong()
            > 3);
    // Written, so Undo has nothing left to take back.
    w.cmdCancel_Click();
    QCOMPARE(w.adoPrimaryRS->RecordCount(), 4);
    // Once written, the address is locked like every other.
    w.cmdEdit_Click();
    const QModelIndex email = w.grdDataGrid->model()->index(3, 0);
    // Row 3 took an address while it was new. Now that it is stored, its first cell must open no
    // editor.
    w.grdDataGrid->edit(email);
    QVERIFY(!w.grdDataGrid->indexWidget(email));
}

void TestFrmEmail::addedRowTakesAnAddress()
{
    // On an emptied list the added row is row 0, and there is no stored address beside it.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    frmemail& w = shown();
    w.cmdAdd_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 1/1"));
    const QModelIndex email = w.grdDataGrid->model()->index(0, 0);
    w.grdDataGrid->setCurrentIndex(email);
    QTest::keyClick(w.grdDataGrid, Qt::Key_N);
    QWidget* editor = w.grdDataGrid->indexWidget(email);
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("ew@x.test"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid hands the text over once the key is done with.
    QTRY_COMPARE(w.adoPrimaryRS->valueAt(0, 0).toString(), QStringLiteral("new@x.test"));
    // No other row exists to move to, so closing has to write the added one.
    closeByFrame(w);
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select email from email")).toString(),
             QStringLiteral("new@x.test"));
    QCOMPARE(recCount().toInt(), 1);
}

void TestFrmEmail::addedRowNeverTypedIntoIsDropped_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("emptyList");
    // -1 in gridRows means the window is closed and its grid is not looked at. -1 in currentRow
    // alone means there is no current row.
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<int>("currentRow");
    for (const bool empty : {false, true}) {
        const QString list = empty ? QStringLiteral(", empty list") : QString();
        const int rows = empty ? 0 : 3;
        QTest::newRow(qPrintable(QStringLiteral("closed") + list)) << QStringLiteral("close") << empty << -1 << -1;
        // Once the blank row is gone, the last stored one is current: index 2 of three rows, or -1
        // on an empty list.
        QTest::newRow(qPrintable(QStringLiteral("Esc") + list)) << QStringLiteral("esc") << empty << rows << rows - 1;
        // A search starts at the first row found, or at none when the list is empty.
        QTest::newRow(qPrintable(QStringLiteral("a search") + list))
            << QStringLiteral("search") << empty << rows << (empty ? -1 : 0);
        QTest::newRow(qPrintable(QStringLiteral("a cell opened and left empty") + list))
            << QStringLiteral("empty cell") << empty << -1 << -1;
        QTest::newRow(qPrintable(QStringLiteral("Add again") + list))
            << QStringLiteral("add") << empty << rows + 1 << rows;
    }
    QTest::newRow("another row picked") << QStringLiteral("pick") << false << 3 << 1;
}

// A row added and never typed into is no recipient: it is not written, and the count leaves it out.
void TestFrmEmail::addedRowNeverTypedIntoIsDropped()
{
    QFETCH(QString, then);
    QFETCH(bool, emptyList);
    QFETCH(int, gridRows);
    QFETCH(int, currentRow);
    if (emptyList)
        m_folder->execList(m_list, QStringLiteral("delete from email"));
    // Serves as the number of stored recipients and as the index of the added row, since rows
    // count from 0.
    const int stored = emptyList ? 0 : 3;
    frmemail& w = shown();
    w.cmdAdd_Click();
    QCOMPARE(w.grdDataGrid->model()->rowCount(), stored + 1);
    if (then == QLatin1String("close")) {
        closeByFrame(w);
        QVERIFY(!windowExists<frmemail>());
    } else if (then == QLatin1String("esc")) {
        w.txtSearch->setFocus();
        key(w, Qt::Key_Escape);
    } else if (then == QLatin1String("search")) {
        w.cmdSearch->click();
    } else if (then == QLatin1String("empty cell")) {
        const QModelIndex cell = w.grdDataGrid->model()->index(stored, 1);
        w.grdDataGrid->setCurrentIndex(cell);
        // F2 opens the cell and Return closes it with nothing typed. Opening a cell must not count
        // as filling in the row.
        QTest::keyClick(w.grdDataGrid, Qt::Key_F2);
        QWidget* editor = w.grdDataGrid->indexWidget(cell);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!w.grdDataGrid->indexWidget(cell));
        closeByFrame(w);
    } else if (then == QLatin1String("add")) {
        // The second Add drops the first blank row, so only the one typed into is stored and the
        // file grows by 1, not 2.
        w.cmdAdd_Click();
        type(w, stored, 1, QStringLiteral("Dee"));
        closeByFrame(w);
    } else if (then == QLatin1String("pick")) {
        w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(1, 1));
    }
    const bool typedOne = then == QLatin1String("add");
    QCOMPARE(rowsInFile(), stored + (typedOne ? 1 : 0));
    // Picking a row and searching do not write the count, so it is not compared for those two.
    if (then != QLatin1String("pick") && then != QLatin1String("search"))
        QCOMPARE(recCount().toInt(), stored + (typedOne ? 1 : 0));
    // After a close w refers to a destroyed window, so windowExists() has to be asked before w is
    // touched.
    if (gridRows >= 0 && windowExists<frmemail>()) {
        QCOMPARE(w.grdDataGrid->model()->rowCount(), gridRows);
        QCOMPARE(w.grdDataGrid->currentIndex().row(), currentRow);
        if (currentRow >= 0)
            QCOMPARE(w.adoPrimaryRS->currentRow(), currentRow);
        else
            QVERIFY(w.adoPrimaryRS->bof() || w.adoPrimaryRS->eof());
    }
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestFrmEmail::editThenUpdate()
{
    frmemail& w = shown();
    w.cmdEdit_Click();
    QCOMPARE(w.StatusPanel(2)->text(), QStringLiteral("Edit Record"));
    QVERIFY(w.isEditing());
    // Changes in two different rows, Bob's first name and the third recipient's status, wait to be
    // written by one Update.
    type(w, 1, 1, QStringLiteral("Robert"));
    type(w, 2, 7, QStringLiteral("S"));
    // Moving in the editing state writes nothing yet.
    w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(0, 1));
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where mid=2")).toString(),
             QStringLiteral("Bob"));
    // A sending pass writes a status meanwhile; the update leaves the columns it did not change alone.
    m_folder->execList(m_list, QStringLiteral("update email set status='F', remark='550' where mid=2"));
    w.cmdUpdate_Click();
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(w.StatusPanel(2)->text(), QStringLiteral("Update Record"));
    QVERIFY(!w.isEditing());
    QVERIFY(enabled(w, "Add") && !enabled(w, "Update"));
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Reads through a connection of its own, so it sees what was really stored and not what the
    // window holds.
    Connection second(ConnStr::listFile(m_list));
    QCOMPARE(second.scalar(QStringLiteral("select fname from email where mid=2")).toString(), QStringLiteral("Robert"));
    // Only fname was changed in this row. Writing back the whole row would have replaced F and 550
    // with the older values.
    QCOMPARE(second.scalar(QStringLiteral("select status from email where mid=2")).toString(), QStringLiteral("F"));
    QCOMPARE(second.scalar(QStringLiteral("select remark from email where mid=2")).toString(), QStringLiteral("550"));
    QCOMPARE(second.scalar(QStringLiteral("select status from email where mid=3")).toString(), QStringLiteral("S"));
    QCOMPARE(second.scalar(QStringLiteral("select count(*) from email")).toInt(), 3);
}

void TestFrmEmail::failedUpdateKeepsTheEdits()
{
    frmemail& w = shown();
    w.cmdEdit_Click();
    type(w, 0, 1, QStringLiteral("Anne"));
    type(w, 1, 1, QStringLiteral("Robert"));
    // With the second row gone from the file, its update finds nothing to change and the batch
    // fails.
    m_folder->execList(m_list, QStringLiteral("delete from email where mid=2"));
    w.cmdUpdate_Click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().title, kApp);
    QCOMPARE(m_ui->lastBox().buttons, Ui::Ok);
    // Nothing of the batch was written, nothing typed is gone.
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where mid=1")).toString(),
             QStringLiteral("Ann"));
    QCOMPARE(w.grdDataGrid->model()->data(w.grdDataGrid->model()->index(0, 1)).toString(), QStringLiteral("Anne"));
    QCOMPARE(w.grdDataGrid->model()->data(w.grdDataGrid->model()->index(1, 1)).toString(), QStringLiteral("Robert"));
    // A failed Update stays in the editing state, so the user can try again or undo.
    QVERIFY(w.isEditing());
    QVERIFY(enabled(w, "Update") && enabled(w, "Undo"));
    QVERIFY(w.grdDataGrid->editTriggers() != QAbstractItemView::NoEditTriggers);
    // Undo gives up both edits, and the cell goes back to the value it was loaded with.
    w.cmdCancel_Click();
    QVERIFY(!w.isEditing());
    QCOMPARE(w.grdDataGrid->model()->data(w.grdDataGrid->model()->index(0, 1)).toString(), QStringLiteral("Ann"));
}

// ---------------------------------------------------------------- delete and trunc

void TestFrmEmail::deleteCurrentRow()
{
    frmemail& w = shown();
    w.cmdNext_Click();
    w.Toolbar1_ButtonClick(w.ToolbarButton(QStringLiteral("Delete")));
    // A single row is deleted without asking, unlike Trunc.
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(rowsInFile(), 2);
    QVERIFY(m_folder->scalarList(m_list, QStringLiteral("select count(*) from email where mid=2")).toInt() == 0);
    // The row after it takes its place.
    QCOMPARE(position(w), QStringLiteral("Record: 2/2"));
    // value() reads the current record, so the recordset itself and not just the status text has
    // moved on to the third recipient.
    QCOMPARE(w.adoPrimaryRS->value(0).toString(), QStringLiteral("cy@x.test"));
    QCOMPARE(w.grdDataGrid->currentIndex().row(), 1);
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The arrow keys go on working in the grid after the button was used.
    QVERIFY(w.grdDataGrid->hasFocus());
}

void TestFrmEmail::deleteLastRowLeavesNoCurrentRow()
{
    frmemail& w = shown();
    w.cmdLast_Click();
    w.cmdDelete_Click();
    QCOMPARE(rowsInFile(), 2);
    // No row follows the deleted one, so the recordset stands past the end, and the text shows
    // that state's constant in place of a row number.
    QCOMPARE(position(w), QStringLiteral("Record: %1/2").arg(Recordset::PositionEOF));
    // From past the end, Prior lands on the last row, and as this is a real move it does not beep.
    w.cmdPrevious_Click();
    QCOMPARE(position(w), QStringLiteral("Record: 2/2"));
    QCOMPARE(m_ui->beeps, 0);
    // A second Delete at no row tells why.
    w.cmdLast_Click();
    // This removes the second of two rows, so the next call finds no current record and answers
    // with a box. One recipient is left.
    w.cmdDelete_Click();
    w.cmdDelete_Click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(rowsInFile(), 1);
}

void TestFrmEmail::trunc_data()
{
    QTest::addColumn<bool>("yes");
    // filtered narrows the grid to one recipient first, to tell apart deleting the rows shown and
    // deleting the whole list.
    QTest::addColumn<bool>("filtered");
    QTest::newRow("No") << false << false;
    QTest::newRow("No, filtered") << false << true;
    QTest::newRow("Yes") << true << false;
    QTest::newRow("Yes, filtered") << true << true;
}

void TestFrmEmail::trunc()
{
    QFETCH(bool, yes);
    QFETCH(bool, filtered);
    frmemail& w = shown();
    if (filtered) {
        w.combSearch->setCurrentIndex(2);
        w.txtSearch->setText(QStringLiteral("bob"));
        w.cmdSearch_Click();
        QCOMPARE(w.adoPrimaryRS->RecordCount(), 1);
    }
    // Has to be set before the click, since the question is asked and answered within it.
    m_ui->answers = {yes ? Ui::AnswerYes : Ui::AnswerNo};
    w.Toolbar1_ButtonClick(w.ToolbarButton(QStringLiteral("Trunc")));
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().text, QStringLiteral("Delete all records ?"));
    QCOMPARE(m_ui->lastBox().buttons, Ui::YesNo);
    QCOMPARE(m_ui->lastBox().title, kApp);
    if (!yes) {
        QCOMPARE(rowsInFile(), 3);
        // After No the search text and its result stay as they were.
        QCOMPARE(w.txtSearch->text().isEmpty(), !filtered);
        QCOMPARE(w.adoPrimaryRS->RecordCount(), filtered ? 1 : 3);
        return;
    }
    // Yes empties the whole list even if a search shows one row of three; the search text is
    // cleared with it.
    QCOMPARE(rowsInFile(), 0);
    QVERIFY(w.txtSearch->text().isEmpty());
    QCOMPARE(w.adoPrimaryRS->RecordCount(), 0);
    QCOMPARE(w.grdDataGrid->model()->rowCount(), 0);
    closeByFrame(w);
    QCOMPARE(recCount().toInt(), 0);
}

void TestFrmEmail::refusedWhileTheListIsSent_data()
{
    // doing is the word the refusal uses. The two row counts are those expected after the second
    // try, when the list is free.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("doing");
    QTest::addColumn<int>("fileRows");
    QTest::addColumn<int>("gridRows");
    QTest::newRow("Delete") << QStringLiteral("Delete") << QStringLiteral("delete") << 2 << 2;
    QTest::newRow("Trunc") << QStringLiteral("Trunc") << QStringLiteral("delete") << 0 << 0;
    // The added row is in the grid but still pending, so the grid has 4 rows and the file 3.
    QTest::newRow("Add") << QStringLiteral("Add") << QStringLiteral("change") << 3 << 4;
    QTest::newRow("Edit") << QStringLiteral("Edit") << QStringLiteral("change") << 3 << 3;
}

void TestFrmEmail::refusedWhileTheListIsSent()
{
    QFETCH(QString, command);
    QFETCH(QString, doing);
    QFETCH(int, fileRows);
    QFETCH(int, gridRows);
    const qint64 other = m_folder->addList(QStringLiteral("Other"));
    qint64 sending = m_list;
    // Captures by reference, so assigning to sending later changes which list counts as being sent
    // without installing a new query.
    ListInUse::setQuery([&sending](qint64 id) { return id == sending; });
    frmemail& w = shown();
    // Ready for the question Trunc asks. While the list is being sent that question must not come
    // up: the one box counted below is the refusal, with OK only.
    m_ui->answers = {Ui::AnswerYes};
    w.Toolbar1_ButtonClick(w.ToolbarButton(command));
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().text,
             QStringLiteral("This maillist is being sent by a running job. Pause the job before you %1 "
                            "its recipients !")
                 .arg(doing));
    QCOMPARE(m_ui->lastBox().buttons, Ui::Ok);
    QCOMPARE(rowsInFile(), 3);
    QCOMPARE(w.adoPrimaryRS->RecordCount(), 3);
    // Nothing can be typed: the grid stays read-only, the window browsing.
    QCOMPARE(w.grdDataGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!w.isEditing());
    QVERIFY(enabled(w, "Add") && !enabled(w, "Update"));
    // A refused command leaves no trace in the status bar, where an accepted Add or Edit names
    // itself.
    QVERIFY(w.StatusPanel(2)->text().isEmpty());
    // Another list's run does not stand in the way.
    sending = other;
    // Set again, because Trunc now gets as far as its question.
    m_ui->answers = {Ui::AnswerYes};
    w.Toolbar1_ButtonClick(w.ToolbarButton(command));
    QCOMPARE(rowsInFile(), fileRows);
    QCOMPARE(w.adoPrimaryRS->RecordCount(), gridRows);
}

void TestFrmEmail::changesWaitWhileTheListIsSent_data()
{
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("then");
    QTest::newRow("Edit, then Update") << false << QStringLiteral("Update");
    QTest::newRow("Edit, then a search") << false << QStringLiteral("search");
    QTest::newRow("Edit, then closed") << false << QStringLiteral("close");
    QTest::newRow("Add, then another row") << true << QStringLiteral("pick");
    QTest::newRow("Add, then Esc") << true << QStringLiteral("esc");
    QTest::newRow("Add, then closed") << true << QStringLiteral("close");
}

// Changes typed before the pass began are not written while it sends the list; they wait, or are given up.
void TestFrmEmail::changesWaitWhileTheListIsSent()
{
    // added chooses a new row, typed while browsing, or an edit of a stored one; then is the step
    // that would normally write it.
    QFETCH(bool, added);
    QFETCH(QString, then);
    // Off at the start, since Add and Edit are refused while the list is being sent and there
    // would be nothing pending.
    bool sending = false;
    ListInUse::setQuery([&](qint64 id) { return sending && id == m_list; });
    frmemail& w = shown();
    // Becomes null when the window is deleted, so it can be checked where w can no longer be used.
    QPointer<frmemail> window(&w);
    if (added) {
        w.cmdAdd_Click();
        type(w, 3, 0, QStringLiteral("dee@x.test"));
    } else {
        w.cmdEdit_Click();
        type(w, 1, 1, QStringLiteral("Robert"));
    }
    sending = true;
    // Needed by the close case, which asks whether to lose the changes; No keeps the window open.
    m_ui->answers = {Ui::AnswerNo};
    if (then == QLatin1String("Update"))
        w.cmdUpdate_Click();
    else if (then == QLatin1String("search"))
        w.cmdSearch_Click();
    else if (then == QLatin1String("pick"))
        w.grdDataGrid->setCurrentIndex(w.grdDataGrid->model()->index(0, 1));
    else if (then == QLatin1String("esc"))
        key(w, Qt::Key_Escape);
    else
        w.close();
    QCOMPARE(m_ui->boxes.size(), 1);
    // Compares the beginning only, because on closing the question about losing the changes
    // follows the same text.
    QVERIFY(m_ui->lastBox().text.startsWith(QStringLiteral(
        "This maillist is being sent by a running job. Pause the job before you change its recipients !")));
    // Only closing offers a choice. The other steps just report, and the changes stay pending.
    QCOMPARE(m_ui->lastBox().buttons, then == QLatin1String("close") ? Ui::YesNo : Ui::Ok);
    QVERIFY(window && w.isVisible());
    QCOMPARE(rowsInFile(), 3);
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where mid=2")).toString(),
             QStringLiteral("Bob"));
    QCOMPARE(w.adoPrimaryRS->hasPendingChanges(), true);
    QVERIFY(recCount().isNull());
    // Once the pass is over the same changes are written.
    sending = false;
    // Closing now writes them without a question: an added row brings the file to 4 rows, an edit
    // turns Bob into Robert.
    closeByFrame(w);
    QVERIFY(!window);
    QCOMPARE(rowsInFile(), added ? 4 : 3);
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where mid=2")).toString(),
             added ? QStringLiteral("Bob") : QStringLiteral("Robert"));
}

// ---------------------------------------------------------------- the count

void TestFrmEmail::countRule_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("deleteOne");
    // The number expected before the row added from outside; the test adds 1 for that one.
    QTest::addColumn<int>("count");
    QTest::newRow("unfiltered") << QString() << false << 3;
    QTest::newRow("unfiltered, one deleted") << QString() << true << 2;
    QTest::newRow("filtered") << QStringLiteral("bob") << false << 3;
    QTest::newRow("filtered, one deleted") << QStringLiteral("bob") << true << 2;
    // No address contains three blanks, so the grid is empty while the list still has its three
    // recipients.
    QTest::newRow("blanks in the box") << QStringLiteral("   ") << false << 3;
}

// The true count of the list, whatever the grid shows when the window closes.
void TestFrmEmail::countRule()
{
    QFETCH(QString, searchText);
    QFETCH(bool, deleteOne);
    QFETCH(int, count);
    frmemail& w = shown();
    w.combSearch->setCurrentIndex(1);
    w.txtSearch->setText(searchText);
    w.cmdSearch_Click();
    if (deleteOne)
        w.cmdDelete_Click();
    // A row added meanwhile by another window counts as well.
    m_folder->addRecipient(m_list, {QStringLiteral("late@x.test")});
    closeByFrame(w);
    QCOMPARE(recCount().toInt(), count + 1);
    QVERIFY(!windowExists<frmemail>());
}

void TestFrmEmail::closingKeepsPendingRows()
{
    frmemail& w = shown();
    w.cmdEdit_Click();
    type(w, 0, 1, QStringLiteral("Anne"));
    // Removes the row under the pending edit, so writing it on close fails.
    m_folder->execList(m_list, QStringLiteral("delete from email where mid=1"));
    // The edit cannot be written: asked, the user keeps the window open and the edit.
    m_ui->answers = {Ui::AnswerNo};
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(recCount().isNull());
    w.cmdCancel_Click();
    w.cmdEdit_Click();
    // Undo has not read the file again: the removed recipient still stands at row 0, so row 1 is
    // Bob with mid 2.
    type(w, 1, 1, QStringLiteral("Robert"));
    closeByFrame(w);
    QVERIFY(!windowExists<frmemail>());
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where mid=2")).toString(),
             QStringLiteral("Robert"));
    // Counted in the file, where two recipients are left, and not in the grid, which still shows
    // three.
    QCOMPARE(recCount().toInt(), 2);
}

void TestFrmEmail::closingWithChangesThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("added");
    // yes is the answer to the second question; the first close is answered with No in all four
    // cases.
    QTest::addColumn<bool>("yes");
    QTest::newRow("an added row, kept") << true << false;
    QTest::newRow("an added row, given up") << true << true;
    QTest::newRow("an edited row, kept") << false << false;
    QTest::newRow("an edited row, given up") << false << true;
}

// Closing asks whether to lose what cannot be written; it never refuses for good.
void TestFrmEmail::closingWithChangesThatCannotBeWritten()
{
    QFETCH(bool, added);
    QFETCH(bool, yes);
    frmemail& w = shown();
    QPointer<frmemail> window(&w);
    if (added) {
        // Makes the database refuse any new row with a message of its own. It has to come after
        // init(), whose three rows must still go in.
        m_folder->execList(m_list,
                           QStringLiteral("create trigger refuse before insert on email "
                                          "begin select raise(abort, 'no new rows here'); end"));
        w.cmdAdd_Click();
        type(w, 3, 0, QStringLiteral("dee@x.test"));
    } else {
        w.cmdEdit_Click();
        type(w, 0, 1, QStringLiteral("Anne"));
        m_folder->execList(m_list, QStringLiteral("delete from email where mid=1"));
    }
    // The number that may not change from here on: 3 with the trigger, 2 where a row was removed.
    const qint64 rows = rowsInFile();
    m_ui->answers = {Ui::AnswerNo};
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().buttons, Ui::YesNo);
    QCOMPARE(m_ui->lastBox().title, kApp);
    QVERIFY(m_ui->lastBox().text.endsWith(QStringLiteral("\r\nClose the window and lose the unwritten changes ?")));
    // The reason given by the database has to reach the user, ahead of the question.
    if (added)
        QVERIFY(m_ui->lastBox().text.contains(QStringLiteral("no new rows here")));
    // The typed value must survive the refused write: the address in the new row 3, or the first
    // name in row 0.
    QCOMPARE(w.grdDataGrid->model()->data(w.grdDataGrid->model()->index(added ? 3 : 0, added ? 0 : 1)).toString(),
             added ? QStringLiteral("dee@x.test") : QStringLiteral("Anne"));
    QVERIFY(recCount().isNull());
    if (!yes)
        return;
    // The window asks again at each try, and Yes closes it without writing, which brings the boxes
    // to 2.
    m_ui->answers = {Ui::AnswerYes};
    closeByFrame(w);
    QVERIFY(!window);
    QCOMPARE(m_ui->boxes.size(), 2);
    QCOMPARE(rowsInFile(), rows);
    // The count is still written when changes are given up, and it matches the rows really in the
    // file.
    QCOMPARE(recCount().toLongLong(), rows);
    QCOMPARE(
        m_folder
            ->scalarList(m_list, QStringLiteral("select count(*) from email where fname='Anne' or email='dee@x.test'"))
            .toInt(),
        0);
}

void TestFrmEmail::modelContract()
{
    frmemail& w = shown();
    // Watches the model's signals and indexes from here on and turns a breach into a test failure.
    // The steps below add, write, delete, change, undo and reload rows while it listens.
    QAbstractItemModelTester tester(w.grdDataGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.cmdAdd_Click();
    type(w, 3, 0, QStringLiteral("dee@x.test"));
    w.cmdFirst_Click();
    w.cmdDelete_Click();
    w.cmdEdit_Click();
    type(w, 0, 2, QStringLiteral("X"));
    w.cmdCancel_Click();
    w.cmdSearch_Click();
    // Three rows plus the added one minus the deleted one; the undone edit changes nothing.
    QCOMPARE(w.grdDataGrid->model()->rowCount(), 3);
}

void TestFrmEmail::screenshots()
{
    // Names an existing folder for the pictures, as save() fails without one. When it is not set
    // the test is skipped and does not fail.
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    m_folder->addRecipient(m_list,
                           {QStringLiteral("jürgen.müller@x.test"), QStringLiteral("Jürgen"), QStringLiteral("Müller"),
                            QString(), QString(), QStringLiteral("Straße AG")});
    frmemail& w = shown();
    w.combSearch->setCurrentIndex(3);
    // Finds Müller only if letters beyond plain ASCII are folded as well, so the picture also
    // shows that kind of match.
    w.txtSearch->setText(QStringLiteral("MÜLLER"));
    w.cmdSearch_Click();
    // Tab out of the grid: the focus is on the toolbar's buttons again.
    w.grdDataGrid->setFocus();
    QTest::keyClick(w.grdDataGrid, Qt::Key_Tab);
    QVERIFY(w.grab().save(folder + QStringLiteral("/frmemail-search.png")));
    // Emptied behind the window; the search with a cleared text then reads the file again and
    // shows the empty state.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    w.txtSearch->clear();
    w.cmdSearch_Click();
    w.cmdLast_Click();
    QVERIFY(w.grab().save(folder + QStringLiteral("/frmemail-empty.png")));
}

// The class uses Q_OBJECT inside a .cpp, so its moc file has to be included below the class.
PP_TEST_MAIN(TestFrmEmail)
#include "tst_frmemail.moc"
