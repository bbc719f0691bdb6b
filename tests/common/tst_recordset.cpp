/*
 * Exercises result sets read from a list's database: plain snapshots, editable sets whose changes
 * wait for a batch write, and keyed views that fix their keys at opening and read rows by pages.
 * Before a test runs, a new program folder gets a list of three recipients, and the test opens its
 * own connection to that list or to a longer one. Edits go into the set first and reach the table
 * with UpdateBatch(), so many tests compare what the set shows with what a separate select
 * returns. The paging limits are static and shared by all tests, which is why they are put back
 * after each one.
 */
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Keyset.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Qt Test runs the private slots as tests, with init() before and cleanup() after each. A slot
// whose name ends in _data supplies the rows for the test of the same name, which then runs once
// per row.
class TestRecordset : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readableAfterConnectionClosed();
    void readableAfterSharedConnectionRepointed();
    void repeatedTextsReadBackExactly();
    void movesAtBothEnds();
    void emptySnapshotIsBothBofAndEof();
    void absolutePosition();
    void moveNotification();
    void fieldsByNameAndPosition();
    void batchEditWritten();
    void batchEditCancelled();
    void interleavedEdits_data();
    void interleavedEdits();
    void deleteMovesToNextRow();
    void editsRefusedWhereNotUpdatable();
    void updateOfRowDeletedMeanwhileFails();
    void modelShowsNullsEmptyAndEdits();

    // Keyed views over a list of many pages.
    void keyedViewReadsPagesAsTheyAreAsked();
    void keyedViewHoldsABoundedNumberOfRows();
    void heldRowKeepsItsValuesUntilReadAgain();
    void rowDeletedByAnotherWriterKeepsItsPlace();
    void editsOnRowsFarApart_data();
    void editsOnRowsFarApart();
    void sortedAndFilteredViews_data();
    void sortedAndFilteredViews();
    void rowsAtLeavesTheHeldRowsAlone();
    void keysAreReadWhileTheEventLoopTurns();
    void objectLetGoDuringTheWaitGoesAfterIt();
    void keyedViewRefusesOtherStatements_data();
    void keyedViewRefusesOtherStatements();

private:
    // A list of `count` recipients, user<i>@example.test, read by pages of 4 rows,
    // holding at most 8, its keys read on a thread of their own; its id.
    qint64 pagedList(int count);
    // Gives one field of all rows as text, in row order. Nulls come out as empty strings, so a
    // test that must tell the two apart has to look at isNull() itself.
    static QStringList column(const Recordset& rs, int field);

    std::unique_ptr<TestProgramFolder> m_folder;
    // Id of the three-recipient list made by init(). Tests that use pagedList() work on a second
    // list and must keep that id instead.
    qint64 m_list = 0;
};

// Starts each test from the same three rows in a new folder, so edits cannot leak from one test to
// the next. The rows are added in the order a, b, c and the tests count on keys 1, 2 and 3 for
// them. Ann has no last name and the third recipient has neither name, which gives the tests nulls
// to read.
void TestRecordset::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_list = m_folder->addList(QStringLiteral("L"));
    m_folder->addRecipient(m_list, {QStringLiteral("a@x.test"), QStringLiteral("Ann")});
    m_folder->addRecipient(m_list, {QStringLiteral("b@x.test"), QStringLiteral("Bob"), QStringLiteral("Brown")});
    m_folder->addRecipient(m_list, {QStringLiteral("c@x.test")});
}

void TestRecordset::cleanup()
{
    m_folder.reset();
    // These are static, so small values set by one test would otherwise shape the next. Qt Test
    // calls cleanup() after a failed test too, which makes this the right place to restore them.
    Keyset::pageRows = 128;
    Keyset::cachedRows = 4096;
    Keyset::quietWaitMs = 10;
    Keyset::threadFromRows = 20000;
}

qint64 TestRecordset::pagedList(int count)
{
    // Pages of 4 with a limit of 8 mean that two pages fill the store, so even a list of 30 rows
    // forces earlier rows out. Call this before opening the view under test.
    Keyset::pageRows = 4;
    Keyset::cachedRows = 8;
    // Its keys are read as a long list's are, aside.
    Keyset::threadFromRows = 0;
    const qint64 list = m_folder->addList(QStringLiteral("Paged"));
    m_folder->addRecipients(list, count);
    return list;
}

QStringList TestRecordset::column(const Recordset& rs, int field)
{
    QStringList out;
    // On a keyed view this loop crosses all the pages, so it also serves to push out rows held
    // earlier.
    for (int r = 0; r < rs.RecordCount(); ++r)
        out << rs.valueAt(r, field).toString();
    return out;
}

void TestRecordset::readableAfterConnectionClosed()
{
    // Declared outside the block so that the set outlives its connection. The reads below work
    // only if the rows were taken over in full by select().
    std::shared_ptr<Recordset> rs;
    {
        Connection c(ConnStr::listFile(m_list));
        rs = c.select(QStringLiteral("select email, fname from email"));
    }
    QCOMPARE(rs->RecordCount(), 3);
    rs->MoveLast();
    QCOMPARE(rs->value(QStringLiteral("email")).toString(), QStringLiteral("c@x.test"));
}

