/*
 * Tests the window that exports the rows of the main window's grid to a text file, a workbook or
 * the clipboard. grid() builds a recordset like the main window's, a test hands it over through
 * sqldynaset, and a click on Export runs to the end before the result is checked. Unlike the
 * single-list window, this one stays open after a run, and the recordset belongs to the grid, so
 * its current row and the rows it holds must come through unchanged. Most tests read the outcome
 * from the scripted message boxes together with the output itself. Init() gives each test a new
 * program folder with one empty list.
 */
#include "MaillistsTestFiles.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Keyset.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/RecipientExport.h"
#include "maillists/frmExportData.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace MaillistsTestFiles;

namespace {
// The marker for a file that cannot be opened keeps it distinct from an empty one, which is the
// correct result for an empty grid without a header.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Takes the reference as a QString because the header check puts it together from a column letter
// and a row digit.
QString cell(const QJsonObject& cells, const QString& ref)
{
    return cells.value(ref).toObject().value(QLatin1String("value")).toString();
}

// The header line for the comma separator only. Tests with other separators spell out their own.
const QByteArray kHeader = "Email,Firstname,Lastname,Title,Contact,Company,Memo\r\n";
}

class TestExportData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void design();
    void boxesExcludeEachOther();
    void file_searchedAndSortedGrid();
    void file_longGridReadByPages();
    void file_headerAndSeparator_data();
    void file_headerAndSeparator();
    void clipboard_withHeaders();
    void clipboard_filledOnlyAfterTheMessage();
    void workbook_headerRowAlways();
    void emptyGrid_data();
    void emptyGrid();
    void abort_afterTheFifthOfTwenty_data();
    void abort_afterTheFifthOfTwenty();
    void noRecordset();
    void missingPath_windowStays();
    void pathCannotBeCreated();
    void diskFull_noSuccessMessage();
    void fullDisk_keepsThePreviousFile();
    void closeButtonHidesCloseBoxDiscards();
    void open_asTheMainWindowDoes();

private:
    // The main window's grid: the list's recipients under the grid's captions, Status
    // and Fail Reason last, with an optional search condition and order.
    std::shared_ptr<Recordset> grid(const QString& tail = QString());
    qint64 fill(int count);
    // Comes back when the run has ended and its message box has been answered, so the checks can
    // follow at once.
    void run(frmExportData& w) { QTest::mouseClick(w.cmdExport, Qt::LeftButton); }

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
    // The one list whose recipients grid() selects. It is added in init(), so its database is
    // there before a test puts rows in.
    qint64 m_list = 0;
};

void TestExportData::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    ExportPace::intervalMs = 25;
    // Needs the program folder made above, as the list's database is created in it.
    m_list = m_folder->addList(QStringLiteral("Grid"));
}

void TestExportData::cleanup()
{
    // Destroying the windows, and then delivering their deferred deletion, also releases the
    // recordset a window still holds. This has to come before the folder with the list's database
    // goes away.
    Windows::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
    // Puts back the paging sizes that the long-grid test makes small. Doing it here and not at the
    // end of that test means they are restored even when one of its checks fails and leaves it
    // early.
    Keyset::pageRows = 128;
    Keyset::cachedRows = 4096;
}

std::shared_ptr<Recordset> TestExportData::grid(const QString& tail)
{
    Connection list(ConnStr::listFile(m_list));
    // The recordset is used long after the local connection has gone out of scope, so it must not
    // depend on that variable. The column order matters: the export takes the first seven columns,
    // so Status and Fail Reason have to stay last. Callers that sort by number count these columns
    // from 1, which makes 2 the Firstname and 3 the Lastname.
    return list.selectKeyset(
        QStringLiteral("email"),
        QStringLiteral("select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] "
                       ",email.title as [Title] ,email.contact as [Contact] , email.company as [Company] "
                       ",email.memo as [Memo],email.status as [Status],email.remark as [Fail Reason] from email ")
            + tail);
}

