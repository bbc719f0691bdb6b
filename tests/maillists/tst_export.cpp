/*
 * Drives the single-list export window as a user would, by setting its widgets and clicking
 * Export, and then compares the file bytes, the workbook cells and the texts of the message boxes.
 * Three tests skip the window and check the separator rule, the text writer and the row reader
 * directly. The list databases live in a program folder that init() makes anew, and a scripted
 * user interface stands in for dialogs and for opening documents. A click on Export returns once
 * the run is over, so results are checked right after it. What has to happen during a run, or
 * while Open() waits, is queued on a timer beforehand.
 */
#include "MaillistsTestFiles.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Windows.h"
#include "maillists/RecipientExport.h"
#include "maillists/frmExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace MaillistsTestFiles;

namespace {
// Gives "<missing>" for a file that cannot be opened, so that a file which was never written does
// not compare equal to an empty one. An export of no records has to leave an empty file, and only
// this marker tells the two apart.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gives an empty string for a missing cell, and also for one whose value is not a JSON string,
// because each lookup falls back to an empty default. A test that needs to know a cell is absent
// therefore asks contains() instead.
QString cell(const QJsonObject& cells, const char* ref)
{
    return cells.value(QLatin1String(ref)).toObject().value(QLatin1String("value")).toString();
}

// Runs `step` at every turn of the event loop until it returns true (or the run ends).
class EveryYield : public QObject {
public:
    // The timer starts here but fires only when an event loop turns, which for these tests is
    // inside the export that follows. Steps capture the test's local variables by reference, so
    // the object has to be a local declared after them: it is then destroyed, and its timer with
    // it, before they are.
    explicit EveryYield(std::function<bool()> step)
        : m_step(std::move(step))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start(0);
    }

private:
    // Declared ahead of the timer, so it is destroyed after it and a timeout has no chance to call
    // a dead function.
    std::function<bool()> m_step;
    QTimer m_timer;
};
}

// Qt Test runs the private slots as tests, in the order they are declared. A slot named after a
// test with _data added fills a table, and the test then runs once for each row, with init() and
// cleanup() around every run. No state passes from one row to the next through the folder or the
// windows.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The logic both windows share.
    void separatorOf_data();
    void separatorOf();
    void textWriter_failedRunKeepsThePreviousFile();
    void listRows_streamInTableOrder();

    // The window.
    void filters_data();
    void filters();
    void separators_data();
    void separators();
    void workbook_headerAndRows();
    void workbook_emptyFilterHoldsTheHeaderOnly();
    void workbook_cellTooLongDropsTheWorkbook();
    void missingPath();
    void pathCannotBeCreated_data();
    void pathCannotBeCreated();
    void fullDisk_keepsThePreviousFile();
    void missingListDatabase();
    void abort_afterTheRecordInHand();
    void secondExportAndOutputKindRefusedDuringARun();
    void setAttribute_keepsEverythingButThePath();
    void closeBox_startsAgainFromTheDesignState();
    void open_asTheMaillistManagerDoes();
    void cmdFile_choosesThePath();

private:
    // Returns only after the click handler has finished, including the event loop turns it makes
    // during the run. The trailing underscore is needed because export is a reserved word in C++.
    void export_(frmExport& w) { QTest::mouseClick(w.cmdExport, Qt::LeftButton); }
    // Adds the list that most filter checks rely on and returns its id, which is what
    // SetAttribute() and Open() take.
    qint64 mixedList();

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
};

void TestExport::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    // Set again before each test because the abort test and the second-export test put 0 here, and
    // the value is global to the program.
    ExportPace::intervalMs = 25;
}

void TestExport::cleanup()
{
    // The windows go first, while the scripted interface and the folder they work with still
    // exist.
    Windows::destroyAll();
    // deleteLater() takes effect only when its event is delivered, and no event loop runs between
    // tests. Delivering the events here keeps a dying window from reaching into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
}