void TestRecordset::readableAfterSharedConnectionRepointed()
{
    Main main;
    main.LoadDB(ConnStr::listFile(m_list));
    const auto rs = main.connDB->select(QStringLiteral("select * from email"));
    // The shared connection now points at another database, and the insert makes real use of it. A
    // set that still fetched through the connection would fail or read the wrong data at
    // MoveNext().
    main.LoadDB(main.conSysFile);
    main.connDB->execute(QStringLiteral("insert into mjob (jobname) values ('x')"));
    rs->MoveNext();
    QCOMPARE(rs->value(QStringLiteral("fname")).toString(), QStringLiteral("Bob"));
}

void TestRecordset::repeatedTextsReadBackExactly()
{
    // Texts repeat down a column, with empty texts and no values among them, and
    // more distinct values than a column keeps at hand.
    const QVariantList memos{QStringLiteral("S"),
                             QString(""),
                             QVariant(),
                             QStringLiteral("S"),
                             QStringLiteral("F"),
                             QString(""),
                             QStringLiteral("a"),
                             QStringLiteral("b"),
                             QStringLiteral("c"),
                             QStringLiteral("d"),
                             QStringLiteral("S"),
                             QVariant(),
                             QStringLiteral("\u00e9t\u00e9"),
                             QStringLiteral("\u00e9t\u00e9"),
                             QStringLiteral("S")};
    // Clears the three standard recipients, so that row i of the select is memos.at(i).
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    for (int i = 0; i < memos.size(); ++i)
        m_folder->execList(m_list, QStringLiteral("insert into email (email, memo) values (?, ?)"),
                           {QStringLiteral("r%1@x.test").arg(i), memos.at(i)});
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select memo from email order by mid"));
    QCOMPARE(rs->RecordCount(), memos.size());
    for (int i = 0; i < memos.size(); ++i) {
        const QVariant read = rs->valueAt(i, 0);
        // A null and an empty text both turn into an empty string, so the text comparison alone
        // would let one pass for the other. Rows 1 and 2 are such a pair: an empty text, then no
        // value.
        QCOMPARE(read.isNull(), memos.at(i).isNull());
        QCOMPARE(read.toString(), memos.at(i).toString());
    }
    // A cell typed over leaves the other cells that held the same text alone.
    const auto editable = c.selectEditable(QStringLiteral("email"),
                                           QStringLiteral("select memo from email order by mid"));
    // Rows 0, 3, 10 and 14 all hold "S". If equal texts share storage, a write to row 0 must
    // replace that cell's reference and not the shared text, so rows 3 and 14 are read back.
    editable->setValueAt(0, 0, QStringLiteral("changed"));
    QCOMPARE(editable->valueAt(3, 0).toString(), QStringLiteral("S"));
    QCOMPARE(editable->valueAt(14, 0).toString(), QStringLiteral("S"));
}

// The cursor has one place before the first row and one after the last. Stepping onto either is
// allowed, reading there or stepping further out throws, and one step back inwards lands on the
// nearest row.
void TestRecordset::movesAtBothEnds()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
    QVERIFY(!rs->bof() && !rs->eof());
    rs->MoveLast();
    // From the last row this step reaches the end position without an error; the second MoveNext()
    // below is the one that throws.
    rs->MoveNext();
    QVERIFY(rs->eof());
    QVERIFY(!rs->bof());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(0));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->MoveNext());
    // Returns to the last row, which also shows that the refused MoveNext() left the cursor where
    // it was.
    rs->MovePrevious();
    QCOMPARE(rs->value(0).toString(), QStringLiteral("c@x.test"));
    rs->MoveFirst();
    rs->MovePrevious();
    QVERIFY(rs->bof());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->MovePrevious());
    rs->MoveNext();
    QCOMPARE(rs->value(0).toString(), QStringLiteral("a@x.test"));
}

void TestRecordset::emptySnapshotIsBothBofAndEof()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select * from email where email = 'nobody'"));
    QCOMPARE(rs->RecordCount(), 0);
    QVERIFY(rs->bof());
    QVERIFY(rs->eof());
    // With no rows there is nowhere to go, yet MoveFirst() and MoveLast() must not throw, so
    // callers may use them without checking for an empty set first. Reading a field still throws.
    rs->MoveFirst();
    rs->MoveLast();
    QVERIFY(rs->bof() && rs->eof());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(QStringLiteral("email")));
}

