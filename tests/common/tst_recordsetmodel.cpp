// The grid's table model under Qt's model checker, through every change a
// recordset makes to its rows: reads, AddNew, field writes, Delete, UpdateBatch
// and CancelBatch.
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Keyset.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <functional>

namespace {
using Operation = std::function<void(Recordset&, RecordsetModel&)>;
}
// QTest carries each row's operation as a QVariant, so the function type has to be known to Qt's
// meta-type system. The macro specialises a Qt template and so has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestRecordsetModel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void operationsKeepTheModelContract_data();
    void operationsKeepTheModelContract();
    void rowNotificationsComeAroundTheChange();
    void invalidIndexIsNotEditable();
    void onlyTableColumnsAndUnlockedColumnsAreEditable();
    void captionsReplaceFieldNames();
    void keyedPagesKeepTheModelContract_data();
    void keyedPagesKeepTheModelContract();

private:
    std::shared_ptr<Recordset>
    openEditable(const QString& sql = QStringLiteral("select email, fname, lname from email"));
    // Replaced by init() for each data row, so what one operation writes to the table is not there
    // for the next.
    std::unique_ptr<TestProgramFolder> m_folder;
    qint64 m_list = 0;
};

// QtTest calls this before each test function and again before each row of a data-driven one. The
// row counts below start from these three recipients; the third has an address and no names.
void TestRecordsetModel::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_list = m_folder->addList(QStringLiteral("L"));
    m_folder->addRecipient(m_list, {QStringLiteral("a@x.test"), QStringLiteral("Ann")});
    m_folder->addRecipient(m_list, {QStringLiteral("b@x.test"), QStringLiteral("Bob"), QStringLiteral("Brown")});
    m_folder->addRecipient(m_list, {QStringLiteral("c@x.test")});
}

void TestRecordsetModel::cleanup()
{
    m_folder.reset();
    // The page sizes are statics and outlive a test. keyedPagesKeepTheModelContract() sets them to
    // 4 and 8, and without this the tests run after it would read in those tiny pages too.
    Keyset::pageRows = 128;
    Keyset::cachedRows = 4096;
}

std::shared_ptr<Recordset> TestRecordsetModel::openEditable(const QString& sql)
{
    // The connection object ends with this function, while the tests go on reading the returned
    // recordset and write through it with UpdateBatch.
    Connection c(ConnStr::listFile(m_list));
    return c.selectEditable(QStringLiteral("email"), sql);
}

void TestRecordsetModel::operationsKeepTheModelContract_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("secondEmail");  // what row 2 shows afterwards
    QTest::addColumn<qint64>("stored");  // rows of the table afterwards

    const auto same = [](Recordset&, RecordsetModel&) {};
    QTest::newRow("reads") << Operation(same) << 3 << "b@x.test" << qint64(3);
    QTest::newRow("AddNew") << Operation([](Recordset& rs, RecordsetModel&) { rs.AddNew(); }) << 4 << "b@x.test"
                            << qint64(3);
    // Starts from a snapshot emptied by pending deletes: three rows go, one is added, so the grid
    // has 1 row. No batch is written, so the table still has 3.
    QTest::newRow("AddNew on the empty snapshot") << Operation([](Recordset& rs, RecordsetModel&) {
        while (rs.RecordCount() > 0) {
            // Moves to a row that is still there before the next Delete. The loop ends because
            // each Delete lowers RecordCount at once, before any UpdateBatch.
            rs.MoveFirst();
            rs.Delete();
        }
        rs.AddNew();
        rs.setValue(QStringLiteral("email"), QStringLiteral("new@x.test"));
    }) << 1 << "" << qint64(3);
    QTest::newRow("field write") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.MoveNext();
        rs.setValue(QStringLiteral("email"), QStringLiteral("bee@x.test"));
    }) << 3 << "bee@x.test" << qint64(3);
    QTest::newRow("cell typed in the grid") << Operation([](Recordset&, RecordsetModel& model) {
        // A failing QVERIFY returns from this lambda and not from the test, which is why the test
        // asks currentTestFailed() after the operation.
        QVERIFY(model.setData(model.index(1, 0), QStringLiteral("bee@x.test")));
    }) << 3 << "bee@x.test" << qint64(3);
    // A new recordset stands on its first row, so a goes and b, c remain: model row 1 now shows c.
    // The table keeps 3 rows because the delete is still pending.
    QTest::newRow("Delete") << Operation([](Recordset& rs, RecordsetModel&) { rs.Delete(); }) << 2 << "c@x.test"
                            << qint64(3);
    QTest::newRow("Delete of the last row") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.MoveLast();
        rs.Delete();
    }) << 2 << "b@x.test" << qint64(3);
    // a is deleted and d added, which leaves b, c, d. The table count is again 3 - 1 + 1 = 3, so
    // it is the shown rows that tell this case from a plain read.
    QTest::newRow("UpdateBatch") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.Delete();
        rs.AddNew();
        rs.setValue(QStringLiteral("email"), QStringLiteral("d@x.test"));
        rs.UpdateBatch();
    }) << 3 << "c@x.test" << qint64(3);
    // The pending changes bring the count to 3 - 1 + 2 = 4. Cancelling has to drop both added rows
    // and put a back in front, so b is at model row 1 again.
    QTest::newRow("CancelBatch") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.Delete();
        rs.AddNew();
        rs.AddNew();
        rs.setValue(QStringLiteral("email"), QStringLiteral("d@x.test"));
        rs.CancelBatch();
    }) << 3 << "b@x.test" << qint64(3);
}