// Adds rows with values numbered from 1, such as user5, First5 and Last5, so a test can tell from
// the text which row it sees.
qint64 TestExportData::fill(int count)
{
    m_folder->addRecipients(m_list, count);
    return count;
}

void TestExportData::design()
{
    frmExportData& w = window<frmExportData>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Export/Copy Records"));
    QCOMPARE(w.frmOption->title(), QStringLiteral(" Options "));
    QCOMPARE(w.chkMem->text(), QStringLiteral("Copy to Clipboard"));
    QCOMPARE(w.chkExcel->text(), QStringLiteral("Export to Excel File"));
    QCOMPARE(w.chkHeader->text(), QStringLiteral("Include column headers"));
    QCOMPARE(w.CombSep->currentText(), QStringLiteral(","));
    QCOMPARE(w.Command1->text(), QStringLiteral("Close"));
    QCOMPARE(w.cmdCancel->text(), QStringLiteral("Abort"));
    QCOMPARE(w.cmdExport->text(), QStringLiteral("Export"));
    QCOMPARE(w.Label1->buddy(), w.txtFile);
    QCOMPARE(w.Label2->buddy(), w.CombSep);
    QVERIFY(!w.chkMem->isChecked() && !w.chkExcel->isChecked() && !w.chkHeader->isChecked());

    // The save dialog starts in the program's folder.
    m_ui->fileAnswers = {m_folder->file(QStringLiteral("chosen.csv"))};
    QTest::mouseClick(w.cmdFile, Qt::LeftButton);
    QCOMPARE(w.txtFile->text(), m_folder->file(QStringLiteral("chosen.csv")));
    QCOMPARE(m_ui->fileDialogs.size(), 1);
    QCOMPARE(m_ui->fileDialogs.first().directory, ProgramFolder::path());
    QCOMPARE(m_ui->fileDialogs.first().title, QStringLiteral("File"));
    m_ui->fileAnswers = {QString()};
    QTest::mouseClick(w.cmdFile, Qt::LeftButton);
    QCOMPARE(w.txtFile->text(), m_folder->file(QStringLiteral("chosen.csv")));
}

void TestExportData::boxesExcludeEachOther()
{
    frmExportData& w = window<frmExportData>();
    w.show();
    w.txtFile->setText(QStringLiteral("kept.csv"));
    // Walks through the states by clicks alone: clipboard, then workbook, then neither. Ticking
    // one box unticks the other, and the path is open for typing only when both are clear, since
    // only a text file needs a name.
    QTest::mouseClick(w.chkMem, Qt::LeftButton);
    QVERIFY(w.chkMem->isChecked());
    QVERIFY(!w.txtFile->isEnabled() && !w.cmdFile->isEnabled());
    QTest::mouseClick(w.chkExcel, Qt::LeftButton);
    QVERIFY(w.chkExcel->isChecked());
    QVERIFY(!w.chkMem->isChecked());
    QVERIFY(!w.txtFile->isEnabled() && !w.cmdFile->isEnabled());
    QTest::mouseClick(w.chkExcel, Qt::LeftButton);
    QVERIFY(!w.chkExcel->isChecked() && !w.chkMem->isChecked());
    QVERIFY(w.txtFile->isEnabled() && w.cmdFile->isEnabled());
    // The path's text never changes with the boxes.
    QCOMPARE(w.txtFile->text(), QStringLiteral("kept.csv"));
}