void TestRecordset::absolutePosition()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
    // Positions count from 1, while valueAt() and currentRow() count from 0. With three rows, 1 to
    // 3 are accepted and both 0 and 4 throw.
    QCOMPARE(rs->AbsolutePosition(), 1);
    rs->setAbsolutePosition(3);
    QCOMPARE(rs->value(0).toString(), QStringLiteral("c@x.test"));
    rs->MoveNext();
    // Past the last row the position is a marker value and not 4, so it cannot be used as a row
    // number.
    QCOMPARE(rs->AbsolutePosition(), Recordset::PositionEOF);
    QVERIFY_THROWS_EXCEPTION(AppError, rs->setAbsolutePosition(4));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->setAbsolutePosition(0));
}

void TestRecordset::moveNotification()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
    // The spy is attached after the select, so any positioning done while opening does not count.
    // Four moves of different kinds follow, and each has to signal exactly once.
    QSignalSpy moves(rs.get(), &Recordset::moveComplete);
    rs->MoveNext();
    rs->MoveLast();
    rs->MoveFirst();
    rs->setAbsolutePosition(2);
    QCOMPARE(moves.count(), 4);
}

void TestRecordset::fieldsByNameAndPosition()
{
    Connection c(ConnStr::listFile(m_list));
    // The key 2 belongs to Bob Brown, the one standard recipient with a last name.
    const auto rs = c.select(QStringLiteral("select email, lname as [Last Name] from email where mid = 2"));
    QCOMPARE(rs->fieldNames(), QStringList({QStringLiteral("email"), QStringLiteral("Last Name")}));
    // Names are matched without regard to case, and against the alias rather than the column's own
    // name.
    QCOMPARE(rs->value(QStringLiteral("LAST name")).toString(), QStringLiteral("Brown"));
    QCOMPARE(rs->value(1).toString(), QStringLiteral("Brown"));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(QStringLiteral("nosuch")));
    // Two fields have positions 0 and 1, so 2 is the first one out of range.
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(2));
}

// Puts an update, a delete and an insert into one batch, then edits the inserted row in a second
// batch. Between them the set has to learn the key that the database gave the new row.
void TestRecordset::batchEditWritten()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname, status from email"));
    QCOMPARE(rs->fieldCount(), 3);  // the key is carried, not shown
    rs->MoveFirst();
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Anne-Marie O'Neil"));
    rs->MoveNext();
    rs->Delete();
    rs->AddNew();
    // AddNew() makes the new row current, so this writes to it without a move. Fields left unset,
    // such as status, stay null in the table.
    rs->setValue(QStringLiteral("email"), QStringLiteral("new@x.test"));
    // Read through the same connection as the set, so rows written inside a transaction not yet
    // committed would show here as well.
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 3);  // nothing written yet
    rs->UpdateBatch();
    QVERIFY(!rs->hasPendingChanges());

    const auto after = c.select(QStringLiteral("select mid, email, fname, status from email"));
    // Three rows less the deleted one plus the new one. They come as Ann with key 1, c with key 3,
    // and the new row with a key above 3.
    QCOMPARE(after->RecordCount(), 3);
    QCOMPARE(after->value(QStringLiteral("fname")).toString(), QStringLiteral("Anne-Marie O'Neil"));
    after->MoveNext();
    QCOMPARE(after->value(QStringLiteral("email")).toString(), QStringLiteral("c@x.test"));
    after->MoveNext();
    QCOMPARE(after->value(QStringLiteral("email")).toString(), QStringLiteral("new@x.test"));
    QVERIFY(after->value(QStringLiteral("status")).isNull());
    QVERIFY(after->value(QStringLiteral("mid")).toLongLong() > 3);

    // The new row now has its key: a second edit updates it instead of inserting again.
    rs->MoveLast();
    // A wrong or missing key would show in the checks after the write: either a fourth row appears
    // or the name does not reach the table.
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Newt"));
    rs->UpdateBatch();
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 3);
    QCOMPARE(c.scalar(QStringLiteral("select fname from email where email = 'new@x.test'")).toString(),
             QStringLiteral("Newt"));
}

void TestRecordset::batchEditCancelled()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select * from email"));
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Changed"));
    rs->MoveNext();
    rs->Delete();
    rs->AddNew();
    // The count includes pending changes: 3 - 1 deleted + 1 added. It is 3 again after the cancel,
    // so the values and positions below are what prove the undo.
    QCOMPARE(rs->RecordCount(), 3);
    rs->CancelBatch();
    QCOMPARE(rs->RecordCount(), 3);
    QCOMPARE(rs->AbsolutePosition(), 1);
    QCOMPARE(rs->value(QStringLiteral("fname")).toString(), QStringLiteral("Ann"));
    rs->MoveNext();
    QCOMPARE(rs->value(QStringLiteral("email")).toString(), QStringLiteral("b@x.test"));
    // A batch write with no changes must be harmless. It would also expose edits that
    // CancelBatch() hid from view but left in the queue.
    rs->UpdateBatch();  // nothing pending
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 3);
    QCOMPARE(c.scalar(QStringLiteral("select fname from email where mid = 1")).toString(), QStringLiteral("Ann"));
}