// Four recipients: sent, failed, never sent, sent again; in that insertion order.
qint64 TestExport::mixedList()
{
    const qint64 id = m_folder->addList(QStringLiteral("Mixed"));
    m_folder->addRecipient(id, {QStringLiteral("s1@example.test"), QStringLiteral("Ann")});
    m_folder->addRecipient(id, {QStringLiteral("f1@example.test"), QStringLiteral("Bob")});
    m_folder->addRecipient(id, {QStringLiteral("u1@example.test"), QStringLiteral("Cy")});
    m_folder->addRecipient(id, {QStringLiteral("s2@example.test"), QStringLiteral("Di")});
    // The first letter of the address carries the intended status: 's%' matches s1 and s2, 'f%'
    // matches f1 below, and u1 matches neither, so it keeps the status a new recipient starts
    // with. An address added to this list with another first letter also counts as never sent.
    m_folder->execList(id, QStringLiteral("update email set status = 'S' where email like 's%'"));
    m_folder->execList(id, QStringLiteral("update email set status = 'F', remark = 'refused' where email like 'f%'"));
    return id;
}

// Only the exact text TAB stands for the tab character. Other texts are taken literally and turned
// into UTF-8, whatever their length: "tab" gives three letters, an empty text gives no separator,
// and the one character § gives the two bytes C2 A7.
void TestExport::separatorOf_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("comma") << QStringLiteral(",") << QByteArray(",");
    QTest::newRow("TAB") << QStringLiteral("TAB") << QByteArray("\t");
    QTest::newRow("tab in lower case") << QStringLiteral("tab") << QByteArray("tab");
    QTest::newRow("Tab") << QStringLiteral("Tab") << QByteArray("Tab");
    QTest::newRow("two characters") << QStringLiteral(";;") << QByteArray(";;");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("not ASCII") << QStringLiteral("§") << QByteArray("\xc2\xa7");
}

void TestExport::separatorOf()
{
    QFETCH(QString, combo);
    QFETCH(QByteArray, separator);
    QCOMPARE(RecipientExport::separatorOf(combo), separator);
}

void TestExport::textWriter_failedRunKeepsThePreviousFile()
{
    // A folder of its own, so that its listing shows exactly what the writer leaves there and
    // nothing that the program folder holds besides.
    const QDir folder(m_folder->file(QStringLiteral("exports")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("kept.txt"));
    // Longer than the new content on purpose: if the writer wrote over the old bytes in place, the
    // tail of this text would still be there after the successful run.
    MaillistsTestFiles::writeFile(path, "an older, longer content that stays until a run succeeds\r\n");
    const QStringList before{QStringLiteral("kept.txt")};
    try {
        ExportTextWriter writer(path, ",");
        writer.writeLine(QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")});
        // Leaves the block without close(), so the writer is destroyed by stack unwinding, as it
        // is when a real run fails halfway. Its destructor has to drop the new content and leave
        // the old file alone.
        throw AppError(1, QStringLiteral("test"), QStringLiteral("the run fails before close()"));
    } catch (const AppError&) {
    }
    QCOMPARE(readAll(path), QByteArray("an older, longer content that stays until a run succeeds\r\n"));
    // Nothing of the failed run is left beside it.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), before);

    {
        ExportTextWriter writer(path, ",");
        writer.writeLine(QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")});
        writer.writeLine(QStringList{QStringLiteral("Zoë")});
        // The old file stands until the new one is complete.
        QCOMPARE(readAll(path), QByteArray("an older, longer content that stays until a run succeeds\r\n"));
        // The step that puts the new content in place of the old. A writer destroyed without it
        // changes nothing, as the first half of this test shows.
        writer.close();
    }
    // The empty middle value still gets its place, so a, nothing and c become "a,,c". The ë goes
    // out as the UTF-8 bytes C3 AB, and each line ends with CR LF, the last one too.
    QCOMPARE(readAll(path), QByteArray("a,,c\r\nZo\xc3\xab\r\n"));
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), before);

    // Built from a separator alone, the writer collects its lines in memory. The text can be read
    // without close(), since there is no file to put in place.
    ExportTextWriter memory(QByteArray("\t"));
    memory.writeLine(QStringList{QStringLiteral("x"), QStringLiteral("y")});
    QCOMPARE(memory.text(), QStringLiteral("x\ty\r\n"));
}

void TestExport::listRows_streamInTableOrder()
{
    const qint64 id = mixedList();
    // Seven different values, one for each exported column, so that two swapped columns would show
    // up in the last comparison. The recipients of mixedList() fill only the first two.
    m_folder->addRecipient(id,
                           {QStringLiteral("all@example.test"), QStringLiteral("F"), QStringLiteral("L"),
                            QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("Co"), QStringLiteral("M")});
    Connection list(ConnStr::listFile(id));
    ListExportRows rows(list, RecipientExport::Filter::All);
    // Asked before the first next(): the total is known up front, which is what lets the window
    // show texts such as "3/10" from the start. It is the four mixed recipients plus the one added
    // here.
    QCOMPARE(rows.total(), 5);
    QStringList emails;
    QByteArrayList last;
    while (rows.next()) {
        emails << QString::fromUtf8(rows.fields()[0]);
        last.clear();
        // A QByteArrayView does not own its bytes, so each field is copied here to be compared
        // after the loop has moved on.
        for (QByteArrayView f : rows.fields())
            last << f.toByteArray();
    }
    QCOMPARE(
        emails,
        QStringList({"s1@example.test", "f1@example.test", "u1@example.test", "s2@example.test", "all@example.test"}));
    // email, fname, lname, title, contact, company, memo: status and remark are never exported.
    QCOMPARE(last, QByteArrayList({"all@example.test", "F", "L", "T", "C", "Co", "M"}));
}

// The option column is an index into the array of radio buttons in filters(): 0 for all, 1 for
// success, 2 for fail. The success filter means "not failed", so u1, which was never sent, goes
// out along with s1 and s2. A record has seven fields and hence six commas, even when only the
// address and first name have values.
void TestExport::filters_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("All") << 0
                         << QByteArray("s1@example.test,Ann,,,,,\r\nf1@example.test,Bob,,,,,\r\n"
                                       "u1@example.test,Cy,,,,,\r\ns2@example.test,Di,,,,,\r\n");
    QTest::newRow("Success Mail Address: sent and unsent")
        << 1 << QByteArray("s1@example.test,Ann,,,,,\r\nu1@example.test,Cy,,,,,\r\ns2@example.test,Di,,,,,\r\n");
    QTest::newRow("Fail Mail Addresss") << 2 << QByteArray("f1@example.test,Bob,,,,,\r\n");
}

