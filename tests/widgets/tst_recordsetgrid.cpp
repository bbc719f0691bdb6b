// The recordset grid: captions and widths from its table, the current row and
// the recordset's current record following each other, the record position,
// read-only and editable, the locked column, and the rows a recordset adds or drops.
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "widgets/RecordsetGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The second number is a share of the grid's width: at 800 pixels, 1/2 gives 400 and 1/4 gives
// 200. The default query returns three fields, so the third has no entry here and falls back to
// its field name as the caption.
const GridColumn Columns[] = {{"Email", 1.0 / 2}, {"Firstname", 1.0 / 4}};
}

// Each test binds a grid to a recordset from open(), then drives one side and checks the other.
// Grid rows count from 0 and record positions from 1, so row 9 is position 10. The tests share
// only the folder and list that init() makes, and what a test edits or deletes does not reach the
// next one.
class TestRecordsetGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsAndWidthsFromTable();
    void positionReportedOnBindingAndEveryMove();
    void clickMovesTheRecord();
    void movesOfTheRecordsetMoveTheGrid();
    void readOnlyUntilMadeEditable();
    void tabLeavesTheGrid_data();
    void tabLeavesTheGrid();
    void lockedColumnStaysAsItWas();
    void addedAndDeletedRowsShow();
    void emptyRecordsetShowsNoPosition();

private:
    // The default query fixes the column numbers the tests use: email is 0, fname is 1 and lname
    // is 2. Each call gives a recordset of its own.
    std::shared_ptr<Recordset> open(const QString& sql = QStringLiteral("select email, fname, lname from email"));
    std::unique_ptr<TestProgramFolder> m_folder;
    // Id of the list that init() fills; open() derives the connection from it, so it is valid only
    // after init().
    qint64 m_list = 0;
};

// Qt Test calls this before each test function, and before each data row of a data-driven one, so
// the count of 25 that the position texts rely on holds every time.
void TestRecordsetGrid::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_list = m_folder->addList(QStringLiteral("L"));
    m_folder->addRecipients(m_list, 25);
}

void TestRecordsetGrid::cleanup()
{
    // The test function has returned by now, so its local grids are destroyed before the folder
    // goes.
    m_folder.reset();
}

// The connection is a local and ends with this call, while the recordset lives on with the caller.
// The tests therefore also rely on a recordset staying usable without the Connection object that
// made it.
std::shared_ptr<Recordset> TestRecordsetGrid::open(const QString& sql)
{
    Connection c(ConnStr::listFile(m_list));
    return c.selectEditable(QStringLiteral("email"), sql);
}

void TestRecordsetGrid::captionsAndWidthsFromTable()
{
    RecordsetGrid grid;
    grid.resize(800, 300);
    grid.setColumns(Columns);
    grid.setRecordset(open());
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Email"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Firstname"));
    // No table entry covers column 2, so the field's own name shows.
    QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("lname"));
    QCOMPARE(grid.columnWidth(0), 400);
    QCOMPARE(grid.columnWidth(1), 200);
    // The widths come from the width at each binding; a resize alone keeps them.
    grid.resize(400, 300);
    // The grid is now 400 wide, yet column 0 still has the 400 pixels worked out at a width of
    // 800.
    QCOMPARE(grid.columnWidth(0), 400);
    grid.setRecordset(open());
    // Binding again works the share out afresh: 400 * 1/2 = 200.
    QCOMPARE(grid.columnWidth(0), 200);
    QVERIFY(!grid.isSortingEnabled());
}

void TestRecordsetGrid::positionReportedOnBindingAndEveryMove()
{
    RecordsetGrid grid;
    // The spy must exist before the binding, or the report that setRecordset() itself sends would
    // be missed.
    QSignalSpy moved(&grid, &RecordsetGrid::recordMoved);
    grid.setRecordset(open());
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 1/25"));
    grid.recordset()->MoveNext();
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 2/25"));
    grid.recordset()->MoveLast();
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 25/25"));
    // A recordset the grid no longer shows reports nothing.
    const std::shared_ptr<Recordset> old = grid.recordset();
    // The shared pointer just taken keeps the first recordset alive after the grid lets go of it,
    // so it can still be moved below.
    grid.setRecordset(open());
    // Counted after the new binding, whose own report would otherwise look like one from the old
    // recordset.
    const qsizetype count = moved.count();
    // The old recordset stands on record 25, so this is a real move and not a call that changes
    // nothing.
    old->MoveFirst();
    QCOMPARE(moved.count(), count);
}