void TestRecordset::interleavedEdits_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("cancelled") << false;
    QTest::newRow("written") << true;
}

// Edits, deletions and additions mixed: CancelBatch puts back every row where it stood
// with what it held; UpdateBatch writes exactly what the snapshot shows.
void TestRecordset::interleavedEdits()
{
    QFETCH(bool, write);
    m_folder->addRecipient(m_list, {QStringLiteral("d@x.test"), QStringLiteral("Dee")});
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname from email"));
    // Shows a row as "email/name", so an added row with no values reads as a lone "/".
    const auto rows = [&rs] {
        QStringList out;
        for (int r = 0; r < rs->RecordCount(); ++r)
            out << rs->valueAt(r, 0).toString() + QLatin1Char('/') + rs->valueAt(r, 1).toString();
        return out;
    };
    const QStringList before = rows();
    // setValueAt() takes a row counted from 0 and needs no move. The row is found by its place
    // among the rows now shown, so the same recipient b is row 1 here and row 0 once a is deleted.
    rs->setValueAt(1, 1, QStringLiteral("Robert"));  // b
    rs->MoveFirst();
    rs->Delete();  // a
    rs->AddNew();
    rs->setValue(0, QStringLiteral("e@x.test"));
    rs->setAbsolutePosition(1);
    rs->setValueAt(0, 1, QStringLiteral("Bobby"));  // b again
    rs->setAbsolutePosition(2);
    rs->Delete();  // c
    rs->setValueAt(1, 1, QStringLiteral("Deedee"));  // d
    rs->AddNew();
    // The traced result: a and c are gone, b has its second edit, d moved up from row 3 to row 1,
    // and the two added rows follow in the order they were added.
    QCOMPARE(rows(), (QStringList{"b@x.test/Bobby", "d@x.test/Deedee", "e@x.test/", "/"}));
    if (!write) {
        rs->CancelBatch();
        QVERIFY(!rs->hasPendingChanges());
        QCOMPARE(rows(), before);
        // The four stored rows are the three standard ones and d, since nothing had been written.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 4);
        return;
    }
    rs->UpdateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QStringList stored;
    const auto all = c.select(QStringLiteral("select email, fname from email order by mid"));
    for (int r = 0; r < all->RecordCount(); ++r)
        stored << all->valueAt(r, 0).toString() + QLatin1Char('/') + all->valueAt(r, 1).toString();
    // Works row by row because new rows get keys above the old ones, so ordering by key matches
    // the order shown, the added blank row included.
    QCOMPARE(stored, rows());
    // Written rows are ordinary rows now: Undo keeps them.
    rs->CancelBatch();
    QCOMPARE(rows(), stored);
}

void TestRecordset::deleteMovesToNextRow()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email from email"));
    // The row after the deleted one takes its place and becomes current. Deleting the last row
    // leaves none to follow, so the cursor goes to the end position.
    rs->Delete();
    QCOMPARE(rs->value(0).toString(), QStringLiteral("b@x.test"));
    rs->MoveLast();
    rs->Delete();
    QVERIFY(rs->eof());
    QCOMPARE(rs->RecordCount(), 1);
}

void TestRecordset::editsRefusedWhereNotUpdatable()
{
    Connection c(ConnStr::listFile(m_list));
    const auto plain = c.select(QStringLiteral("select email from email"));
    QVERIFY_THROWS_EXCEPTION(AppError, plain->setValue(0, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError, plain->AddNew());
    // The set as a whole is editable, but a field shown under an alias is not: the write is
    // refused at setValue(), before any batch is built.
    const auto aliased = c.selectEditable(QStringLiteral("email"),
                                          QStringLiteral("select email, remark as [Fail Reason] from email"));
    QVERIFY_THROWS_EXCEPTION(AppError, aliased->setValue(QStringLiteral("Fail Reason"), QStringLiteral("x")));
    // A distinct row may stand for several table rows, so it has no single key to write back to.
    // The refusal comes when the set is opened.
    QVERIFY_THROWS_EXCEPTION(
        AppError, c.selectEditable(QStringLiteral("email"), QStringLiteral("select distinct email from email")));
}

void TestRecordset::updateOfRowDeletedMeanwhileFails()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select * from email"));
    // Removes the row behind the set's back. The set still shows it, so the edit is accepted and
    // the trouble appears only when UpdateBatch() finds no row to change.
    c.execute(QStringLiteral("delete from email where mid = 1"));
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Ghost"));
    rs->MoveNext();
    // A valid edit after the doomed one. It must not be stored either, since a batch is written as
    // a whole or not at all.
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Bobby"));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->UpdateBatch());
    // Nothing of the failed batch was written.
    QCOMPARE(c.scalar(QStringLiteral("select fname from email where mid = 2")).toString(), QStringLiteral("Bob"));
}