void TestExportData::file_searchedAndSortedGrid()
{
    m_folder->addRecipient(m_list,
                           {QStringLiteral("zed@example.test"), QStringLiteral("Zed"), QStringLiteral("Morgan")});
    m_folder->addRecipient(m_list,
                           {QStringLiteral("amy@example.test"), QStringLiteral("Amy"), QStringLiteral("Jordan")});
    m_folder->addRecipient(m_list,
                           {QStringLiteral("out@example.test"), QStringLiteral("Out"), QStringLiteral("Smith")});
    m_folder->addRecipient(m_list,
                           {QStringLiteral("bo@example.test"), QStringLiteral("Bo"), QStringLiteral("Anders"),
                            QString(), QString(), QString(), QStringLiteral("memo")});
    // Gives each row a status and a reason, so that their absence from the file shows that the two
    // columns are left out, not merely empty.
    m_folder->execList(m_list, QStringLiteral("update email set status = 'F', remark = 'Mailbox full'"));
    // Lastname containing "an", by Firstname.
    std::shared_ptr<Recordset> rows = grid(QStringLiteral(" where email.lname like '%an%' order by 2"));
    // Puts the grid on its second row. The export has to start from the first row regardless and
    // return here, which the last check confirms, as positions count from 1.
    rows->MoveFirst();
    rows->MoveNext();
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = rows;
    w.show();
    const QString path = m_folder->file(QStringLiteral("grid.csv"));
    w.txtFile->setText(path);
    run(w);
    QCOMPARE(readAll(path),
             QByteArray("amy@example.test,Amy,Jordan,,,,\r\n"
                        "bo@example.test,Bo,Anders,,,,memo\r\n"
                        "zed@example.test,Zed,Morgan,,,,\r\n"));
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 3/3 rows exported.")});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    QCOMPARE(w.lbStatus->text(), QString());
    // The window stays up with its buttons enabled again, so the user can export once more or
    // close it.
    QVERIFY(w.isVisible());
    QVERIFY(w.cmdExport->isEnabled() && w.Command1->isEnabled());
    // The grid's current row is where the user left it.
    QCOMPARE(rows->AbsolutePosition(), 2);
}

// A grid of more rows than it holds: every row goes out in the grid's order, and the
// rows the grid holds are left as they were.
void TestExportData::file_longGridReadByPages()
{
    // With pages of 4 rows and at most 8 held, a grid of 1300 rows cannot be in memory as a whole.
    // The export therefore has to read the other rows from the database while it runs.
    Keyset::pageRows = 4;
    Keyset::cachedRows = 8;
    fill(1300);
    const QString order = QStringLiteral(" order by 3 desc");
    std::shared_ptr<Recordset> rows = grid(order);
    // Makes the grid load the rows around position 700. Their number is noted below, so that it
    // can be seen whether the export adds to them or pushes them out.
    rows->setAbsolutePosition(700);
    const QString held = rows->value(0).toString();
    const int heldRows = rows->heldRowCount();
    // Changes the address in the database behind the grid's back, after the grid has read the row.
    // From now on the held copy and the stored row differ, which shows where the export takes the
    // row from.
    m_folder->execList(m_list, QStringLiteral("update email set email = 'changed@example.test' where email = ?"),
                       {held});
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = rows;
    w.show();
    const QString path = m_folder->file(QStringLiteral("long.csv"));
    w.txtFile->setText(path);
    run(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 1300/1300 rows exported.")});

    QByteArray expected;
    Connection list(ConnStr::listFile(m_list));
    // A plain query on the same table gives the expected rows independently of the paging. Column
    // 3 is the last name in this query as in the grid's, so the same order clause sorts both
    // alike.
    const std::shared_ptr<Recordset> all = list.select(QStringLiteral("select email, fname, lname from email") + order);
    // Index 699 is position 700, since indexes start at 0 and positions at 1. That row has to go
    // out with the address the grid shows, not the changed one, while the other rows match the
    // database.
    for (int r = 0; r < all->RecordCount(); ++r)
        expected += (r == 699 ? held : all->valueAt(r, 0).toString()).toUtf8() + ','
            + all->valueAt(r, 1).toString().toUtf8() + ',' + all->valueAt(r, 2).toString().toUtf8() + ",,,,\r\n";
    QCOMPARE(readAll(path), expected);
    QCOMPARE(rows->AbsolutePosition(), 700);
    // The export reads its rows without storing them in the grid: the count, the position and the
    // old address are the same as before the run.
    QCOMPARE(rows->heldRowCount(), heldRows);
    QCOMPARE(rows->value(0).toString(), held);
}

// The header uses the same separator as the rows. The first record has no address, so its line
// begins with a separator, followed by two values and four more separators, six in all. The second
// shows that nothing is quoted: with ";" the company A;B adds a seventh separator, and the line
// break in the memo splits the record over two lines.
void TestExportData::file_headerAndSeparator_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("TAB") << QStringLiteral("TAB")
                         << QByteArray("Email\tFirstname\tLastname\tTitle\tContact\tCompany\tMemo\r\n"
                                       "\tNo\taddress\t\t\t\t\r\nx@example.test\t\t\t\t\tA;B\ta\r\nb\r\n");
    QTest::newRow("tab") << QStringLiteral("tab")
                         << QByteArray("EmailtabFirstnametabLastnametabTitletabContacttabCompanytabMemo\r\n"
                                       "tabNotabaddresstabtabtabtab\r\nx@example.testtabtabtabtabtabA;Btaba\r\nb\r\n");
    QTest::newRow(";") << QStringLiteral(";")
                       << QByteArray("Email;Firstname;Lastname;Title;Contact;Company;Memo\r\n"
                                     ";No;address;;;;\r\nx@example.test;;;;;A;B;a\r\nb\r\n");
}