void TestExport::filters()
{
    QFETCH(int, option);
    QFETCH(QByteArray, file);
    const qint64 id = mixedList();
    frmExport& w = window<frmExport>();
    // Has to come before the path is set, because SetAttribute() empties the path box. In the
    // other order the run would end with the request for a file name.
    w.SetAttribute(qint32(id), QStringLiteral("Mixed"));
    w.show();
    const QString path = m_folder->file(QStringLiteral("out.csv"));
    w.txtFile->setText(path);
    QRadioButton* options[] = {w.OptionAll, w.OptionSucc, w.OptionFail};
    options[option]->setChecked(true);
    export_(w);
    QCOMPARE(readAll(path), file);
    // The expected count is taken from the expected file: four CR LF pairs for the All row, three
    // for success, one for fail. This holds only while none of these values contains a line break
    // itself.
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: %1").arg(file.count("\r\n"))});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    QVERIFY(!w.isVisible());
    QCOMPARE(w.lbStatus->text(), QString());
}

// The same record is written with five separators. Its memo holds a CR LF that is written
// unchanged, so one record covers two lines of the file and counting lines would not count
// records.
void TestExport::separators_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QByteArray>("line");
    const QByteArray memo = "line one\r\nline two";
    QTest::newRow("TAB") << QStringLiteral("TAB")
                         << QByteArray("a,b@example.test\tZo\xc3\xab\t\tMr\t\tAcme, Inc.\t") + memo + "\r\n";
    QTest::newRow("tab is three letters")
        << QStringLiteral("tab")
        << QByteArray("a,b@example.testtabZo\xc3\xabtabtabMrtabtabAcme, Inc.tab") + memo + "\r\n";
    QTest::newRow("two semicolons") << QStringLiteral(";;")
                                    << QByteArray("a,b@example.test;;Zo\xc3\xab;;;;Mr;;;;Acme, Inc.;;") + memo + "\r\n";
    // The value that holds the separator is written as it is: no quotes, no escapes.
    QTest::newRow("comma inside a value")
        << QStringLiteral(",") << QByteArray("a,b@example.test,Zo\xc3\xab,,Mr,,Acme, Inc.,") + memo + "\r\n";
    // With no separator the values run together, and the two that are empty leave no trace at all.
    QTest::newRow("empty") << QString()
                           << QByteArray("a,b@example.testZo\xc3\xab"
                                         "MrAcme, Inc.")
            + memo + "\r\n";
}