void TestRecordset::modelShowsNullsEmptyAndEdits()
{
    Connection c(ConnStr::listFile(m_list));
    RecordsetModel model;
    model.setRecordset(c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, lname from email")));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("lname"));
    // Ann's last name is null, and the model shows it as empty text.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    QVERIFY(model.setData(model.index(2, 1), QStringLiteral("Clark")));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("Clark"));
    // The row is added on the set and not through the model, and the model's row count has to
    // follow. The batch write then stores this blank row together with the edited name.
    model.recordset()->AddNew();
    QCOMPARE(model.rowCount(), 4);
    model.recordset()->UpdateBatch();
    QCOMPARE(c.scalar(QStringLiteral("select lname from email where email = 'c@x.test'")).toString(),
             QStringLiteral("Clark"));
}

// Opens 40 rows in pages of 4 and follows the held count as rows are asked for, by index, by
// position and by a step backwards.
void TestRecordset::keyedViewReadsPagesAsTheyAreAsked()
{
    const qint64 list = pagedList(40);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectKeyset(QStringLiteral("email"), QStringLiteral("select email, fname from email"));
    QVERIFY(rs->isKeyed());
    QCOMPARE(rs->RecordCount(), 40);
    // The first page comes with the keys; the rest waits until it is asked for.
    QCOMPARE(rs->heldRowCount(), 4);
    QCOMPARE(rs->valueAt(21, 0).toString(), QStringLiteral("user22@example.test"));
    // One more page was read for row 21, so 4 + 4 = 8 rows are held, which is the limit. The jump
    // to position 40 has to let some of them go.
    QCOMPARE(rs->heldRowCount(), 8);
    rs->setAbsolutePosition(40);
    QCOMPARE(rs->value(QStringLiteral("fname")).toString(), QStringLiteral("First40"));
    rs->MovePrevious();
    QCOMPARE(rs->value(0).toString(), QStringLiteral("user39@example.test"));
    // A view opened with selectKeyset() is read-only; keyed views that take edits come from
    // selectEditable().
    QVERIFY(!rs->isEditable());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->setValue(0, QStringLiteral("x")));
}

void TestRecordset::keyedViewHoldsABoundedNumberOfRows()
{
    const qint64 list = pagedList(100);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectKeyset(QStringLiteral("email"), QStringLiteral("select email from email"));
    QStringList expected;
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("user%1@example.test").arg(i);
    // Forwards, backwards and by jumps: every row reads right while few are held.
    QCOMPARE(column(*rs, 0), expected);
    QVERIFY(rs->heldRowCount() <= 8);
    // A step of 7 is longer than a page of 4, so each read falls in a different page from the one
    // before. The rows visited are 99, 92 and so on down to 1.
    for (int r = 99; r >= 0; r -= 7) {
        QCOMPARE(rs->valueAt(r, 0).toString(), expected.at(r));
        QVERIFY(rs->heldRowCount() <= 8);
    }
    // The same walk through the cursor: MovePrevious() from row 0 reaches the start position,
    // which ends the loop.
    for (rs->MoveLast(); !rs->bof(); rs->MovePrevious())
        QCOMPARE(rs->value(0).toString(), expected.at(rs->currentRow()));
    QVERIFY(rs->heldRowCount() <= 8);
}

void TestRecordset::heldRowKeepsItsValuesUntilReadAgain()
{
    const qint64 list = pagedList(40);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectKeyset(QStringLiteral("email"), QStringLiteral("select email, status from email"));
    // This read is what makes row 0 a held row with a null status before the update below.
    QVERIFY(rs->valueAt(0, 1).isNull());
    // A pass marks two recipients after the view opened.
    m_folder->execList(list, QStringLiteral("update email set status='S' where mid in (1, 30)"));
    QVERIFY(rs->valueAt(0, 1).isNull());
    // Key 30 is row 29, which had not been read before the update, so it arrives with the new
    // value while row 0 keeps the old one.
    QCOMPARE(rs->valueAt(29, 1).toString(), QStringLiteral("S"));
    // Once let go, the row is read again as it now is; so is every row of a new view.
    for (int r = 8; r < 40; ++r)
        rs->valueAt(r, 0);
    // The loop read rows 8 to 39, eight pages against room for two, so row 0 was let go and this
    // read fetches it afresh.
    QCOMPARE(rs->valueAt(0, 1).toString(), QStringLiteral("S"));
    const auto again = c.selectKeyset(QStringLiteral("email"), QStringLiteral("select email, status from email"));
    QCOMPARE(again->valueAt(0, 1).toString(), QStringLiteral("S"));
}