void TestExportData::file_headerAndSeparator()
{
    QFETCH(QString, combo);
    QFETCH(QByteArray, file);
    // A row whose first column has no value starts with the separator.
    m_folder->addRecipient(m_list, {QVariant(), QStringLiteral("No"), QStringLiteral("address")});
    m_folder->addRecipient(m_list,
                           {QStringLiteral("x@example.test"), QVariant(), QVariant(), QVariant(), QVariant(),
                            QStringLiteral("A;B"), QStringLiteral("a\r\nb")});
    frmExportData& w = window<frmExportData>();
    // Without an order clause the rows are expected in the order in which they were added.
    w.sqldynaset = grid();
    w.show();
    const QString path = m_folder->file(QStringLiteral("header.txt"));
    w.txtFile->setText(path);
    w.chkHeader->setChecked(true);
    w.CombSep->setCurrentText(combo);
    run(w);
    QCOMPARE(readAll(path), file);
}

void TestExportData::clipboard_withHeaders()
{
    m_folder->addRecipient(m_list, {QStringLiteral("one@example.test"), QStringLiteral("Ünal")});
    m_folder->addRecipient(m_list, {QStringLiteral("two@example.test")});
    m_folder->addRecipient(m_list, {QStringLiteral("three@example.test")});
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    w.chkMem->setChecked(true);
    w.chkHeader->setChecked(true);
    run(w);
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text,
             QString::fromUtf8(kHeader
                               + "one@example.test,\xc3\x9cnal,,,,,\r\ntwo@example.test,,,,,,\r\n"
                                 "three@example.test,,,,,,\r\n"));
    // One line for the header and one for each of the three recipients. The line breaks are still
    // CR LF after passing through the clipboard.
    QCOMPARE(text.count(QLatin1String("\r\n")), 4);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 3/3 rows exported.")});
}

void TestExportData::clipboard_filledOnlyAfterTheMessage()
{
    fill(2);
    // A known text from before the run. The check inside the box needs it to prove that the
    // clipboard has not been touched yet.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    w.chkMem->setChecked(true);
    QStringList atTheBox;
    // Called when the window shows its message, so the clipboard and the label are sampled between
    // the end of the rows and the end of the run. A check after run() would come too late, as the
    // clipboard is filled and the label emptied by then.
    m_ui->onMessageBox = [&](const Ui::MessageBox&) {
        atTheBox << QApplication::clipboard()->text() << w.lbStatus->text();
    };
    run(w);
    // The label still has its opening text because two rows finish within the pause set in init().
    // The abort test sets the pause to 0 and finds a row number at this same moment.
    QCOMPARE(atTheBox, QStringList({QStringLiteral("before"), QStringLiteral("Exporting Records ...")}));
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1String("\r\n")), 2);
    QVERIFY(!QApplication::clipboard()->text().contains(QLatin1String("Email,")));
}