void TestRecordsetGrid::clickMovesTheRecord()
{
    RecordsetGrid grid;
    grid.resize(600, 400);
    grid.setRecordset(open());
    QSignalSpy moved(&grid, &RecordsetGrid::recordMoved);
    grid.show();
    // The cell rectangle and the mouse click need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the grid. Row 2 is the third record, hence position 3 below.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid.recordset()->AbsolutePosition(), 3);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 3/25"));
    // The key starts from the clicked row: row 2 to row 3, which is position 4.
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.recordset()->AbsolutePosition(), 4);
}

void TestRecordsetGrid::movesOfTheRecordsetMoveTheGrid()
{
    RecordsetGrid grid;
    grid.setRecordset(open());
    QCOMPARE(grid.currentIndex().row(), 0);
    grid.recordset()->setAbsolutePosition(10);
    QCOMPARE(grid.currentIndex().row(), 9);
    grid.recordset()->MoveLast();
    QCOMPARE(grid.currentIndex().row(), 24);
    // Past the last row the grid keeps its row; the position shows the code.
    QSignalSpy moved(&grid, &RecordsetGrid::recordMoved);
    // From record 25 this steps to the end-of-file position, for which the grid has no row to
    // select.
    grid.recordset()->MoveNext();
    QCOMPARE(grid.currentIndex().row(), 24);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: %1/25").arg(Recordset::PositionEOF));
}

void TestRecordsetGrid::readOnlyUntilMadeEditable()
{
    RecordsetGrid grid;
    grid.resize(600, 400);
    grid.setRecordset(open());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!grid.isEditable());
    // Column 1 is fname, which holds "First1" for the first recipient.
    grid.setCurrentIndex(grid.model()->index(0, 1));
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClicks(&grid, QStringLiteral("Zed"));
    // Neither F2 nor plain typing may open an editor, and the two checks after this one show that
    // the typed text did not reach the record by another way.
    QCOMPARE(grid.viewport()->findChild<QLineEdit*>(), nullptr);
    QCOMPARE(grid.recordset()->valueAt(0, 1).toString(), QStringLiteral("First1"));
    QVERIFY(!grid.recordset()->hasPendingChanges());

    grid.setEditable(true);
    QVERIFY(grid.isEditable());
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Selecting everything makes the typing replace "First1", whatever selection the editor opened
    // with.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Zed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn of the event loop.
    QTRY_COMPARE(grid.recordset()->valueAt(0, 1).toString(), QStringLiteral("Zed"));
    QVERIFY(grid.recordset()->hasPendingChanges());

    grid.setEditable(false);
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Typing needs an editable grid, so the pair read-only and typing has no row.
void TestRecordsetGrid::tabLeavesTheGrid_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("typing");
    QTest::newRow("read-only") << false << false;
    QTest::newRow("editable") << true << false;
    QTest::newRow("from a cell being typed") << true << true;
}