void TestRecordset::rowDeletedByAnotherWriterKeepsItsPlace()
{
    const qint64 list = pagedList(40);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname from email"));
    // Key 11 is row 10. It lies outside the first page, so its values were not yet read when the
    // row disappears.
    m_folder->execList(list, QStringLiteral("delete from email where mid = 11"));
    // The set of rows was fixed when the view opened: the row keeps its place, with no values.
    QCOMPARE(rs->RecordCount(), 40);
    QVERIFY(rs->valueAt(10, 0).isNull());
    QCOMPARE(rs->valueAt(11, 0).toString(), QStringLiteral("user12@example.test"));
    rs->setAbsolutePosition(11);
    QVERIFY(rs->value(QStringLiteral("email")).isNull());
    // An edit of it cannot be written, and nothing of that batch is.
    rs->setValueAt(2, 1, QStringLiteral("Changed"));
    // The current row is still the deleted one at position 11, so the batch now has one edit that
    // can be written, on row 2, and one that cannot.
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Ghost"));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->UpdateBatch());
    QCOMPARE(m_folder->scalarList(list, QStringLiteral("select fname from email where mid = 3")).toString(),
             QStringLiteral("First3"));
    // Drops both pending edits. Without this the impossible one would still be in the batch and
    // make the next UpdateBatch() fail.
    rs->CancelBatch();
    // Deleting it goes through.
    rs->setAbsolutePosition(11);
    // Deleting a row that is already gone reaches the wanted state, so it counts as success,
    // unlike an update. The rows below then move up, and row 10 becomes user12.
    rs->Delete();
    rs->UpdateBatch();
    QCOMPARE(rs->RecordCount(), 39);
    QCOMPARE(rs->valueAt(10, 0).toString(), QStringLiteral("user12@example.test"));
    QCOMPARE(m_folder->scalarList(list, QStringLiteral("select count(*) from email")).toInt(), 39);
}

void TestRecordset::editsOnRowsFarApart_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("cancelled") << false;
    QTest::newRow("written") << true;
}

// Edits on rows many pages apart stay while every row around them is let go and read again.
void TestRecordset::editsOnRowsFarApart()
{
    QFETCH(bool, write);
    const qint64 list = pagedList(200);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname from email"));
    // Row 2 is user3 and row 190 is user191. Their edits have to survive while the pages around
    // them come and go.
    rs->setValueAt(2, 1, QStringLiteral("Near"));
    rs->setValueAt(190, 1, QStringLiteral("Far"));
    rs->setAbsolutePosition(101);
    rs->Delete();  // user101
    // With user101 gone, the rows from 100 on have moved up by one, so row 150 is now user152. It
    // is edited and then deleted, to check that undo restores the stored name and not the edit.
    rs->setValueAt(150, 1, QStringLiteral("Deleted after an edit"));
    rs->setAbsolutePosition(151);
    rs->Delete();  // user152
    rs->AddNew();
    rs->setValue(0, QStringLiteral("new@example.test"));
    // 200 - 2 deleted + 1 added. From row 150 on, row r now shows user r + 3 until the added row
    // at 198.
    QCOMPARE(rs->RecordCount(), 199);
    // Reading the whole column passes through some fifty pages, so rows without edits are let go
    // and read again around the edited ones.
    const QStringList shown = column(*rs, 1);
    QVERIFY(rs->heldRowCount() <= 8);
    QCOMPARE(shown.at(2), QStringLiteral("Near"));
    QCOMPARE(shown.at(188), QStringLiteral("Far"));  // two rows up: two rows before it went
    QCOMPARE(rs->valueAt(100, 0).toString(), QStringLiteral("user102@example.test"));
    QCOMPARE(rs->valueAt(150, 0).toString(), QStringLiteral("user153@example.test"));
    QCOMPARE(rs->valueAt(198, 0).toString(), QStringLiteral("new@example.test"));

    const auto stored = [&] { return c.select(QStringLiteral("select email, fname from email order by mid")); };
    if (!write) {
        rs->CancelBatch();
        QCOMPARE(rs->RecordCount(), 200);
        QCOMPARE(rs->valueAt(2, 1).toString(), QStringLiteral("First3"));
        // Row 151 is user152 again after the undo, with its stored name in place of the edit made
        // before the delete.
        QCOMPARE(rs->valueAt(151, 1).toString(), QStringLiteral("First152"));
        QCOMPARE(column(*rs, 0), column(*stored(), 0));
        QCOMPARE(column(*rs, 1), column(*stored(), 1));
        return;
    }
    rs->UpdateBatch();
    const auto after = stored();
    QCOMPARE(after->RecordCount(), 199);
    QCOMPARE(column(*rs, 0), column(*after, 0));
    QCOMPARE(column(*rs, 1), column(*after, 1));
    // Far was shown at row 188 when the batch was written. Finding it under key 191 proves that
    // the write goes by key and not by the row's shifted place.
    QCOMPARE(m_folder->scalarList(list, QStringLiteral("select fname from email where mid = 191")).toString(),
             QStringLiteral("Far"));
}

