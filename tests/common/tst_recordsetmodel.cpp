// The grid's table model under Qt's model checker, through every change a
// recordset makes to its rows: reads, AddNew, field writes, Delete, UpdateBatch
// and CancelBatch.
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {
using Operation = std::function<void(Recordset&, RecordsetModel&)>;
}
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

private:
    std::shared_ptr<Recordset> openEditable(const QString& sql = QStringLiteral("select email, fname, lname from email"));
    std::unique_ptr<TestProgramFolder> m_folder;
    qint64 m_list = 0;
};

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
}

std::shared_ptr<Recordset> TestRecordsetModel::openEditable(const QString& sql)
{
    Connection c(ConnStr::listFile(m_list));
    return c.selectEditable(QStringLiteral("email"), sql);
}

void TestRecordsetModel::operationsKeepTheModelContract_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("secondEmail"); // what row 2 shows afterwards
    QTest::addColumn<qint64>("stored");        // rows of the table afterwards

    const auto same = [](Recordset&, RecordsetModel&) {};
    QTest::newRow("reads") << Operation(same) << 3 << "b@x.test" << qint64(3);
    QTest::newRow("AddNew") << Operation([](Recordset& rs, RecordsetModel&) { rs.AddNew(); }) << 4 << "b@x.test"
                            << qint64(3);
    QTest::newRow("AddNew on the empty snapshot") << Operation([](Recordset& rs, RecordsetModel&) {
        while (rs.RecordCount() > 0) {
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
        QVERIFY(model.setData(model.index(1, 0), QStringLiteral("bee@x.test")));
    }) << 3 << "bee@x.test" << qint64(3);
    QTest::newRow("Delete") << Operation([](Recordset& rs, RecordsetModel&) { rs.Delete(); }) << 2 << "c@x.test"
                            << qint64(3);
    QTest::newRow("Delete of the last row") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.MoveLast();
        rs.Delete();
    }) << 2 << "b@x.test" << qint64(3);
    QTest::newRow("UpdateBatch") << Operation([](Recordset& rs, RecordsetModel&) {
        rs.Delete();
        rs.AddNew();
        rs.setValue(QStringLiteral("email"), QStringLiteral("d@x.test"));
        rs.UpdateBatch();
    }) << 3 << "c@x.test" << qint64(3);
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
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecordset(openEditable());
    operation(*model.recordset(), model);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.data(model.index(rows > 1 ? 1 : 0, 0)).toString(), rows > 1 ? secondEmail : QStringLiteral("new@x.test"));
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
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { countsBefore << rs.RecordCount(); });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] { countsBefore << rs.RecordCount(); });
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { countsBefore << rs.RecordCount(); });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    rs.AddNew();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    rs.MoveFirst();
    rs.Delete();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    rs.CancelBatch();
    // Each announcement came while the snapshot still held the rows as before.
    QCOMPARE(countsBefore, (QList<int>{3, 4, 3}));
    QCOMPARE(model.rowCount(), 3);
}

void TestRecordsetModel::invalidIndexIsNotEditable()
{
    RecordsetModel model;
    QVERIFY(!(model.flags(QModelIndex()) & Qt::ItemIsEditable));
    model.setRecordset(openEditable());
    QVERIFY(!(model.flags(QModelIndex()) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x")));
}

void TestRecordsetModel::onlyTableColumnsAndUnlockedColumnsAreEditable()
{
    RecordsetModel model;
    model.setRecordset(openEditable(QStringLiteral("select email, fname || '!' as shout from email")));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x")));

    model.setColumnLocked(0, true);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x")));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a@x.test"));
    // The lock is the column's, whatever snapshot comes next.
    model.setRecordset(openEditable());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // A read-only snapshot has no editable cell.
    Connection c(ConnStr::listFile(m_list));
    model.setRecordset(c.select(QStringLiteral("select email, fname from email")));
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

void TestRecordsetModel::captionsReplaceFieldNames()
{
    RecordsetModel model;
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    model.setRecordset(openEditable());
    model.setCaptions({QStringLiteral("Email"), QStringLiteral("Firstname")});
    QCOMPARE(header.count(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Email"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firstname"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("lname"));
    QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
}

PP_TEST_MAIN(TestRecordsetModel)
#include "tst_recordsetmodel.moc"