void TestExport::separators()
{
    QFETCH(QString, combo);
    QFETCH(QByteArray, line);
    const qint64 id = m_folder->addList(QStringLiteral("Odd values"));
    // The last name is a database null and the contact an empty string. Both have to come out as
    // nothing between two separators, so the expected lines do not tell them apart.
    m_folder->addRecipient(id,
                           {QStringLiteral("a,b@example.test"), QStringLiteral("Zoë"), QVariant(), QStringLiteral("Mr"),
                            QString(), QStringLiteral("Acme, Inc."), QStringLiteral("line one\r\nline two")});
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Odd values"));
    w.show();
    const QString path = m_folder->file(QStringLiteral("odd.txt"));
    w.txtFile->setText(path);
    // The box has to be editable for this to work: Qt ignores a text that is not in the list when
    // the combo box is not, and rows such as "tab" would then be written with the old separator.
    w.CombSep->setCurrentText(combo);
    export_(w);
    QCOMPARE(readAll(path), line);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 1")});
}

void TestExport::workbook_headerAndRows()
{
    const qint64 id = mixedList();
    // Values that a workbook easily spoils: letters outside Latin-1, a text that looks like the
    // escape for a carriage return in .xlsx files, and digits with leading zeros that would become
    // 123 if stored as a number.
    m_folder->addRecipient(id,
                           {QStringLiteral("full@example.test"), QStringLiteral("Éva"), QStringLiteral("Łukasz"),
                            QStringLiteral("Dr_x000D_"), QStringLiteral("+1 555"), QStringLiteral("東京 Ltd"),
                            QStringLiteral("00123")});
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Mixed"));
    // A leftover path to show that ticking the box empties it. Here the box also closes the path
    // and the file button, as no file name is asked for.
    w.txtFile->setText(QStringLiteral("typed.txt"));
    w.show();
    QTest::mouseClick(w.chkExcel, Qt::LeftButton);
    QVERIFY(w.chkExcel->isChecked());
    QCOMPARE(w.txtFile->text(), QString());
    QVERIFY(!w.txtFile->isEnabled());
    QVERIFY(!w.cmdFile->isEnabled());
    // Leaves out f1, which settles the row numbers checked below: row 1 is the header, then s1 in
    // row 2, u1 in row 3, s2 in row 4 and the recipient added above in row 5.
    w.OptionSucc->setChecked(true);
    export_(w);

    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 4")});
    // The finished workbook is handed over to be opened, and the script records its address
    // instead of starting a program. That record is how the test learns the file's name.
    QCOMPARE(m_ui->opened.size(), 1);
    const QString book = m_ui->opened.first().toLocalFile();
    QVERIFY(book.endsWith(QLatin1String(".xlsx")));
    const QJsonObject cells = readXlsx(book);
    const char* header[] = {"A1", "B1", "C1", "D1", "E1", "F1", "G1"};
    for (int k = 0; k < 7; ++k)
        QCOMPARE(cell(cells, header[k]), RecipientExport::headerNames().at(k));
    QCOMPARE(cell(cells, "A2"), QStringLiteral("s1@example.test"));
    QCOMPARE(cell(cells, "B2"), QStringLiteral("Ann"));
    QVERIFY(!cells.contains(QLatin1String("C2")));  // no value, no cell
    QCOMPARE(cell(cells, "A4"), QStringLiteral("s2@example.test"));
    QCOMPARE(cell(cells, "A5"), QStringLiteral("full@example.test"));
    QCOMPARE(cell(cells, "C5"), QStringLiteral("Łukasz"));
    // Read as a spreadsheet program reads it, not as "Dr" and a CR.
    QCOMPARE(cell(cells, "D5"), QStringLiteral("Dr_x000D_"));
    QCOMPARE(cell(cells, "F5"), QStringLiteral("東京 Ltd"));
    QCOMPARE(cell(cells, "G5"), QStringLiteral("00123"));
    // "n" is the type of a number cell. Comparing the text alone would not show how the cell was
    // stored, so the type is checked as well.
    QVERIFY(cells.value(QLatin1String("G5")).toObject().value(QLatin1String("type")).toString() != QLatin1String("n"));
    QVERIFY(!cells.contains(QLatin1String("A6")));

    // The next opening finds the box still ticked and the path still closed to typing.
    bool looked = false;
    // Queued before Open() because that call does not return while the window is up. The timer
    // fires in the event loop that Open() runs, and hide() is what ends it, so the step must hide
    // the window.
    QTimer::singleShot(0, [&] {
        looked = w.isVisible() && w.chkExcel->isChecked() && !w.txtFile->isEnabled() && !w.cmdFile->isEnabled();
        w.hide();
    });
    frmExport::Open(qint32(id), QStringLiteral("Mixed"));
    QVERIFY(looked);
}