void TestRecordset::sortedAndFilteredViews_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("ties");  // rows of equal sort values may come in any order

    const QString grid = QStringLiteral(
        "select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] ,email.status as "
        "[Status] from email ");
    QTest::newRow("in the order rows were added") << grid << QVariantList() << 60 << false;
    // The number refers to the fields as the select lists them. A key carried in front of them
    // would make 3 mean another column, so this case guards against that shift.
    QTest::newRow("by a column's number") << grid + QStringLiteral(" order by 3") << QVariantList() << 60 << false;
    QTest::newRow("by a column, descending")
        << QStringLiteral("select email, lname from email order by email.lname desc") << QVariantList() << 60 << false;
    // Column 4 is the status, which has just three values over 60 rows: F, S and null, 20 of each.
    // Rows within a group have no fixed order, so this case is compared more loosely.
    QTest::newRow("by a column with ties") << grid + QStringLiteral(" order by 4") << QVariantList() << 60 << true;
    // The names L00 to L59 that contain a 1 are L10 to L19 and L01, L21, L31, L41 and L51: 10 + 5
    // = 15.
    QTest::newRow("filtered") << grid + QStringLiteral(" where email.lname like ?") << QVariantList{"%1%"} << 15
                              << false;
    // The pattern has a small l, so it matches only because both sides are put in upper case. L00
    // to L09 fit, which makes 10 rows. The condition also carries an escape clause and a parameter
    // into the keyed select.
    QTest::newRow("filtered and sorted") << QStringLiteral(
        "select email, lname from email where upper(email.lname) like upper(?) escape '\\' "
        "order by email.lname") << QVariantList{"%l0%"}
                                         << 10 << false;
    QTest::newRow("nothing matches") << grid + QStringLiteral(" where email.email = ?") << QVariantList{"nobody"} << 0
                                     << false;
}

// A keyed view lists the rows the same select gives, in its order, across pages.
void TestRecordset::sortedAndFilteredViews()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(int, rows);
    QFETCH(bool, ties);
    // 37 and 60 share no factor, so (mid * 37) % 60 takes each value from 0 to 59 once for keys 1
    // to 60. Last names are therefore unique, and sorting by them leaves no ties.
    const qint64 list = pagedList(60);
    // Last names in an order of their own: L00 .. L59 shuffled; statuses repeat.
    m_folder->execList(list,
                       QStringLiteral("update email set lname = printf('L%02d', (mid * 37) % 60), "
                                      "status = case mid % 3 when 0 then 'F' when 1 then 'S' end"));
    Connection c(ConnStr::listFile(list));
    const auto keyed = c.selectKeyset(QStringLiteral("email"), sql, params);
    const auto plain = c.select(sql, params);
    QCOMPARE(keyed->fieldNames(), plain->fieldNames());
    QCOMPARE(keyed->RecordCount(), rows);
    QCOMPARE(plain->RecordCount(), rows);
    // In the case with ties the last field is the status, the column that is sorted by; the checks
    // at the end depend on that.
    const int last = keyed->fieldCount() - 1;
    if (!ties) {
        for (int f = 0; f <= last; ++f)
            QCOMPARE(column(*keyed, f), column(*plain, f));
        return;
    }
    // The same rows, in the order of their sort values.
    QStringList keyedEmails = column(*keyed, 0), plainEmails = column(*plain, 0);
    // Sorted copies tell whether the same recipients are present, whatever their order within a
    // status.
    keyedEmails.sort();
    plainEmails.sort();
    QCOMPARE(keyedEmails, plainEmails);
    const QStringList statuses = column(*keyed, last);
    // Null statuses read as empty strings and sort before F and S, so the column is in ascending
    // order only if the nulls come first, as they must in the plain select too.
    QVERIFY(std::is_sorted(statuses.begin(), statuses.end()));
    QCOMPARE(statuses, column(*plain, last));
}

