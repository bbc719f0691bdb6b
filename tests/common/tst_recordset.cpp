#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QSignalSpy>
#include <QtTest>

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

private:
    std::unique_ptr<TestProgramFolder> m_folder;
    qint64 m_list = 0;
};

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
}

void TestRecordset::readableAfterConnectionClosed()
{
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
    main.LoadDB(main.conSysFile);
    main.connDB->execute(QStringLiteral("insert into mjob (jobname) values ('x')"));
    rs->MoveNext();
    QCOMPARE(rs->value(QStringLiteral("fname")).toString(), QStringLiteral("Bob"));
}

void TestRecordset::repeatedTextsReadBackExactly()
{
    // Texts repeat down a column, with empty texts and no values among them, and
    // more distinct values than a column keeps at hand.
    const QVariantList memos{QStringLiteral("S"), QString(""), QVariant(), QStringLiteral("S"), QStringLiteral("F"),
                             QString(""), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                             QStringLiteral("d"), QStringLiteral("S"), QVariant(), QStringLiteral("\u00e9t\u00e9"),
                             QStringLiteral("\u00e9t\u00e9"), QStringLiteral("S")};
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    for (int i = 0; i < memos.size(); ++i)
        m_folder->execList(m_list, QStringLiteral("insert into email (email, memo) values (?, ?)"),
                           {QStringLiteral("r%1@x.test").arg(i), memos.at(i)});
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select memo from email order by mid"));
    QCOMPARE(rs->RecordCount(), memos.size());
    for (int i = 0; i < memos.size(); ++i) {
        const QVariant read = rs->valueAt(i, 0);
        QCOMPARE(read.isNull(), memos.at(i).isNull());
        QCOMPARE(read.toString(), memos.at(i).toString());
    }
    // A cell typed over leaves the other cells that held the same text alone.
    const auto editable = c.selectEditable(QStringLiteral("email"), QStringLiteral("select memo from email order by mid"));
    editable->setValueAt(0, 0, QStringLiteral("changed"));
    QCOMPARE(editable->valueAt(3, 0).toString(), QStringLiteral("S"));
    QCOMPARE(editable->valueAt(14, 0).toString(), QStringLiteral("S"));
}

void TestRecordset::movesAtBothEnds()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
    QVERIFY(!rs->bof() && !rs->eof());
    rs->MoveLast();
    rs->MoveNext();
    QVERIFY(rs->eof());
    QVERIFY(!rs->bof());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(0));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->MoveNext());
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
    rs->MoveFirst();
    rs->MoveLast();
    QVERIFY(rs->bof() && rs->eof());
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(QStringLiteral("email")));
}

void TestRecordset::absolutePosition()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
    QCOMPARE(rs->AbsolutePosition(), 1);
    rs->setAbsolutePosition(3);
    QCOMPARE(rs->value(0).toString(), QStringLiteral("c@x.test"));
    rs->MoveNext();
    QCOMPARE(rs->AbsolutePosition(), Recordset::PositionEOF);
    QVERIFY_THROWS_EXCEPTION(AppError, rs->setAbsolutePosition(4));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->setAbsolutePosition(0));
}

void TestRecordset::moveNotification()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.select(QStringLiteral("select email from email"));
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
    const auto rs = c.select(QStringLiteral("select email, lname as [Last Name] from email where mid = 2"));
    QCOMPARE(rs->fieldNames(), QStringList({QStringLiteral("email"), QStringLiteral("Last Name")}));
    QCOMPARE(rs->value(QStringLiteral("LAST name")).toString(), QStringLiteral("Brown"));
    QCOMPARE(rs->value(1).toString(), QStringLiteral("Brown"));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(QStringLiteral("nosuch")));
    QVERIFY_THROWS_EXCEPTION(AppError, rs->value(2));
}