// The grid is one stop between the controls around it, both ways, whatever cell is current.
void TestRecordsetGrid::tabLeavesTheGrid()
{
    QFETCH(bool, editable);
    QFETCH(bool, typing);
    QWidget window;
    auto* before = new QLineEdit(&window);
    // The window is the parent of all three controls and deletes them when it goes out of scope.
    auto* grid = new RecordsetGrid(&window);
    auto* after = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(grid);
    column->addWidget(after);
    grid->setRecordset(open());
    grid->setEditable(editable);
    window.show();
    // Keyboard focus can only be checked in an active window; being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const bool forward : {true, false}) {
        grid->setFocus();
        // Forward starts in column 0 and backward in column 1, so a neighbouring cell lies in the
        // direction of travel both times. Focus leaving the grid is then the grid's own rule and
        // not the effect of running out of cells. The two rounds also type into different cells.
        grid->setCurrentIndex(grid->model()->index(4, forward ? 0 : 1));
        QWidget* typedInto = grid;
        if (typing) {
            QTest::keyClick(grid, Qt::Key_F2);
            // While a cell is being edited, its index widget is the editor, and keys must go there
            // as a user's would.
            typedInto = grid->indexWidget(grid->currentIndex());
            QVERIFY(qobject_cast<QLineEdit*>(typedInto));
            static_cast<QLineEdit*>(typedInto)->selectAll();
            QTest::keyClicks(typedInto, QStringLiteral("Zed"));
        }
        // Shift+Tab arrives as Backtab with Shift held.
        QTest::keyClick(typedInto, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(forward ? after : before));
        // No editor may stay open behind the focus, and the row must not have moved.
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        QCOMPARE(grid->currentIndex().row(), 4);
        if (typing)
            QCOMPARE(grid->recordset()->valueAt(4, forward ? 0 : 1).toString(), QStringLiteral("Zed"));
    }
    QCOMPARE(grid->recordset()->hasPendingChanges(), typing);
}

void TestRecordsetGrid::lockedColumnStaysAsItWas()
{
    RecordsetGrid grid;
    // The lock is set before there is a recordset, so the grid has to keep it and apply it at the
    // binding.
    grid.setColumnLocked(0, true);
    grid.setEditable(true);
    grid.setRecordset(open());
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    // A second binding must carry the lock over to the new recordset.
    grid.setRecordset(open());
    QVERIFY(!(grid.model()->flags(grid.model()->index(3, 0)) & Qt::ItemIsEditable));
    // Unlocking acts at once on the recordset already shown, with no new binding.
    grid.setColumnLocked(0, false);
    QVERIFY(grid.model()->flags(grid.model()->index(3, 0)) & Qt::ItemIsEditable);
}

void TestRecordsetGrid::addedAndDeletedRowsShow()
{
    RecordsetGrid grid;
    QSignalSpy moved(&grid, &RecordsetGrid::recordMoved);
    grid.setRecordset(open());
    // The reference stays good because the grid keeps this recordset to the end of the test.
    Recordset& rs = *grid.recordset();
    rs.MoveLast();
    // The new record is appended and becomes current: row 25, position 26 of 26.
    rs.AddNew();
    QCOMPARE(grid.model()->rowCount(), 26);
    QCOMPARE(grid.currentIndex().row(), 25);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 26/26"));
    rs.setAbsolutePosition(3);
    // The record after the deleted one moves up into its place, so the position stays 3 while the
    // count falls from 26 to 25.
    rs.Delete();
    QCOMPARE(grid.model()->rowCount(), 25);
    QCOMPARE(grid.currentIndex().row(), 2);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 3/25"));
    // Cancelling drops the added row and brings back the deleted one: 25 - 1 + 1 = 25. The count
    // is thus the same as before, and the current row goes back to the first.
    rs.CancelBatch();
    QCOMPARE(grid.model()->rowCount(), 25);
    QCOMPARE(grid.currentIndex().row(), 0);
}

void TestRecordsetGrid::emptyRecordsetShowsNoPosition()
{
    // The rows go before open(), so the recordset is empty from the start.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    RecordsetGrid grid;
    QSignalSpy moved(&grid, &RecordsetGrid::recordMoved);
    grid.setRecordset(open());
    QCOMPARE(grid.model()->rowCount(), 0);
    // An empty recordset still reports once when bound, so a display of the position is not left
    // with an old text.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 0/0"));
    grid.recordset()->MoveLast();
    QCOMPARE(moved.last().at(0).toString(), QStringLiteral("Record: 0/0"));
    // A null recordset is accepted and leaves the grid without rows.
    grid.setRecordset(nullptr);
    QCOMPARE(grid.model()->rowCount(), 0);
}

PP_TEST_MAIN(TestRecordsetGrid)
#include "tst_recordsetgrid.moc"