void TestExport::workbook_emptyFilterHoldsTheHeaderOnly()
{
    const qint64 id = m_folder->addList(QStringLiteral("Nobody failed"));
    m_folder->addRecipient(id, {QStringLiteral("a@example.test")});
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Nobody failed"));
    w.chkExcel->setChecked(true);
    w.OptionFail->setChecked(true);
    w.show();
    export_(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 0")});
    QCOMPARE(m_ui->opened.size(), 1);
    const QJsonObject cells = readXlsx(m_ui->opened.first().toLocalFile());
    // Seven header cells and nothing else: the one recipient has not failed, so the filter lets no
    // row through.
    QCOMPARE(cells.size(), 7);
    QCOMPARE(cell(cells, "G1"), QStringLiteral("Memo"));

    // A text export of nothing is an empty file.
    m_ui->clear();
    w.chkExcel->setChecked(false);
    QVERIFY(w.txtFile->isEnabled());
    const QString path = m_folder->file(QStringLiteral("none.txt"));
    w.txtFile->setText(path);
    export_(w);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readAll(path), QByteArray());
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 0")});
}

void TestExport::workbook_cellTooLongDropsTheWorkbook()
{
    const qint64 id = m_folder->addList(QStringLiteral("Long memo"));
    m_folder->addRecipient(id, {QStringLiteral("a@example.test")});
    // The memo has 40,000 characters, more than the 32,767 that Excel allows in a cell. The first
    // recipient fits, so the failure comes when part of the workbook has already been written.
    // Being the second recipient below a header, this one lands in row 3, and the memo is column
    // 7, as the message has to say.
    m_folder->addRecipient(id,
                           {QStringLiteral("b@example.test"), QVariant(), QVariant(), QVariant(), QVariant(),
                            QVariant(), QString(40000, QLatin1Char('m'))});
    // Lists the workbooks by name before and after the run. Comparing the two lists allows for
    // workbooks that other tests have left in the same folder.
    const auto workbooks = [] {
        return QDir(Workbook::temporaryFolder()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    };
    const QStringList before = workbooks();
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Long memo"));
    w.chkExcel->setChecked(true);
    w.show();
    export_(w);
    QCOMPARE(m_ui->boxes.size(), 1);
    // The source named in the message is the workbook writer, whereas failures of a text file name
    // the program. The carriage return after it separates the source from the description.
    QVERIFY2(m_ui->lastBox().text.startsWith(QLatin1String("Error # 75 was generated by WorkbookWriter\r")),
             qPrintable(m_ui->lastBox().text));
    QVERIFY(m_ui->lastBox().text.contains(QLatin1String("row 3, column 7")));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Error"));
    // Nothing is left open or shown; the window hides as after any run.
    QVERIFY(m_ui->opened.isEmpty());
    QCOMPARE(workbooks(), before);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.running());
}