void TestExportData::workbook_headerRowAlways()
{
    m_folder->addRecipient(m_list,
                           {QStringLiteral("b@example.test"), QStringLiteral("Bea"), QVariant(), QStringLiteral("Ms"),
                            QString(), QStringLiteral("Acme"), QStringLiteral("007")});
    m_folder->addRecipient(m_list, {QStringLiteral("a@example.test"), QStringLiteral("Al")});
    m_folder->execList(m_list, QStringLiteral("update email set status = 'S', remark = 'never written'"));
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid(QStringLiteral(" order by 1"));
    w.show();
    w.chkExcel->setChecked(true);
    // Unticked on purpose: the choice of column headers applies to text output, while a workbook
    // gets its header row either way.
    w.chkHeader->setChecked(false);
    run(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 2/2 rows exported.")});
    QCOMPARE(m_ui->opened.size(), 1);
    const QJsonObject cells = readXlsx(m_ui->opened.first().toLocalFile());
    const QString columns = QStringLiteral("ABCDEFG");
    for (int k = 0; k < 7; ++k)
        QCOMPARE(cell(cells, columns.mid(k, 1) + QLatin1Char('1')), RecipientExport::headerNames().at(k));
    QCOMPARE(cell(cells, QStringLiteral("A2")), QStringLiteral("a@example.test"));
    QCOMPARE(cell(cells, QStringLiteral("A3")), QStringLiteral("b@example.test"));
    QCOMPARE(cell(cells, QStringLiteral("G3")), QStringLiteral("007"));
    // Status and Fail Reason never reach the workbook.
    QVERIFY(!cells.contains(QLatin1String("H2")) && !cells.contains(QLatin1String("I2")));
    QCOMPARE(cells.size(), 7 + 2 + 5);
}

// Covers both text outputs with and without the header. A grid with no rows still counts as a
// completed export, and the header is written when asked for.
void TestExportData::emptyGrid_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("file") << false << false << QByteArray();
    QTest::newRow("file with header") << true << false << kHeader;
    QTest::newRow("clipboard") << false << true << QByteArray();
    QTest::newRow("clipboard with header") << true << true << kHeader;
}

void TestExportData::emptyGrid()
{
    QFETCH(bool, header);
    QFETCH(bool, clipboard);
    QFETCH(QByteArray, text);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    const QString path = m_folder->file(QStringLiteral("empty.csv"));
    // Entered for the clipboard rows as well, to show that the path is ignored there: no file may
    // appear.
    w.txtFile->setText(path);
    w.chkHeader->setChecked(header);
    w.chkMem->setChecked(clipboard);
    run(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 0/0 rows exported.")});
    if (clipboard) {
        // The earlier text must be gone even when the export is empty, so the clipboard is
        // replaced by an empty text instead of being left alone.
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(text));
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QCOMPARE(readAll(path), text);
    }
}

void TestExportData::abort_afterTheFifthOfTwenty_data()
{
    QTest::addColumn<int>("output");  // 0 file, 1 workbook, 2 clipboard
    QTest::newRow("file") << 0;
    QTest::newRow("workbook") << 1;
    QTest::newRow("clipboard") << 2;
}