void TestRecordsetModel::operationsKeepTheModelContract()
{
    QFETCH(Operation, operation);
    QFETCH(int, rows);
    QFETCH(QString, secondEmail);
    QFETCH(qint64, stored);

    RecordsetModel model;
    // Attached while the model is still empty, so the tester also follows the first
    // setRecordset(). In this mode a broken model rule is reported as a failure of the running
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecordset(openEditable());
    operation(*model.recordset(), model);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.columnCount(), 3);
    // With a single row left there is no row 1 to look at. Row 0 is read instead and has to show
    // the address the empty-snapshot case typed.
    QCOMPARE(model.data(model.index(rows > 1 ? 1 : 0, 0)).toString(),
             rows > 1 ? secondEmail : QStringLiteral("new@x.test"));
    // Counts in the database and not in the model, which tells pending changes from written ones.
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select count(*) from email")).toLongLong(), stored);
    // Binding another snapshot is a reset the checker follows too.
    model.setRecordset(openEditable(QStringLiteral("select email from email")));
    QCOMPARE(model.columnCount(), 1);
}

void TestRecordsetModel::rowNotificationsComeAroundTheChange()
{
    RecordsetModel model;
    model.setRecordset(openEditable());
    Recordset& rs = *model.recordset();
    QList<int> countsBefore;
    // The three announcements feed one list, so its length also shows how many were made and its
    // order shows when.
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { countsBefore << rs.RecordCount(); });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] { countsBefore << rs.RecordCount(); });
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { countsBefore << rs.RecordCount(); });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    rs.AddNew();
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. Counting from 0, a row added behind three
    // has index 3.
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    rs.MoveFirst();
    rs.Delete();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    // The count is 3 before AddNew, 4 before Delete and 3 before this call. The cancel may add
    // just one entry, so it has to reach the views as one change and not as a removal followed by
    // an insertion.
    rs.CancelBatch();
    // Each announcement came while the snapshot still held the rows as before.
    QCOMPARE(countsBefore, (QList<int>{3, 4, 3}));
    QCOMPARE(model.rowCount(), 3);
}