void TestExport::missingPath()
{
    const qint64 id = mixedList();
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Mixed"));
    w.show();
    export_(w);
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Please enter the export file name !")});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    // The window hides even though nothing was exported, so the user has to open it again to enter
    // a name. The grid's export window, tested in tst_exportdata.cpp, stays up in the same case.
    QVERIFY(!w.isVisible());
    QVERIFY(m_ui->opened.isEmpty());
}

// Two kinds of failure share one box but not one wording. A missing folder, or a folder in place
// of a file, fails when the file is created. /dev/full is a Linux device that opens normally and
// refuses each write, so it fails later with the system's own reason.
void TestExport::pathCannotBeCreated_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why");
    QTest::newRow("no such folder") << QStringLiteral("/nonexistent-folder/out.csv")
                                    << QStringLiteral("cannot be created");
    QTest::newRow("a folder") << QStringLiteral("/tmp") << QStringLiteral("cannot be created");
    // The file opens but the disk refuses what is written: the run ends in the same box.
    QTest::newRow("disk full") << QStringLiteral("/dev/full")
                               << QStringLiteral("cannot be written: No space left on device");
}

void TestExport::pathCannotBeCreated()
{
    QFETCH(QString, path);
    QFETCH(QString, why);
    const qint64 id = mixedList();
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Mixed"));
    w.show();
    w.txtFile->setText(path);
    export_(w);
    QCOMPARE(m_ui->boxes.size(), 1);
    const QString text = m_ui->lastBox().text;
    QVERIFY2(text.startsWith(QLatin1String("Error # 75 was generated by Pelicanpost\rThe file ") + path),
             qPrintable(text));
    QVERIFY2(text.contains(why), qPrintable(text));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Error"));
    QVERIFY(!w.isVisible());
    // The busy state must also be ended when the run leaves through an error, or the interface
    // would go on showing it after the box is closed.
    QVERIFY(!m_ui->busy);
}

void TestExport::fullDisk_keepsThePreviousFile()
{
    // When this returns true there is nothing left to do here. The lines below need the small disk
    // and get its path from smallDisk().
    if (ranOnSmallDisk(64 * 1024))
        return;
    const QString disk = smallDisk();
    // On a disk of 64 KB: the old export and the new one do not both fit.
    const QString path = disk + QStringLiteral("/list.csv");
    const QByteArray previous = "the export before, which the user still has\r\n";
    MaillistsTestFiles::writeFile(path, previous);
    const qint64 id = m_folder->addList(QStringLiteral("Long"));
    m_folder->addRecipients(id, 5000);
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Long"));
    w.show();
    w.txtFile->setText(path);
    export_(w);
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().text,
             QStringLiteral("Error # 75 was generated by Pelicanpost\rThe file %1 cannot be written: "
                            "No space left on device")
                 .arg(path));
    QCOMPARE(readAll(path), previous);
    // Hidden files are listed too, so an unfinished file with a leading dot would be noticed.
    // After the failure the disk holds the old export alone.
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.csv")});
}

void TestExport::missingListDatabase()
{
    // The last argument leaves the list without a database file, so the list is known but its
    // recipients cannot be read.
    const qint64 id = m_folder->addList(QStringLiteral("No file"), QStringLiteral("Client"), false);
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("No file"));
    w.show();
    const QString path = m_folder->file(QStringLiteral("never.csv"));
    w.txtFile->setText(path);
    export_(w);
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.startsWith(QLatin1String("Error # 14 was generated by ")),
             qPrintable(m_ui->lastBox().text));
    QVERIFY(!QFileInfo::exists(path));
    // The failed attempt to open the database must not create an empty one in its place, and the
    // check above asks the same of the export file.
    QVERIFY(!QFileInfo::exists(ConnStr::listDatabasePath(id)));
}