void TestRecordset::rowsAtLeavesTheHeldRowsAlone()
{
    const qint64 list = pagedList(30);
    Connection c(ConnStr::listFile(list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname from email"));
    // Brings row 0 into the held rows before its table row changes, so that the old value can be
    // told from the new one below.
    QCOMPARE(rs->valueAt(0, 1).toString(), QStringLiteral("First1"));
    m_folder->execList(list, QStringLiteral("update email set fname = 'Later' where mid in (1, 20)"));
    m_folder->execList(list, QStringLiteral("delete from email where mid = 25"));
    rs->setValueAt(9, 1, QStringLiteral("Typed"));
    // Counted after the edit, because setting a value may itself bring a page in. Only what
    // rowsAt() does is measured.
    const int held = rs->heldRowCount();
    // The cells come row after row, two to a row, so field f of row r is at r * 2 + f. The name in
    // row 9 is cell 19.
    const std::vector<QVariant> cells = rs->rowsAt(0, 30);
    QCOMPARE(cells.size(), std::size_t(60));
    QCOMPARE(cells[1].toString(), QStringLiteral("First1"));  // as the view holds it
    QCOMPARE(cells[9 * 2 + 1].toString(), QStringLiteral("Typed"));
    QCOMPARE(cells[19 * 2 + 1].toString(), QStringLiteral("Later"));  // first read now
    // Row 24 was deleted by key 25. It still takes up its two cells, as nulls, so the cells of
    // later rows stay where the formula puts them.
    QVERIFY(cells[24 * 2].isNull() && cells[24 * 2 + 1].isNull());
    QCOMPARE(cells[29 * 2].toString(), QStringLiteral("user30@example.test"));
    QCOMPARE(rs->heldRowCount(), held);
    // rowsAt() did not keep the row, so this is a normal read that brings its page in.
    QCOMPARE(rs->valueAt(19, 1).toString(), QStringLiteral("Later"));
    // Ten rows are asked for from row 28, but only 28 and 29 exist. The range is cut short: 2 rows
    // of 2 fields make 4 cells.
    QCOMPARE(rs->rowsAt(28, 10).size(), std::size_t(4));
}

// A condition slow enough that the keys are still being read when the loop turns.
static const QString kSlowSelect = QStringLiteral(
    "select email from email where (with recursive n(i) as (select 1 union all select i + 1 "
    "from n where i < 300000) select count(*) from n) > 0 order by email desc");

void TestRecordset::keysAreReadWhileTheEventLoopTurns()
{
    // The list has three rows, far below the usual limit for reading keys on a thread, so the
    // limit is lowered to 0. With no quiet wait, the event loop is free to turn at once.
    Keyset::threadFromRows = 0;
    Keyset::quietWaitMs = 0;
    bool turned = false;
    // The timer fires only when an event loop runs. The test starts none itself, so the flag can
    // be set only from inside selectKeyset().
    QTimer::singleShot(0, [&turned] { turned = true; });
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectKeyset(QStringLiteral("email"), kSlowSelect);
    QVERIFY(turned);
    // Waiting on the thread must not change the result: the rows come in the descending order of
    // the select.
    QCOMPARE(column(*rs, 0), (QStringList{"c@x.test", "b@x.test", "a@x.test"}));
}

// A window closed while the event loop turns under its own waiting routine goes only
// once that routine is done with it.
void TestRecordset::objectLetGoDuringTheWaitGoesAfterIt()
{
    Keyset::threadFromRows = 0;
    Keyset::quietWaitMs = 0;
    // The object has no parent, and QPointer turns null by itself when it is destroyed, so the
    // test can tell when that happens.
    QPointer<QObject> window = new QObject;
    bool aliveAfterTheWait = false;
    // Fires during the wait inside selectKeyset() and asks for deletion there, as a window closed
    // at that moment would.
    QTimer::singleShot(0, window, [&window] { window->deleteLater(); });
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectKeyset(QStringLiteral("email"), kSlowSelect);
    // Noted right after the select returns and before the deferred deletes are run by hand. After
    // that the pointer is null in either case and could no longer show when the object went.
    aliveAfterTheWait = !window.isNull();
    // Runs the pending deletion now, since the test does not return to an event loop before its
    // checks. This proves that the deletion was put off and not lost.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(aliveAfterTheWait);
    QVERIFY(window.isNull());
    QCOMPARE(rs->RecordCount(), 3);
}

// A keyed view needs one key for each row, so the select must read the single named table without
// distinct, grouping or a join. The accepted cases are ones that a crude search for the word
// "from" would get wrong.
void TestRecordset::keyedViewRefusesOtherStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("keyed");
    QTest::newRow("every column") << "select * from email" << true;
    // Mixed case, a quoted table name and "from" inside a text after the real one. No recipient
    // has that name, so both selects give no rows and what counts is that the view opens.
    QTest::newRow("quoted table") << "SELECT email FROM \"email\" WHERE fname = 'from Ann'" << true;
    QTest::newRow("a text naming from") << "select 'from' || email as x from email order by 1" << true;
    // The name starts with the right table name but goes on, so comparing only its beginning would
    // accept it.
    QTest::newRow("another table") << "select * from emails" << false;
    QTest::newRow("distinct") << "select distinct email from email" << false;
    QTest::newRow("a join") << "select email.email from email, email as e2" << false;
    QTest::newRow("grouped") << "select status from email group by status" << false;
    QTest::newRow("a subquery for a table") << "select * from (select * from email)" << false;
    QTest::newRow("no select") << "delete from email" << false;
}

void TestRecordset::keyedViewRefusesOtherStatements()
{
    QFETCH(QString, sql);
    QFETCH(bool, keyed);
    Connection c(ConnStr::listFile(m_list));
    if (!keyed) {
        QVERIFY_THROWS_EXCEPTION(AppError, c.selectKeyset(QStringLiteral("email"), sql));
        // The refusal has to come before the statement is run. In the case that deletes, the three
        // rows would otherwise be gone.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 3);
        return;
    }
    const auto rs = c.selectKeyset(QStringLiteral("email"), sql);
    // Accepted statements must also give the right rows, so the first field is compared with a
    // plain select of the same text.
    QCOMPARE(column(*rs, 0), column(*c.select(sql), 0));
}

PP_TEST_MAIN(TestRecordset)
#include "tst_recordset.moc"