void TestRecordset::batchEditWritten()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, fname, status from email"));
    QCOMPARE(rs->fieldCount(), 3); // the key is carried, not shown
    rs->MoveFirst();
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Anne-Marie O'Neil"));
    rs->MoveNext();
    rs->Delete();
    rs->AddNew();
    rs->setValue(QStringLiteral("email"), QStringLiteral("new@x.test"));
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 3); // nothing written yet
    rs->UpdateBatch();
    QVERIFY(!rs->hasPendingChanges());

    const auto after = c.select(QStringLiteral("select mid, email, fname, status from email"));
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
    QCOMPARE(rs->RecordCount(), 3);
    rs->CancelBatch();
    QCOMPARE(rs->RecordCount(), 3);
    QCOMPARE(rs->AbsolutePosition(), 1);
    QCOMPARE(rs->value(QStringLiteral("fname")).toString(), QStringLiteral("Ann"));
    rs->MoveNext();
    QCOMPARE(rs->value(QStringLiteral("email")).toString(), QStringLiteral("b@x.test"));
    rs->UpdateBatch(); // nothing pending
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
    const auto rows = [&rs] {
        QStringList out;
        for (int r = 0; r < rs->RecordCount(); ++r)
            out << rs->valueAt(r, 0).toString() + QLatin1Char('/') + rs->valueAt(r, 1).toString();
        return out;
    };
    const QStringList before = rows();
    rs->setValueAt(1, 1, QStringLiteral("Robert")); // b
    rs->MoveFirst();
    rs->Delete();                                   // a
    rs->AddNew();
    rs->setValue(0, QStringLiteral("e@x.test"));
    rs->setAbsolutePosition(1);
    rs->setValueAt(0, 1, QStringLiteral("Bobby"));  // b again
    rs->setAbsolutePosition(2);
    rs->Delete();                                   // c
    rs->setValueAt(1, 1, QStringLiteral("Deedee")); // d
    rs->AddNew();
    QCOMPARE(rows(), (QStringList{"b@x.test/Bobby", "d@x.test/Deedee", "e@x.test/", "/"}));
    if (!write) {
        rs->CancelBatch();
        QVERIFY(!rs->hasPendingChanges());
        QCOMPARE(rows(), before);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from email")).toInt(), 4);
        return;
    }
    rs->UpdateBatch();
    QVERIFY(!rs->hasPendingChanges());
    QStringList stored;
    const auto all = c.select(QStringLiteral("select email, fname from email order by mid"));
    for (int r = 0; r < all->RecordCount(); ++r)
        stored << all->valueAt(r, 0).toString() + QLatin1Char('/') + all->valueAt(r, 1).toString();
    QCOMPARE(stored, rows());
    // Written rows are ordinary rows now: Undo keeps them.
    rs->CancelBatch();
    QCOMPARE(rows(), stored);
}

void TestRecordset::deleteMovesToNextRow()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select email from email"));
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
    const auto aliased =
        c.selectEditable(QStringLiteral("email"), QStringLiteral("select email, remark as [Fail Reason] from email"));
    QVERIFY_THROWS_EXCEPTION(AppError, aliased->setValue(QStringLiteral("Fail Reason"), QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             c.selectEditable(QStringLiteral("email"), QStringLiteral("select distinct email from email")));
}

void TestRecordset::updateOfRowDeletedMeanwhileFails()
{
    Connection c(ConnStr::listFile(m_list));
    const auto rs = c.selectEditable(QStringLiteral("email"), QStringLiteral("select * from email"));
    c.execute(QStringLiteral("delete from email where mid = 1"));
    rs->setValue(QStringLiteral("fname"), QStringLiteral("Ghost"));
    rs->MoveNext();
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
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    QVERIFY(model.setData(model.index(2, 1), QStringLiteral("Clark")));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("Clark"));
    model.recordset()->AddNew();
    QCOMPARE(model.rowCount(), 4);
    model.recordset()->UpdateBatch();
    QCOMPARE(c.scalar(QStringLiteral("select lname from email where email = 'c@x.test'")).toString(),
             QStringLiteral("Clark"));
}

PP_TEST_MAIN(TestRecordset)
#include "tst_recordset.moc"