void TestExport::abort_afterTheRecordInHand()
{
    const qint64 id = m_folder->addList(QStringLiteral("Ten"));
    m_folder->addRecipients(id, 10);
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Ten"));
    w.show();
    const QString path = m_folder->file(QStringLiteral("aborted.csv"));
    w.txtFile->setText(path);
    // The checks below need the window to yield at single records: "1/10" has to be seen and
    // "3/10" has to be met for the click. With the interval that init() sets, ten short records
    // could pass without either.
    ExportPace::intervalMs = 0;
    QStringList seen;
    EveryYield clicker([&] {
        seen << w.lbStatus->text();
        if (w.lbStatus->text() != QLatin1String("Exporting record : 3/10"))
            return false;
        // In this window Command1 is the button that stops a run. The click comes while record 3
        // is shown, and that record is still counted and written, so the run ends with 3 and not
        // 2.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        return true;
    });
    export_(w);
    QVERIFY2(seen.contains(QStringLiteral("Exporting record : 1/10")), qPrintable(seen.join('|')));
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 3")});
    // What was written before the abort is kept: the file is completed with its three lines, not
    // dropped as it is after an error.
    QCOMPARE(readAll(path).count("\r\n"), 3);
    QVERIFY(!w.isVisible());
}

void TestExport::secondExportAndOutputKindRefusedDuringARun()
{
    const qint64 id = m_folder->addList(QStringLiteral("Five"));
    m_folder->addRecipients(id, 5);
    frmExport& w = window<frmExport>();
    w.SetAttribute(qint32(id), QStringLiteral("Five"));
    w.show();
    const QString path = m_folder->file(QStringLiteral("once.csv"));
    w.txtFile->setText(path);
    ExportPace::intervalMs = 0;
    QList<bool> during;
    EveryYield second([&] {
        // A timer turn before the run has begun must not use up the single attempt, so the step
        // waits for running().
        if (!w.running())
            return false;
        during << w.cmdExport->isEnabled() << w.chkExcel->isEnabled() << w.Command1->isEnabled();
        // Called directly, because a mouse click on a disabled button would do nothing. The method
        // itself therefore has to refuse while a run is going on.
        w.cmdExport_Click();
        QTest::mouseClick(w.chkExcel, Qt::LeftButton);
        during << w.chkExcel->isChecked();
        return true;
    });
    export_(w);
    // In the order they were collected: Export disabled, the Excel box disabled, Command1 enabled
    // so that the run can still be stopped, and the Excel box not ticked after the click on it.
    QCOMPARE(during, QList<bool>({false, false, true, false}));
    // One box with all five records shows that the second call neither started another run nor cut
    // the first one short.
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Records exported: 5")});
    QCOMPARE(readAll(path).count("\r\n"), 5);
    QVERIFY(w.cmdExport->isEnabled());
    QVERIFY(w.chkExcel->isEnabled());
}

void TestExport::setAttribute_keepsEverythingButThePath()
{
    const qint64 id = mixedList();
    frmExport& w = window<frmExport>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Export Maillist"));
    QCOMPARE(w.Frame1->title(), QStringLiteral(" Option "));
    QVERIFY(w.OptionAll->isChecked());
    QCOMPARE(w.CombSep->currentText(), QStringLiteral(","));
    QCOMPARE(w.CombSep->count(), 4);
    QCOMPARE(w.CombSep->itemText(3), QStringLiteral("TAB"));
    w.SetAttribute(qint32(id), QStringLiteral("Mixed"));
    QCOMPARE(w.Frame1->title(), QStringLiteral(" Export maillist : %1-Mixed").arg(id));
    w.txtFile->setText(QStringLiteral("x.csv"));
    w.CombSep->setCurrentText(QStringLiteral("TAB"));
    w.OptionFail->setChecked(true);
    w.lbStatus->setText(QStringLiteral("kept"));
    // Changes the list id, the caption and the path box, and nothing else that was set above. The
    // texts and choices put in beforehand are there to show that a second list inherits them.
    w.SetAttribute(7, QStringLiteral("Other"));
    QCOMPARE(w.listId(), 7);
    QCOMPARE(w.Frame1->title(), QStringLiteral(" Export maillist : 7-Other"));
    QCOMPARE(w.txtFile->text(), QString());
    QCOMPARE(w.CombSep->currentText(), QStringLiteral("TAB"));
    QVERIFY(w.OptionFail->isChecked());
    QCOMPARE(w.lbStatus->text(), QStringLiteral("kept"));
    // Every label names its control.
    QCOMPARE(w.Label1->buddy(), w.txtFile);
    QCOMPARE(w.Label2->buddy(), w.CombSep);
}