void TestExportData::abort_afterTheFifthOfTwenty()
{
    QFETCH(int, output);
    fill(20);
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    const QString path = m_folder->file(QStringLiteral("abort.csv"));
    w.txtFile->setText(path);
    // For each output at most one of the two boxes is ticked. With output 0 both stay clear, and
    // the path decides.
    w.chkExcel->setChecked(output == 1);
    w.chkMem->setChecked(output == 2);
    // Without a pause the label follows the single rows, which the timer below needs in order to
    // find "4/20". With the value from init() twenty rows could be over before it is shown.
    ExportPace::intervalMs = 0;
    QStringList statuses;
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, this, [&] {
        statuses << w.lbStatus->text();
        // The timer's first turn already comes during the run, so neither Export nor Close may be
        // enabled at any turn up to the click.
        QVERIFY(!w.cmdExport->isEnabled() && !w.Command1->isEnabled());
        if (w.lbStatus->text() == QLatin1String("Exporting Row: 4/20")) {
            // Abort is a button of its own here, apart from Close. The click comes while the label
            // shows row 4, and one more row still goes out before the run stops, which gives the
            // 5/20 in the message.
            QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
            clicker.stop();
        }
    });
    clicker.start(0);
    QString statusAtTheBox;
    // Copies the label while the message is up, since it is emptied afterwards and would read as
    // blank once run() has returned.
    m_ui->onMessageBox = [&](const Ui::MessageBox&) { statusAtTheBox = w.lbStatus->text(); };
    run(w);
    QVERIFY2(statuses.contains(QStringLiteral("Exporting Records ...")), qPrintable(statuses.join('|')));
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Abort, 5/20 rows exported.")});
    QCOMPARE(statusAtTheBox, QStringLiteral("Exported Row: 5/20"));
    QCOMPARE(w.lbStatus->text(), QString());
    QVERIFY(w.cmdExport->isEnabled() && w.Command1->isEnabled());
    if (output == 0) {
        QCOMPARE(readAll(path).count("\r\n"), 5);
        QVERIFY(readAll(path).endsWith("user5@example.test,First5,Last5,,,,\r\n"));
    } else if (output == 1) {
        // An aborted workbook is still finished and opened. Below the header the five rows fill
        // rows 2 to 6, so A6 is there and A7 is not.
        const QJsonObject cells = readXlsx(m_ui->opened.value(0).toLocalFile());
        QVERIFY(cells.contains(QLatin1String("A6")));
        QVERIFY(!cells.contains(QLatin1String("A7")));
    } else {
        QCOMPARE(QApplication::clipboard()->text().count(QLatin1String("\r\n")), 5);
    }
}

// Leaves sqldynaset unset and tries a file and then the clipboard on the same window. The second
// attempt also shows that the window can be used again after the first error.
void TestExportData::noRecordset()
{
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    frmExportData& w = window<frmExportData>();
    w.show();
    const QString path = m_folder->file(QStringLiteral("nothing.csv"));
    w.txtFile->setText(path);
    run(w);
    w.chkMem->setChecked(true);
    run(w);
    QCOMPARE(m_ui->boxes.size(), 2);
    for (const Ui::MessageBox& box : m_ui->boxes) {
        QVERIFY2(box.text.startsWith(QLatin1String("Error # 91 was generated by Pelicanpost\r")), qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("Error"));
    }
    // The missing recordset has to be noticed before any output is started: no file has been
    // created, and the clipboard keeps its earlier text.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    QCOMPARE(w.lbStatus->text(), QString());
    QVERIFY(w.cmdExport->isEnabled() && w.Command1->isEnabled());
}

void TestExportData::missingPath_windowStays()
{
    fill(1);
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    run(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Please enter the export file name !")});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    // The user can type the name and try again, since the window does not hide as the single-list
    // one does.
    QVERIFY(w.isVisible());
}

void TestExportData::pathCannotBeCreated()
{
    fill(3);
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    w.txtFile->setText(QStringLiteral("/nonexistent-folder/grid.csv"));
    run(w);
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.startsWith(QLatin1String(
                 "Error # 75 was generated by Pelicanpost\rThe file /nonexistent-folder/grid.csv cannot be created")),
             qPrintable(m_ui->lastBox().text));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Error"));
    // After the error the window is ready for another attempt with a different path, and the busy
    // state has been ended.
    QVERIFY(w.isVisible() && w.cmdExport->isEnabled() && w.Command1->isEnabled());
    QVERIFY(!m_ui->busy);
}