void TestRecordsetModel::invalidIndexIsNotEditable()
{
    RecordsetModel model;
    // Asked before any recordset is bound, so flags() has to cope with a model that has none.
    QVERIFY(!(model.flags(QModelIndex()) & Qt::ItemIsEditable));
    model.setRecordset(openEditable());
    QVERIFY(!(model.flags(QModelIndex()) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x")));
}

void TestRecordsetModel::onlyTableColumnsAndUnlockedColumnsAreEditable()
{
    RecordsetModel model;
    // The second column is an expression, so there is no table column a typed value could be
    // written to.
    model.setRecordset(openEditable(QStringLiteral("select email, fname || '!' as shout from email")));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x")));

    model.setColumnLocked(0, true);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    // setData() has to refuse by itself: code can call it without asking flags() first.
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x")));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a@x.test"));
    // The lock is the column's, whatever snapshot comes next.
    model.setRecordset(openEditable());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // A read-only snapshot has no editable cell.
    Connection c(ConnStr::listFile(m_list));
    // Column 1 is not locked and fname was editable a moment ago, so the refusal can come just
    // from the snapshot being read-only.
    model.setRecordset(c.select(QStringLiteral("select email, fname from email")));
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

void TestRecordsetModel::captionsReplaceFieldNames()
{
    RecordsetModel model;
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    model.setRecordset(openEditable());
    // Two captions for three columns: the third keeps its field name.
    model.setCaptions({QStringLiteral("Email"), QStringLiteral("Firstname")});
    QCOMPARE(header.count(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Email"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firstname"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("lname"));
    // Vertical headers count from 1, so section 1 shows 2.
    QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
}

void TestRecordsetModel::keyedPagesKeepTheModelContract_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");  // a row to look at afterwards
    QTest::addColumn<QString>("shown");  // its Firstname
    QTest::addColumn<qint64>("stored");  // rows of the table afterwards

    // The list: a, b, c, then user1 .. user47 (row k + 3 is First<k + 1>).
    QTest::newRow("reads") << Operation([](Recordset&, RecordsetModel&) {}) << 50 << 45 << "First43" << qint64(50);
    QTest::newRow("a far cell typed") << Operation([](Recordset&, RecordsetModel& model) {
        QVERIFY(model.setData(model.index(45, 1), QStringLiteral("Typed")));
    }) << 50 << 45 << "Typed" << qint64(50);
    // Positions count from 1 and model rows from 0: position 31 is row 30, which is First28. Once
    // it is gone, First29 moves up into row 30.
    QTest::newRow("a far row deleted") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.setAbsolutePosition(31);
        rs.Delete();
    }) << 49 << 30 << "First29" << qint64(50);
    QTest::newRow("added after the last page") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.MoveLast();
        rs.AddNew();
        rs.setValue(QStringLiteral("fname"), QStringLiteral("Newest"));
    }) << 51 << 50 << "Newest" << qint64(50);
    QTest::newRow("far edits cancelled") << Operation([](Recordset& rs, RecordsetModel& model) {
        QVERIFY(model.setData(model.index(45, 1), QStringLiteral("Typed")));
        rs.setAbsolutePosition(4);
        rs.Delete();
        rs.AddNew();
        rs.CancelBatch();
    }) << 50 << 45 << "First43" << qint64(50);
    // Position 4 is row 3, ahead of the typed cell, so Typed moves from row 45 to 44. One row
    // deleted and one added leave 50 in the table.
    QTest::newRow("far edits written") << Operation([](Recordset& rs, RecordsetModel& model) {
        QVERIFY(model.setData(model.index(45, 1), QStringLiteral("Typed")));
        rs.setAbsolutePosition(4);
        rs.Delete();
        rs.AddNew();
        rs.setValue(QStringLiteral("email"), QStringLiteral("new@x.test"));
        rs.UpdateBatch();
    }) << 50 << 44 << "Typed" << qint64(50);
}

// A keyed view of many pages behind a grid: the rows are read as the grid shows them,
// and every change keeps Qt's model contract.
void TestRecordsetModel::keyedPagesKeepTheModelContract()
{
    QFETCH(Operation, operation);
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(QString, shown);
    QFETCH(qint64, stored);
    // Set before the recordset is opened. With 4 rows a page the 50 rows make 13 pages, and 8
    // cached rows are two of them, so scrolling has to drop pages and read them again.
    Keyset::pageRows = 4;
    Keyset::cachedRows = 8;
    m_folder->addRecipients(m_list, 47, QStringLiteral("x.test"));

    RecordsetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTableView grid;
    grid.setModel(&model);
    grid.resize(400, 200);
    grid.show();
    // The view has to be on screen, or scrolling would not make it paint and so read the far rows.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    model.setRecordset(openEditable());
    Recordset& rs = *model.recordset();
    // Guards the test itself: with a recordset that is not keyed the page sizes above would not be
    // tried at all.
    QVERIFY(rs.isKeyed());
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    operation(rs, model);
    if (QTest::currentTestFailed())
        return;
    // Goes back to rows far from the changed ones, so the first pages are shown again after the
    // operation.
    grid.scrollToTop();
    QCoreApplication::processEvents();

    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.data(model.index(row, 1)).toString(), shown);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a@x.test"));
    // The cache limit has to hold after scrolling both ways and after the direct data() reads
    // above.
    QVERIFY(rs.heldRowCount() <= 8);
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select count(*) from email")).toLongLong(), stored);
}

PP_TEST_MAIN(TestRecordsetModel)
#include "tst_recordsetmodel.moc"