void TestExport::closeBox_startsAgainFromTheDesignState()
{
    // Held by pointer because the object is gone after close(), and a reference could not be set
    // to the new window later.
    frmExport* first = &window<frmExport>();
    first->SetAttribute(1, QStringLiteral("One"));
    first->chkExcel->setChecked(true);
    first->OptionSucc->setChecked(true);
    first->CombSep->setCurrentText(QStringLiteral("|"));
    first->show();
    first->close();
    // The window is no longer registered as soon as it is closed, before the object itself is
    // deleted by the next line. A later window<frmExport>() thus makes a new one with the design
    // values.
    QVERIFY(!windowExists<frmExport>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmExport& again = window<frmExport>();
    QVERIFY(!again.chkExcel->isChecked());
    QVERIFY(again.txtFile->isEnabled());
    QVERIFY(again.OptionAll->isChecked());
    QCOMPARE(again.CombSep->currentText(), QStringLiteral(","));

    // Hiding keeps the state (Export hides the window after every run).
    again.chkExcel->setChecked(true);
    again.show();
    again.hide();
    QVERIFY(windowExists<frmExport>());
    QVERIFY(window<frmExport>().chkExcel->isChecked());
}

void TestExport::open_asTheMaillistManagerDoes()
{
    const qint64 id = mixedList();
    const QString path = m_folder->file(QStringLiteral("opened.csv"));
    QStringList frames;
    // Runs inside Open(), which shows the same window that window<frmExport>() returns. The click
    // on Export hides the window at the end of the run, and that lets Open() return.
    QTimer::singleShot(0, [&] {
        frmExport& w = window<frmExport>();
        frames << w.Frame1->title();
        QVERIFY(w.isVisible() && w.isModal());
        w.txtFile->setText(path);
        w.OptionFail->setChecked(true);
        QTest::mouseClick(w.cmdExport, Qt::LeftButton);
    });
    frmExport::Open(qint32(id), QStringLiteral("Mixed"));
    QCOMPARE(frames, QStringList{QStringLiteral(" Export maillist : %1-Mixed").arg(id)});
    QCOMPARE(readAll(path), QByteArray("f1@example.test,Bob,,,,,\r\n"));
    QVERIFY(!window<frmExport>().isVisible());
    // The next opening keeps the filter but not the path.
    QTimer::singleShot(0, [&] {
        frmExport& w = window<frmExport>();
        QVERIFY(w.OptionFail->isChecked());
        QCOMPARE(w.txtFile->text(), QString());
        // No export takes place in this second opening, so the step has to hide the window itself
        // to let Open() return.
        w.hide();
    });
    frmExport::Open(qint32(id), QStringLiteral("Mixed"));
}

void TestExport::cmdFile_choosesThePath()
{
    frmExport& w = window<frmExport>();
    w.txtFile->setText(QStringLiteral("before.csv"));
    // An empty answer stands for a cancelled dialog, which must leave the path as it was. The
    // cancelled dialog is recorded like the other, hence the two counted below.
    m_ui->fileAnswers = {QString()};
    QTest::mouseClick(w.cmdFile, Qt::LeftButton);
    QCOMPARE(w.txtFile->text(), QStringLiteral("before.csv"));
    m_ui->fileAnswers = {QStringLiteral("/tmp/chosen.txt")};
    QTest::mouseClick(w.cmdFile, Qt::LeftButton);
    QCOMPARE(w.txtFile->text(), QStringLiteral("/tmp/chosen.txt"));
    QCOMPARE(m_ui->fileDialogs.size(), 2);
    QCOMPARE(m_ui->fileDialogs.first().kind, Ui::FileDialog::Save);
    QCOMPARE(m_ui->fileDialogs.first().title, QStringLiteral("File"));
    QCOMPARE(m_ui->fileDialogs.first().filter, QStringLiteral("TXT/CSV (*.txt *.csv)"));
    QVERIFY(m_ui->boxes.isEmpty());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc file has to be included after it. Without that include the program would not link.
PP_TEST_MAIN(TestExport)
#include "tst_export.moc"