void TestExportData::closeButtonHidesCloseBoxDiscards()
{
    frmExportData* w = &window<frmExportData>();
    w->sqldynaset = grid();
    // Watches the recordset without keeping it alive. The window holds the only strong reference,
    // as the pointer from grid() was a temporary, so this expires when the window lets go.
    std::weak_ptr<Recordset> handed = w->sqldynaset;
    w->show();
    w->chkMem->setChecked(true);
    w->CombSep->setCurrentText(QStringLiteral("|"));
    w->lbStatus->setText(QStringLiteral("left over"));
    // The Close button only hides the window and empties the label, so the boxes and the separator
    // are found as they were at the next opening.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->lbStatus->text(), QString());
    QVERIFY(windowExists<frmExportData>());
    QVERIFY(window<frmExportData>().chkMem->isChecked());
    QCOMPARE(window<frmExportData>().CombSep->currentText(), QStringLiteral("|"));

    w->show();
    // The same as the close box in the title bar: the window is discarded, and the next one starts
    // from the design values with no recordset.
    w->close();
    QVERIFY(!windowExists<frmExportData>());
    // The window object, and with it the recordset, goes only when the deferred deletion is
    // delivered. Without this line the check for expiry would come too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(handed.expired());
    frmExportData& again = window<frmExportData>();
    QVERIFY(!again.chkMem->isChecked());
    QCOMPARE(again.CombSep->currentText(), QStringLiteral(","));
    QVERIFY(!again.sqldynaset);
}

void TestExportData::open_asTheMainWindowDoes()
{
    fill(3);
    QWidget owner;
    owner.show();
    const QString path = m_folder->file(QStringLiteral("opened.csv"));
    bool modal = false;
    // Queued ahead of Open(), which waits until the window is gone. Export leaves this window up,
    // so the step has to click Close as well, or Open() would not return.
    QTimer::singleShot(0, [&] {
        frmExportData& w = window<frmExportData>();
        modal = w.isVisible() && w.isModal();
        w.txtFile->setText(path);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
        QTest::mouseClick(w.Command1, Qt::LeftButton);
    });
    frmExportData::Open(grid(), &owner);
    QVERIFY(modal);
    QCOMPARE(readAll(path).count("\r\n"), 3);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Export Completed, 3/3 rows exported.")});
    QVERIFY(!window<frmExportData>().isVisible());
}

void TestExportData::diskFull_noSuccessMessage()
{
    // Only Linux and a few other systems have this device, so the test is skipped where it cannot
    // be written to.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        QSKIP("no /dev/full to write to");
    fill(3);
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    // Every write refused as on a full disk: the rows never reach the file.
    w.txtFile->setText(QStringLiteral("/dev/full"));
    run(w);
    // Exactly one box, the error: a message about completed rows must not appear in addition, even
    // though all three rows had been read from the grid.
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.startsWith(
                 QLatin1String("Error # 75 was generated by Pelicanpost\rThe file /dev/full cannot be written")),
             qPrintable(m_ui->lastBox().text));
    QCOMPARE(w.lbStatus->text(), QString());
}

void TestExportData::fullDisk_keepsThePreviousFile()
{
    // On a true result the test is over at this point. The rest relies on the disk that
    // smallDisk() names.
    if (ranOnSmallDisk(64 * 1024))
        return;
    const QString disk = smallDisk();
    const QString path = disk + QStringLiteral("/grid.csv");
    const QByteArray previous = "the export before, which the user still has\r\n";
    writeFile(path, previous);
    // At 37 bytes or more for a line the rows need at least 185,000 bytes, nearly three times the
    // 65,536 of the disk, so the run fails for lack of space while writing.
    fill(5000);
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = grid();
    w.show();
    w.txtFile->setText(path);
    run(w);
    QCOMPARE(m_ui->boxTexts(),
             QStringList{QStringLiteral("Error # 75 was generated by Pelicanpost\rThe file %1 cannot be "
                                        "written: No space left on device")
                             .arg(path)});
    QCOMPARE(readAll(path), previous);
    // Nothing but the old export remains, not even a hidden partial file that would go on taking
    // up the space.
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("grid.csv")});
}

// Supplies the program's main function for this class. The generated .moc file is included below
// because the Q_OBJECT class is defined here and not in a header.
PP_TEST_MAIN(TestExportData)
#include "tst_exportdata.moc"
