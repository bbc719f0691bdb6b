#include "MaillistsTestFiles.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/ImportFormatPicture.h"
#include "maillists/RecipientImport.h"
#include "maillists/RecordRoutines.h"
#include "maillists/frmImport.h"
#include "maillists/frmSample.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace MaillistsTestFiles;

using Rows = QList<QStringList>;
// Lets a list of rows be a column of the data tables, so that the _data functions can add it and
// the tests can fetch it.
Q_DECLARE_METATYPE(Rows)

namespace {
// The triggers raise this text as their error, so an expected log line for a refused row ends with
// it.
const QString kRefused = QStringLiteral("refused by the test");

// A recipient row of seven fields; missing ones are empty.
QStringList r(QStringList fields)
{
    // Rows read back from the database have seven values, so an expected row must be filled up to
    // the same length to compare equal: r({"a", "Ann"}) becomes those two values and five empty
    // strings.
    while (fields.size() < 7)
        fields << QString();
    return fields;
}

// The total is not passed in but added up, so a test with 2 successes and 1 failure expects a box
// that says 3, 2 and 1.
QString summaryText(int success, int fail)
{
    return QStringLiteral("Total Number of Records Imported : %1\r\nNumber of Success : %2\r\nNumber of Fail : %3")
        .arg(success + fail)
        .arg(success)
        .arg(fail);
}

// An observer that stops the run after a given number of records.
class CountingObserver : public ImportObserver {
public:
    // The limit counts calls to aborted(), not stored rows. Tests that want a full run pass 1 <<
    // 30, far more than the records they feed in.
    explicit CountingObserver(int stopAfter)
        : m_stopAfter(stopAfter)
    {
    }
    void counts(qint64 s, qint64 f) override
    {
        success = s;
        fail = f;
    }
    void refused(const QString& line) override { log << line; }
    void yield() override { ++yields; }
    // Asking is also what counts the records, so the importer has to ask exactly once for each
    // record. With a limit of 3 the first two calls return false and the third returns true, which
    // ends the run with three records handled.
    bool aborted() override { return ++records >= m_stopAfter; }

    // Raised by aborted() alone, hence the number of records the importer has finished, whether
    // they were stored or failed.
    int records = 0;
    int yields = 0;
    // Starts at -1, a value no run can report, so a run that never reports its counts cannot pass
    // for one that reports zero.
    qint64 success = -1;
    qint64 fail = -1;
    QStringList log;

private:
    int m_stopAfter;
};
}

// The fixture shared by the tests: its private helpers open the window, feed it files and read
// results back. The test functions are private slots, which Qt Test runs in the order of their
// declaration, calling init() before and cleanup() after each one and each of its data rows.
class TestImport : public QObject {
    Q_OBJECT

private:
    // Has to outlive the windows and the scripted dialogs, since the list databases and the files
    // written by the tests lie in it. cleanup() therefore releases it last.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
    // Id of the "Customers" list that init() creates; the helpers below read and change that
    // list's database and no other.
    qint64 m_listid = 0;

    // The list is set before the window is shown, so the window comes up with its title and its
    // database already chosen.
    frmImport& openWindow(const QString& name = QStringLiteral("Customers"))
    {
        frmImport& w = window<frmImport>();
        w.SetAttribute(qint32(m_listid), name);
        w.show();
        return w;
    }
    QString file(const QString& name) const { return m_folder->file(name); }
    // Through the file dialog, which also sets the mode of the run.
    void choose(frmImport& w, const QString& path)
    {
        // The answer must be queued before the click, because the click asks for it at once. With
        // nothing queued the dialog counts as cancelled, which one test relies on.
        m_ui->fileAnswers.push_back(path);
        w.cmdOpen_Click();
    }
    // Opens a connection of its own, so it sees committed rows and not what another connection
    // still holds in a transaction. Ordering by mid gives the rows in the order they were stored,
    // which lets tests compare them with the order of the file.
    Rows rows() const
    {
        Connection c(ConnStr::listFile(m_listid));
        const auto rs = c.select(QStringLiteral("select email, fname, lname, title, contact, company, memo, "
                                                "status, remark from email order by mid"));
        Rows out;
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            QStringList row;
            // Columns 0 to 6 are the recipient's fields; 7 and 8 are status and remark, which an
            // import must leave without a value.
            for (int i = 0; i < 7; ++i) {
                const QVariant v = rs->value(i);
                // A field is never stored without a value.
                if (v.isNull())
                    row << QStringLiteral("<null>");
                else
                    row << v.toString();
            }
            // An eighth entry makes the row longer than any expected row, so a set status or
            // remark fails the comparison and names itself in the output.
            if (!rs->value(7).isNull() || !rs->value(8).isNull())
                row << QStringLiteral("<status or remark set>");
            out << row;
        }
        return out;
    }
    qint64 rowCount() const
    {
        return m_folder->scalarList(m_listid, QStringLiteral("select count(*) from email")).toLongLong();
    }
    // The argument how is the SQLite raise action: abort undoes the refused insert and leaves the
    // transaction open, while rollback undoes the whole transaction. The start is matched with
    // like, which ignores the case of ASCII letters.
    void refuseAddressesStartingWith(const QString& start, const QString& how = QStringLiteral("abort"))
    {
        // For "refuse" the condition becomes new.email like 'refuse%': the first percent sign with
        // its digit is the placeholder, the second stays as the SQL wildcard.
        m_folder->execList(m_listid,
                           QStringLiteral("create trigger refuse before insert on email when new.email like '%1%' "
                                          "begin select raise(%2, '%3'); end")
                               .arg(start, how, kRefused));
    }
    // Gives the log as a list of lines, its heading "Error Log:" included as the first.
    QStringList logLines(frmImport& w) const
    {
        QStringList lines = w.txtLog->toPlainText().split(QLatin1Char('\n'));
        // Text that ends in a line end splits into one piece too many: "Error Log:\n" gives the
        // heading and an empty string. Just that one piece is dropped, so an unexpected empty line
        // further up still shows.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The panels hold total, successes and failures in this order, as in "Total:3", "S:2", "F:1".
    QStringList panelTexts(frmImport& w) const
    {
        return {w.panels[0]->text(), w.panels[1]->text(), w.panels[2]->text()};
    }
    // Runs `action` from the event loop as soon as a run has shown its first counts.
    void abortOnceRecordsAreIn(frmImport& w, std::function<void()> action)
    {
        // Owned by the window, so the timer cannot go on polling a window that has been destroyed.
        auto* poll = new QTimer(&w);
        poll->setInterval(1);
        connect(poll, &QTimer::timeout, poll, [poll, &w, action] {
            // The panels are empty on a window that has not run yet, so text in the first one
            // shows that counts have come in. On a window that already ran, the action would fire
            // at the first tick.
            if (w.panels[0]->text().isEmpty())
                return;
            // Stopped before the action, which may itself let events through; otherwise a second
            // tick could run it again. Deletion is deferred because the timer is still delivering
            // its signal here.
            poll->stop();
            poll->deleteLater();
            action();
        });
        // Has to be started before the import, as the import call does not return until the run is
        // over. The ticks arrive when the run lets events through.
        poll->start();
    }
    // Narrows the boxes to one title, so an error can be looked for on its own; the scripted
    // dialogs' function of the same name without a title is used where a test expects no other box
    // at all.
    QStringList boxTexts(const QString& title) const
    {
        QStringList texts;
        for (const Ui::MessageBox& box : m_ui->boxes)
            if (box.title == title)
                texts << box.text;
        return texts;
    }

private slots:
    void init();
    void cleanup();

    // Has to stay ahead of the tests that choose a file: the mode set by a choice outlives the
    // window, so a workbook chosen earlier in the same process would change what this test sees.
    void typedPath_beforeAnyChoice_isText();
    void window_beforeAnyRun();
    void text_data();
    void text();
    void text_lineOfAMegabyte();
    void text_lineEndAcrossReads_data();
    void text_lineEndAcrossReads();
    void text_failureMidRunKeepsTheRowsSoFar();
    void text_abortTestedAfterEveryRecord();
    void text_rolledBackGroupKeepsEveryOtherRow();
    void failedCommit_storesItsRowsAgainOneByOne_data();
    void failedCommit_storesItsRowsAgainOneByOne();
    void workbook_data();
    void workbook();
    void workbook_formulasAndErrorCells();
    void workbook_formulasSavedByASpreadsheetProgram();
    void workbook_cellLongerThanASheetCellFailsItsRow();
    void workbook_activeSheet();
    void workbook_theSampleWorkbook();
    void chosenName_data();
    void chosenName();
    void typedPath_keepsTheModeOfTheLastChosenFile();
    void emptyPath();
    void badInput_data();
    void badInput();
    void missingListDatabase();
    void abortMidRun();
    void abortBeforeImport_hasNoEffect();
    void closeDuringRun_abortsAndKeepsRows();
    void recCount_afterRun();
    void reopened_startsFromInitialLayout();
    void sampleText();
    void sampleWorkbook();
    void sampleWorkbook_missing();
    void routines_ExecSQL();
    void routines_AddLog();
    void routines_UpdateRecCount();
    void routines_UpdateRecCount_bigListInSlices();
    void routines_UpdateRecCount_longRowsInSmallerSlices();
    void text_windowsTurnBeforeAndAfterEachCommit();
    void screenshots();
};

void TestImport::init()
{
    // The folder comes first because the list is created in it, and both exist before any test
    // opens a window.
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    m_listid = m_folder->addList(QStringLiteral("Customers"));
}

void TestImport::cleanup()
{
    // Windows go first, while the scripted dialogs and the folder they may still use exist.
    Windows::destroyAll();
    // No event loop runs between tests, so objects marked for later deletion would linger into the
    // next test unless their events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
}

void TestImport::typedPath_beforeAnyChoice_isText()
{
    // Until a file is chosen through the dialog, a typed path is read as text.
    const QString path = file(QStringLiteral("typed.xls"));
    // The name says workbook but the content is text. If the name of a typed path decided the
    // mode, this file would be opened as a workbook and no row would be stored.
    writeFile(path, "typed@example.test,Ann\r\n");
    frmImport& w = openWindow();
    w.Text1->setText(path);
    w.cmdImport_Click();
    QCOMPARE(rows(), Rows{r({"typed@example.test", "Ann"})});
}

void TestImport::window_beforeAnyRun()
{
    // The apostrophe shows that the name goes into the title as it stands, not doubled as values
    // in the error log are.
    frmImport& w = openWindow(QStringLiteral("O'Brien's list"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Import Maillist"));
    QCOMPARE(w.Frame1->title(), QStringLiteral(" List : O'Brien's list "));
    QCOMPARE(frmImport::listdb, ConnStr::listFile(m_listid));
    QCOMPARE(frmImport::listid, qint32(m_listid));
    // This member is static and a finished import leaves it at 1, as the test before this one
    // does, so the 0 here shows that it is set back when a window is prepared for a list.
    QCOMPARE(frmImport::rtn, 0);
    // Picture and log share one place in the frame: before a run the picture shows, after it the
    // log.
    QVERIFY(w.Image1->isVisible());
    QVERIFY(!w.txtLog->isVisible());
    QCOMPARE(w.CombSep->currentText(), QStringLiteral(","));
    QStringList entries;
    for (int i = 0; i < w.CombSep->count(); ++i)
        entries << w.CombSep->itemText(i);
    QCOMPARE(entries, (QStringList{",", ";", "|", "TAB"}));
    // An editable box is what lets a user give a separator that is not in the list, such as "::"
    // in the data of text().
    QVERIFY(w.CombSep->isEditable());
    QCOMPARE(w.cmdOpen->text(), QStringLiteral("Open .."));
    QCOMPARE(w.cmdSample->text(), QStringLiteral("Sample CSV File"));
    QCOMPARE(w.cmdSampleXLS->text(), QStringLiteral("Sample Excel File"));
    QCOMPARE(w.cmdCancel->text(), QStringLiteral("Abort"));
    QCOMPARE(w.cmdImport->text(), QStringLiteral("Import"));
    QCOMPARE(w.Label3->text(), QStringLiteral("Import File :"));
    QCOMPARE(w.Label1->text(), QStringLiteral("Separator : "));
    QCOMPARE(w.Label3->buddy(), w.Text1);
    QCOMPARE(w.Label1->buddy(), w.CombSep);
    QCOMPARE(panelTexts(w), (QStringList{"", "", ""}));
    QVERIFY(w.Text1->text().isEmpty());

    // Controls keep their places when the window grows.
    const QPoint importAt = w.cmdImport->pos();
    // Both positions are taken before resizing; events are then processed so that the new layout
    // is in force when they are compared. The status bar is the one control expected to follow the
    // width.
    const QPoint textAt = w.Text1->pos();
    w.resize(w.width() + 200, w.height() + 150);
    QCoreApplication::processEvents();
    QCOMPARE(w.cmdImport->pos(), importAt);
    QCOMPARE(w.Text1->pos(), textAt);
    QCOMPARE(w.StatusBar1->width(), w.width());
}

// Each row gives a file's bytes, the separator as shown in the box, the rows expected in the list,
// the two counts, and the log lines below the heading. Addresses that start with "refuse" are
// turned down by the trigger that text() installs.
void TestImport::text_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Rows>("expected");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("fail");
    QTest::addColumn<QStringList>("log");

    // Text files have no header row: the first line is stored like any other, so two lines give
    // two successes.
    QTest::newRow("header line is a recipient")
        << QByteArray("Email,First Name,Last Name\r\nann@example.test,Ann,Lee\r\n") << ","
        << Rows{r({"Email", "First Name", "Last Name"}), r({"ann@example.test", "Ann", "Lee"})} << 2 << 0
        << QStringList{};
    QTest::newRow("empty lines skipped but numbered")
        << QByteArray("a@example.test\r\n\r\n\r\nrefuse@example.test,Bob\r\nc@example.test\r\n") << ","
        << Rows{r({"a@example.test"}), r({"c@example.test"})} << 2 << 1
        << QStringList{"4\trefuse@example.test\tBob\t\t\t\t\t\t" + kRefused};
    // A line of blanks or bare separators is not empty, so it counts as a record and fails for
    // want of an address. Three failures are therefore counted while the log stays at its heading.
    QTest::newRow("spaces only and separators only fail unlogged")
        << QByteArray("   \r\n,,,,\r\n , , ,\r\nb@example.test\r\n") << "," << Rows{r({"b@example.test"})} << 1 << 3
        << QStringList{};
    // Pieces beyond the seventh, here "7" and "8", are dropped without making the row fail.
    QTest::newRow("more than seven pieces")
        << QByteArray("a@example.test,1,2,3,4,5,6,7,8\r\n") << ","
        << Rows{r({"a@example.test", "1", "2", "3", "4", "5", "6"})} << 1 << 0 << QStringList{};
    QTest::newRow("fewer than seven pieces")
        << QByteArray("a@example.test,Ann\r\nb@example.test,Bob,Lee,Dr,555\r\n") << ","
        << Rows{r({"a@example.test", "Ann"}), r({"b@example.test", "Bob", "Lee", "Dr", "555"})} << 2 << 0
        << QStringList{};
    // Blanks inside a value stay, as in "Ann Marie"; a tab at the edge of a piece is content and
    // is stored.
    QTest::newRow("pieces trimmed of spaces, not of tabs")
        << QByteArray("   a@example.test  ,  Ann Marie  ,\tLee\t\r\n") << ","
        << Rows{r({"a@example.test", "Ann Marie", "\tLee\t"})} << 1 << 0 << QStringList{};
    // The choice TAB stands for the tab character, and the comma in "Lee, Jr" is then plain text.
    QTest::newRow("TAB is a tab") << QByteArray("a@example.test\tAnn\tLee, Jr\r\n") << "TAB"
                                  << Rows{r({"a@example.test", "Ann", "Lee, Jr"})} << 1 << 0 << QStringList{};
    // The word is compared with its case: "tab" splits at those three letters, so the line with a
    // real tab remains one single field.
    QTest::newRow("tab in small letters is three letters")
        << QByteArray("a@example.testtabAnntabLee\r\nb@example.test\tBob\r\n") << "tab"
        << Rows{r({"a@example.test", "Ann", "Lee"}), r({"b@example.test\tBob"})} << 2 << 0 << QStringList{};
    // The separator is matched as a whole, so the single colon in "Ann:Lee" does not split.
    QTest::newRow("separator of several characters")
        << QByteArray("a@example.test::Ann:Lee::x\r\n") << "::" << Rows{r({"a@example.test", "Ann:Lee", "x"})} << 1 << 0
        << QStringList{};
    QTest::newRow("semicolon") << QByteArray("a@example.test;Ann,Lee\r\n") << ";"
                               << Rows{r({"a@example.test", "Ann,Lee"})} << 1 << 0 << QStringList{};
    // With nothing to split at, the line becomes the address field, still trimmed at both ends.
    QTest::newRow("empty separator keeps the line whole")
        << QByteArray(" a@example.test,Ann \r\n") << "" << Rows{r({"a@example.test,Ann"})} << 1 << 0 << QStringList{};
    // There is no CSV quoting: the quote marks are stored, and the comma inside "Smith, John"
    // splits the name into two fields.
    QTest::newRow("quotes are ordinary characters")
        << QByteArray("\"a@example.test\",\"Smith, John\"\r\n") << ","
        << Rows{r({"\"a@example.test\"", "\"Smith", "John\""})} << 1 << 0 << QStringList{};
    QTest::newRow("LF ends a line") << QByteArray("a@example.test,Ann\nb@example.test,Bob\nc@example.test\n") << ","
                                    << Rows{r({"a@example.test", "Ann"}), r({"b@example.test", "Bob"}),
                                            r({"c@example.test"})}
                                    << 3 << 0 << QStringList{};
    QTest::newRow("LF lines: empty lines skipped but numbered")
        << QByteArray("a@example.test\n\n\nrefuse@example.test,Bob\nc@example.test") << ","
        << Rows{r({"a@example.test"}), r({"c@example.test"})} << 2 << 1
        << QStringList{"4\trefuse@example.test\tBob\t\t\t\t\t\t" + kRefused};
    QTest::newRow("CR LF, LF and lone CR mixed")
        << QByteArray("a@example.test\r\nb@example.test\nc@example.test\rd@example.test\n\r\rrefuse@example.test\r\n")
        << "," << Rows{r({"a@example.test"}), r({"b@example.test"}), r({"c@example.test"}), r({"d@example.test"})} << 4
        << 1 << QStringList{"7\trefuse@example.test\t\t\t\t\t\t\t" + kRefused};
    QTest::newRow("LF CR is two line ends")
        << QByteArray("a@example.test\n\rrefuse@example.test\n") << "," << Rows{r({"a@example.test"})} << 1 << 1
        << QStringList{"3\trefuse@example.test\t\t\t\t\t\t\t" + kRefused};
    QTest::newRow("lone CR ends a line") << QByteArray("a@example.test\rb@example.test\r") << ","
                                         << Rows{r({"a@example.test"}), r({"b@example.test"})} << 2 << 0
                                         << QStringList{};
    // The end of the file closes the last line, so its recipient is not lost.
    QTest::newRow("last line without a line end")
        << QByteArray("a@example.test\r\nb@example.test") << "," << Rows{r({"a@example.test"}), r({"b@example.test"})}
        << 2 << 0 << QStringList{};
    QTest::newRow("O'Brien stored with one quote")
        << QByteArray("ob@example.test,Seán,O'Brien,,,O'Neill's\r\n") << ","
        << Rows{r({"ob@example.test", "Seán", "O'Brien", "", "", "O'Neill's"})} << 1 << 0 << QStringList{};
    QTest::newRow("refused O'Brien logged with the quote doubled")
        << QByteArray("a@example.test\r\n\r\nrefuse'd@example.test,O'Brien,x''y\r\nb@example.test\r\n") << ","
        << Rows{r({"a@example.test"}), r({"b@example.test"})} << 2 << 1
        << QStringList{"3\trefuse''d@example.test\tO''Brien\tx''''y\t\t\t\t\t" + kRefused};
    // The limit in the log is 100 characters, counted after quotes are doubled, and an ellipsis
    // follows the cut. Of the 150 letters n, 100 remain; "O'" grows to three characters, which
    // leaves room for 97 of the 99 letters b.
    QTest::newRow("a refused long value is logged cut short")
        << QByteArray("refuse@example.test,") + QByteArray(150, 'n') + ",O'" + QByteArray(99, 'b') + "\r\n"
        << "," << Rows{} << 0 << 1
        << QStringList{"1\trefuse@example.test\t" + QString(100, QLatin1Char('n')) + QChar(0x2026) + "\tO''"
                       + QString(97, QLatin1Char('b')) + QChar(0x2026) + "\t\t\t\t\t" + kRefused};
    // The import neither looks for duplicates nor checks the form of an address; anything that is
    // not empty is stored.
    QTest::newRow("duplicates and addresses without an at sign")
        << QByteArray("same@example.test\r\nsame@example.test\r\nnot an address\r\n") << ","
        << Rows{r({"same@example.test"}), r({"same@example.test"}), r({"not an address"})} << 3 << 0 << QStringList{};
    // The mark is removed, so it does not become part of the first address. The literal is split
    // in two because a hex escape would otherwise take the following "a" as another digit.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a@example.test,Zoë\r\n")
                                     << "," << Rows{r({"a@example.test", "Zoë"})} << 1 << 0 << QStringList{};
    // An empty text file is a valid run with nothing in it and gives a summary of zeros, whereas
    // an empty workbook is an error (see badInput_data).
    QTest::newRow("empty file") << QByteArray() << "," << Rows{} << 0 << 0 << QStringList{};
}

void TestImport::text()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, separator);
    QFETCH(Rows, expected);
    QFETCH(int, success);
    QFETCH(int, fail);
    QFETCH(QStringList, log);

    // Installed for every data row; it has no effect on those without an address starting with
    // "refuse".
    refuseAddressesStartingWith(QStringLiteral("refuse"));
    const QString path = file(QStringLiteral("recipients.txt"));
    writeFile(path, content);
    frmImport& w = openWindow();
    choose(w, path);
    QCOMPARE(w.Text1->text(), path);
    w.CombSep->setCurrentText(separator);
    w.cmdImport_Click();

    QCOMPARE(rows(), expected);
    // The whole list of boxes is compared, so an additional error box would fail the test as well.
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(success, fail)});
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    QCOMPARE(m_ui->lastBox().buttons, Ui::Ok);
    // The heading is written on every run, even when nothing is refused.
    QCOMPARE(logLines(w), QStringList{"Error Log:"} + log);
    QCOMPARE(panelTexts(w),
             (QStringList{QStringLiteral("Total:%1").arg(success + fail), QStringLiteral("S:%1").arg(success),
                          QStringLiteral("F:%1").arg(fail)}));
    QVERIFY(w.txtLog->isVisible());
    QVERIFY(!w.Image1->isVisible());
    QCOMPARE(frmImport::rtn, 1);
    // The recount covers the whole list, which was empty before the run, so it equals the number
    // of rows expected here.
    QCOMPARE(frmImport::mCount, qint64(expected.size()));
    // The hourglass for the run, off again before the recount.
    QCOMPARE(m_ui->busyChanges, (QList<bool>{true, false}));
}

void TestImport::text_lineOfAMegabyte()
{
    // The six commas after the address put this value in the seventh field, the memo. Its size is
    // compared further down to show that such a long line is neither cut nor split.
    const QByteArray memo(1024 * 1024, 'm');
    writeFile(file(QStringLiteral("long.txt")), "a@example.test,,,,,," + memo + "\r\nb@example.test\r\n");
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("long.txt")));
    w.cmdImport_Click();
    const Rows stored = rows();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).at(6).size(), memo.size());
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(2, 0)});
}

void TestImport::text_lineEndAcrossReads_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("refusedLine");
    QTest::newRow("CR LF") << QByteArray("\r\n") << 2;
    QTest::newRow("LF") << QByteArray("\n") << 2;
    QTest::newRow("CR") << QByteArray("\r") << 2;
    QTest::newRow("LF CR") << QByteArray("\n\r") << 3;
}

void TestImport::text_lineEndAcrossReads()
{
    // The file is read a megabyte at a time: the first line end straddles the first read.
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, refusedLine);
    refuseAddressesStartingWith(QStringLiteral("refuse"));
    const QByteArray head = "a@example.test,,,,,,";
    const QByteArray first = head + QByteArray(1024 * 1024 - 1 - head.size(), 'm');
    writeFile(file(QStringLiteral("straddle.txt")),
              first + lineEnd + "refuse@example.test" + lineEnd + "b@example.test");
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("straddle.txt")));
    w.cmdImport_Click();
    QCOMPARE(rowCount(), qint64(2));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(2, 1)});
    QCOMPARE(
        logLines(w),
        (QStringList{"Error Log:", QString::number(refusedLine) + "\trefuse@example.test\t\t\t\t\t\t\t" + kRefused}));
}

void TestImport::text_failureMidRunKeepsTheRowsSoFar()
{
    const QString path = file(QStringLiteral("endless.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two good recipients and an empty line, which makes the endless line that follows number
        // 4, the number expected in the error text.
        f.write("a@example.test\r\nb@example.test,Bob\r\n\r\n");
        const QByteArray block(1024 * 1024, 'x');
        // The comparison with <= makes the written part longer than the limit by up to one block,
        // and no line end follows, so the reader must give up within that line.
        for (qsizetype written = 0; written <= TextLineReader::kMaxLineBytes; written += block.size())
            f.write(block);
    }
    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();
    // Removed before the checks, because a failing check leaves the function at once and the large
    // file would then stay until cleanup().
    QFile::remove(path);
    // The failure ends the run, but the records read before it are committed and not undone.
    QCOMPARE(rows(), (Rows{r({"a@example.test"}), r({"b@example.test", "Bob"})}));
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("ImportError"));
    QVERIFY2(m_ui->lastBox().text.contains(QLatin1String("longer than 64 MB (line 4)")),
             qPrintable(m_ui->lastBox().text));
    // The counts shown and the stored count agree with the kept rows, so the recount is done after
    // a failed run too.
    QCOMPARE(panelTexts(w), (QStringList{"Total:2", "S:2", "F:0"}));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(), 2);
}

void TestImport::text_abortTestedAfterEveryRecord()
{
    QByteArray content;
    for (int i = 1; i <= 10; ++i)
        content += "user" + QByteArray::number(i) + "@example.test\r\n";
    writeFile(file(QStringLiteral("ten.txt")), content);
    // The importer is called without the window here, on a connection that the test owns, so the
    // number of records can be controlled exactly.
    Connection list(ConnStr::listFile(m_listid));
    CountingObserver observer(3);
    const ImportTotals totals = RecipientImport::importText(list, file(QStringLiteral("ten.txt")), QStringLiteral(","),
                                                            observer);
    // The third question after the third record stops the run: three of ten lines are stored, and
    // the record that brought the stop is among them.
    QCOMPARE(totals.success, qint64(3));
    QCOMPARE(totals.fail, qint64(0));
    QCOMPARE(observer.records, 3);
    QCOMPARE(observer.success, qint64(3));
    // Closed before counting through another connection, so the count covers what the run has
    // committed.
    list.close();
    QCOMPARE(rowCount(), qint64(3));
}

void TestImport::text_rolledBackGroupKeepsEveryOtherRow()
{
    // A refusal that undoes the whole transaction must not take the rows before it along.
    refuseAddressesStartingWith(QStringLiteral("refuse"), QStringLiteral("rollback"));
    QByteArray content;
    for (int i = 1; i <= 2000; ++i)
        content += (i == 700 ? QByteArray("refuse@example.test") : "user" + QByteArray::number(i) + "@example.test")
            + "\r\n";
    writeFile(file(QStringLiteral("many.txt")), content);
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("many.txt")));
    w.cmdImport_Click();
    // 2000 lines less the refused one. Losing the rows stored ahead of the refusal would make this
    // smaller, and storing them twice would make it larger.
    QCOMPARE(rowCount(), qint64(1999));
    QCOMPARE(
        m_folder->scalarList(m_listid, QStringLiteral("select count(*) from email where email='user699@example.test'"))
            .toInt(),
        1);
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(1999, 1)});
    // The refusal keeps its own line number, 700. In the list user701 therefore takes the 700th
    // place, which offset 699 reads in the next check.
    QCOMPARE(logLines(w), (QStringList{"Error Log:", "700\trefuse@example.test\t\t\t\t\t\t\t" + kRefused}));
    // Rows keep the order of the file.
    QCOMPARE(m_folder->scalarList(m_listid, QStringLiteral("select email from email order by mid limit 1 offset 699"))
                 .toString(),
             QStringLiteral("user701@example.test"));
}

void TestImport::failedCommit_storesItsRowsAgainOneByOne_data()
{
    QTest::addColumn<bool>("workbook");
    // The lines of a text file are read again from the file, a workbook's rows kept.
    QTest::newRow("text") << false;
    QTest::newRow("workbook") << true;
}

void TestImport::failedCommit_storesItsRowsAgainOneByOne()
{
    // An address starting "orphan" gets a row naming a parent that does not exist; the
    // check waits for the commit, which fails and takes every row of its group along.
    QFETCH(bool, workbook);
    // Stays empty, so each row put into the child table refers to a parent that is missing.
    m_folder->execList(m_listid, QStringLiteral("create table parent (id integer primary key)"));
    m_folder->execList(m_listid,
                       QStringLiteral("create table child (email text references parent(id) "
                                      "deferrable initially deferred)"));
    // The insert into the recipients succeeds at the time; the trouble appears when the group is
    // committed, so the importer cannot tell from the insert which row is to blame.
    m_folder->execList(m_listid,
                       QStringLiteral("create trigger orphan after insert on email when new.email like 'orphan%' "
                                      "begin insert into child values (new.email); end"));
    const QString path = file(workbook ? QStringLiteral("group.xls") : QStringLiteral("group.txt"));
    if (workbook)
        makeWorkbook(path,
                     oneSheet(QJsonArray{QJsonArray{"Email"}, QJsonArray{"a@example.test", "Ann"},
                                         QJsonArray{"orphan@example.test", "O'Brien"}, QJsonArray{"c@example.test"}}));
    else
        writeFile(path, "a@example.test,Ann\r\n\r\norphan@example.test,O'Brien\r\n,nobody\r\nc@example.test\r\n");
    Connection list(ConnStr::listFile(m_listid));
    // SQLite enforces foreign keys per connection, so this must be set on the very connection that
    // imports. That is why the test opens its own and does not go through the window.
    list.execute(QStringLiteral("PRAGMA foreign_keys=ON"));
    CountingObserver observer(1 << 30);
    // The commit fails and its rows are undone, then they are stored one at a time. On this second
    // pass the two good rows stay and the orphan alone fails, so one bad row does not cost the
    // others.
    const ImportTotals totals = workbook ? RecipientImport::importWorkbook(list, path, observer)
                                         : RecipientImport::importText(list, path, QStringLiteral(","), observer);
    // Line 3 of the file (after an empty one), row 3 of the sheet.
    QCOMPARE(observer.log, QStringList{"3\torphan@example.test\tO''Brien\t\t\t\t\t\tFOREIGN KEY constraint failed"});
    QCOMPARE(totals.success, qint64(2));
    // The line without an address fails too, and is not stored again.
    QCOMPARE(totals.fail, qint64(workbook ? 1 : 2));
    // The counts last reported must be the corrected ones: the rows of the failed group were first
    // taken for successes, including the orphan.
    QCOMPARE(observer.success, totals.success);
    list.close();
    QCOMPARE(rows(), (Rows{r({"a@example.test", "Ann"}), r({"c@example.test"})}));
}

void TestImport::workbook_data()
{
    QTest::addColumn<QJsonArray>("sheet");
    QTest::addColumn<Rows>("expected");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("fail");
    QTest::addColumn<QStringList>("log");

    // Row 1 of a sheet is a header and is never imported, unlike the first line of a text file.
    const QJsonArray header{"Email", "First", "Last", "Title", "Contact", "Company", "Memo"};
    QTest::newRow("rows from row 2")
        << QJsonArray{header, QJsonArray{"a@example.test", "Ann", "Lee", "Dr", "555", "ACME", "memo"},
                      QJsonArray{"b@example.test", "Bob"}}
        << Rows{r({"a@example.test", "Ann", "Lee", "Dr", "555", "ACME", "memo"}), r({"b@example.test", "Bob"})} << 2
        << 0 << QStringList{};
    // The rows end at the first empty cell in column 1. Here that is the very first data row, so
    // the valid address in row 3 is not reached and nothing counts as a failure.
    QTest::newRow("row 2 with an empty first cell imports nothing")
        << QJsonArray{header, QJsonArray{QJsonValue(), "Ann"}, QJsonArray{"b@example.test"}} << Rows{} << 0 << 0
        << QStringList{};
    // The same rule further down: row 2 is stored, row 3 ends the reading, and the address in row
    // 4 is left out.
    QTest::newRow("an empty first cell ends the rows")
        << QJsonArray{header, QJsonArray{"a@example.test"}, QJsonArray{QJsonValue(), "gap"},
                      QJsonArray{"c@example.test"}}
        << Rows{r({"a@example.test"})} << 1 << 0 << QStringList{};
    // A lone array in braces could be taken as a copy of that array; wrapping it as a value makes
    // it one row inside the sheet.
    QTest::newRow("a header alone") << QJsonArray{QJsonValue(header)} << Rows{} << 0 << 0 << QStringList{};
    // Cells are stored with their blanks, whereas pieces of a text line are trimmed.
    QTest::newRow("blanks kept") << QJsonArray{header, QJsonArray{"  a@example.test ", "  Ann", "Lee  "}}
                                 << Rows{r({"  a@example.test ", "  Ann", "Lee  "})} << 1 << 0 << QStringList{};
    // Empty cells after the first become empty strings. rows() would show "<null>" if one were
    // stored without a value.
    QTest::newRow("empty cells in columns 2 to 7")
        << QJsonArray{header, QJsonArray{"a@example.test", QJsonValue(), "Lee", QJsonValue(), QJsonValue(), "ACME"}}
        << Rows{r({"a@example.test", "", "Lee", "", "", "ACME", ""})} << 1 << 0 << QStringList{};
    QTest::newRow("columns after the seventh ignored")
        << QJsonArray{header, QJsonArray{"a@example.test", "1", "2", "3", "4", "5", "6", "7", "8"}}
        << Rows{r({"a@example.test", "1", "2", "3", "4", "5", "6"})} << 1 << 0 << QStringList{};
    // A date is written in the short format of the system's locale. The expected value is made
    // with the same call, so the test does not depend on the settings of the machine.
    QTest::newRow("numbers and dates as text")
        << QJsonArray{header,
                      QJsonArray{"a@example.test", 12345678, 1.5, QJsonValue(), QJsonObject{{"date", "2024-03-05"}}}}
        << Rows{r({"a@example.test", "12345678", "1.5", "",
                   QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat)})}
        << 1 << 0 << QStringList{};
    // A number in column 1 is as good an address as text, since its form is not checked.
    QTest::newRow("a number as the address")
        << QJsonArray{header, QJsonArray{42, "Ann"}} << Rows{r({"42", "Ann"})} << 1 << 0 << QStringList{};
    // Log lines carry the row number of the sheet. The header is row 1 and O'Brien row 2, so the
    // refused address is on row 3.
    QTest::newRow("O'Brien stored with one quote, a refused one logged doubled")
        << QJsonArray{header, QJsonArray{"ob@example.test", "O'Brien"},
                      QJsonArray{"refuse@example.test", "O'Neill", "x"}, QJsonArray{"c@example.test"}}
        << Rows{r({"ob@example.test", "O'Brien"}), r({"c@example.test"})} << 2 << 1
        << QStringList{"3\trefuse@example.test\tO''Neill\tx\t\t\t\t\t" + kRefused};
}

void TestImport::workbook()
{
    QFETCH(QJsonArray, sheet);
    QFETCH(Rows, expected);
    QFETCH(int, success);
    QFETCH(int, fail);
    QFETCH(QStringList, log);

    refuseAddressesStartingWith(QStringLiteral("refuse"));
    const QString path = file(QStringLiteral("recipients.xls"));
    makeWorkbook(path, oneSheet(sheet));
    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();

    QCOMPARE(rows(), expected);
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(success, fail)});
    QCOMPARE(logLines(w), QStringList{"Error Log:"} + log);
    QCOMPARE(panelTexts(w),
             (QStringList{QStringLiteral("Total:%1").arg(success + fail), QStringLiteral("S:%1").arg(success),
                          QStringLiteral("F:%1").arg(fail)}));
    QCOMPARE(frmImport::mCount, qint64(expected.size()));
    // The count is compared in the system database as well as in the window's member, so a recount
    // that is shown but not saved would be noticed.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toLongLong(),
             qint64(expected.size()));
}

void TestImport::workbook_formulasAndErrorCells()
{
    const QString path = file(QStringLiteral("formulas.xls"));
    // The value stored for the formula cell is not compared; what matters here is that formulas
    // and error cells neither stop the reading nor shift the cells next to them.
    makeWorkbook(
        path,
        oneSheet(QJsonArray{
            QJsonArray{"Email"},
            QJsonArray{"a@example.test", QJsonObject{{"formula", "1+2"}}, QJsonObject{{"error", "#DIV/0!"}}},
            QJsonArray{"b@example.test", QJsonObject{{"error", "#REF!"}}, "Lee"}, QJsonArray{"c@example.test"}}));
    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();
    const Rows stored = rows();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).at(0), QStringLiteral("a@example.test"));
    // An error cell is stored as the text of its error and does not make the row fail.
    QCOMPARE(stored.at(0).at(2), QStringLiteral("#DIV/0!"));
    QCOMPARE(stored.at(1).at(1), QStringLiteral("#REF!"));
    QCOMPARE(stored.at(1).at(2), QStringLiteral("Lee"));
    QCOMPARE(stored.at(2).at(0), QStringLiteral("c@example.test"));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(3, 0)});
}

void TestImport::workbook_formulasSavedByASpreadsheetProgram()
{
    // Addresses that formulas make in column 1 are imported with every row below them,
    // up to the first whose address is empty (a formula giving "" counts as empty).
    frmImport& w = openWindow();
    // Uses a ready-made workbook with saved formula results, in contrast to the sheets that other
    // tests build on the spot.
    choose(w, fixture(QStringLiteral("formulas.xls")));
    w.cmdImport_Click();
    const QString date = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    const QString time = QLocale::system().toString(QTime(13, 45, 7), QLocale::ShortFormat);
    // The expected rows cover each kind of result: text, whole and broken numbers, dates, times,
    // errors and an empty text. The 20000 letters m and the 300 accented letters show that long
    // results arrive whole, inside ASCII and outside it.
    QCOMPARE(rows(),
             (Rows{r({"ann@example.test", "ann", "ann@example.testx", "3", "0.3333333333333333", "#DIV/0!", "1"}),
                   r({"bob@example.test", date, time, QString(20000, QLatin1Char('m')), "", "0", "#VALUE!"}),
                   r({"carol@example.test", "Carol", QString(300, QChar(0xE9))}),
                   r({"dave@example.test", "carol@example.test"})}));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(4, 0)});
    QCOMPARE(logLines(w), QStringList{"Error Log:"});
}

void TestImport::workbook_cellLongerThanASheetCellFailsItsRow()
{
    // Makes a formula cell whose saved result is a short text repeated: for column 7 it is "c7",
    // two characters taken 20000 times, which gives 40000 and exceeds the limit of 32767.
    const auto tooLong = [](int column) {
        return QJsonObject{{"formula", "\"x\""}, {"cached", QStringLiteral("c%1").arg(column)}, {"times", 20000}};
    };
    const QString path = file(QStringLiteral("toolong.xls"));
    makeWorkbook(
        path,
        oneSheet(QJsonArray{
            QJsonArray{"Email"}, QJsonArray{"a@example.test", "Ann"},
            QJsonArray{"b@example.test", "Bob", "Lee", QJsonValue(), QJsonValue(), QJsonValue(), tooLong(7)},
            QJsonArray{tooLong(1), "Cy", tooLong(3)},
            QJsonArray{"d@example.test", QJsonObject{{"formula", "\"x\""}, {"cached", "d"}, {"times", 32767}}}}));
    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();
    // The last row holds exactly 32767 characters and is stored, so the limit itself is still
    // allowed. It also shows that reading goes on below the failed rows.
    QCOMPARE(rows(), (Rows{r({"a@example.test", "Ann"}), r({"d@example.test", QString(32767, QLatin1Char('d'))})}));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(2, 2)});
    // Columns 1 and 3 of row 4 are both too long, but the message names the first one. The
    // overlong value is logged as an empty field, and in column 1 it does not count as an empty
    // address, which would have ended the rows.
    QCOMPARE(
        logLines(w),
        (QStringList{
            "Error Log:",
            "3\tb@example.test\tBob\tLee\t\t\t\t\tColumn 7 holds 40000 characters, more than the 32767 a cell can hold",
            "4\t\tCy\t\t\t\t\t\tColumn 1 holds 40000 characters, more than the 32767 a cell can hold"}));
    QCOMPARE(panelTexts(w), (QStringList{"Total:4", "S:2", "F:2"}));
}

void TestImport::workbook_activeSheet()
{
    const QJsonArray sheets{
        QJsonObject{{"name", "Old"}, {"rows", QJsonArray{QJsonArray{"Email"}, QJsonArray{"old@example.test"}}}},
        QJsonObject{
            {"name", "Current"},
            {"rows",
             QJsonArray{QJsonArray{"Email"}, QJsonArray{"new1@example.test"}, QJsonArray{"new2@example.test"}}}}};
    const QString path = file(QStringLiteral("two sheets.xls"));
    // The active sheet is counted from 0, so 1 is "Current". Its two addresses are expected and
    // the one in "Old" is not.
    makeWorkbook(path, QJsonObject{{"sheets", sheets}, {"active", 1}});
    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();
    QCOMPARE(rows(), (Rows{r({"new1@example.test"}), r({"new2@example.test"})}));
}

void TestImport::workbook_theSampleWorkbook()
{
    // The installed sample follows the workbook format.
    const QString sample = TestProgramFolder::templateFolder() + QStringLiteral("/email_sample.xls");
    QVERIFY(QFile::exists(sample));
    frmImport& w = openWindow();
    choose(w, sample);
    w.cmdImport_Click();
    const Rows stored = rows();
    // The sample promises five data rows under its header; a change to the sample that adds or
    // removes one needs this number and the summary below changed with it.
    QCOMPARE(stored.size(), 5);
    for (const QStringList& row : stored)
        QVERIFY2(row.at(0).contains(QLatin1Char('@')), qPrintable(row.at(0)));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(5, 0)});
}

void TestImport::chosenName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("workbook");
    // Only the name is looked at, so none of these files has to exist.
    QTest::newRow(".xls") << "list.xls" << true;
    QTest::newRow(".XLS") << "LIST.XLS" << true;
    // Trailing blanks are ignored before the ending is compared.
    QTest::newRow("trailing spaces") << "list.xls   " << true;
    // The ending counts when it is all small or all capital letters; mixed forms like this one are
    // read as text.
    QTest::newRow(".Xls") << "list.Xls" << false;
    QTest::newRow(".xlS") << "list.xlS" << false;
    QTest::newRow(".xlsx") << "list.xlsx" << false;
    QTest::newRow(".csv") << "list.csv" << false;
    QTest::newRow(".txt") << "list.txt" << false;
    // The ending of the file decides, not a match elsewhere in the path.
    QTest::newRow("folder named .xls") << "a.xls/list.txt" << false;
}

void TestImport::chosenName()
{
    QFETCH(QString, name);
    QFETCH(bool, workbook);
    QCOMPARE(RecipientImport::isWorkbookName(name), workbook);
}

void TestImport::typedPath_keepsTheModeOfTheLastChosenFile()
{
    const QString book = file(QStringLiteral("book.xls"));
    makeWorkbook(book, oneSheet(QJsonArray{QJsonArray{"Email"}, QJsonArray{"w@example.test"}}));
    const QString text = file(QStringLiteral("list.txt"));
    writeFile(text, "t@example.test\r\n");
    // A workbook with a name that does not say so, and a text file that claims to be one.
    const QString bookAsText = file(QStringLiteral("book.txt"));
    QFile::copy(book, bookAsText);
    const QString textAsBook = file(QStringLiteral("list.xls"));
    writeFile(textAsBook, "x@example.test\r\n");

    frmImport& w = openWindow();
    // Choosing the workbook sets the mode. The path typed over it ends in .txt but is still read
    // as a workbook, which works because its content is one.
    choose(w, book);
    w.Text1->setText(bookAsText);
    w.cmdImport_Click();
    QCOMPARE(rows(), Rows{r({"w@example.test"})});

    m_ui->clear();
    // The other way round: after choosing a text file, a typed name ending in .xls is read as
    // text. The row from the first run stays, since an import adds to the list.
    choose(w, text);
    w.Text1->setText(textAsBook);
    w.cmdImport_Click();
    QCOMPARE(rows(), (Rows{r({"w@example.test"}), r({"x@example.test"})}));

    // Cancelling the dialog changes neither the path nor the mode.
    m_ui->clear();
    // No answer is queued after the clear, so the dialog opened next is cancelled.
    w.Text1->setText(bookAsText);
    w.cmdOpen_Click();
    QCOMPARE(m_ui->fileDialogs.size(), 1);
    QCOMPARE(m_ui->fileDialogs.first().title, QStringLiteral("File"));
    QCOMPARE(m_ui->fileDialogs.first().filter, QStringLiteral("TXT/CSV/XLS (*.txt *.csv *.xls *.TXT *.CSV *.XLS)"));
    QCOMPARE(w.Text1->text(), bookAsText);
    // The mode is still text from the last real choice, so the workbook's bytes are refused as no
    // text file and the list stays at two rows.
    w.cmdImport_Click();
    QCOMPARE(boxTexts(QStringLiteral("ImportError")).size(), 1);
    QVERIFY2(boxTexts(QStringLiteral("ImportError")).first().contains(QLatin1String("not a text file")),
             qPrintable(boxTexts(QStringLiteral("ImportError")).first()));
    QCOMPARE(rowCount(), qint64(2));
}

void TestImport::emptyPath()
{
    // Four recipients are there from the start, so the recount has a number to store although
    // nothing is imported.
    m_folder->addRecipients(m_listid, 4);
    for (bool workbook : {false, true}) {
        m_ui->clear();
        frmImport& w = openWindow();
        // The file does not have to exist: choosing it sets the mode, and the path is cleared
        // before the import. Both modes must give the same answer to an empty path.
        choose(w, file(workbook ? QStringLiteral("x.xls") : QStringLiteral("x.txt")));
        w.Text1->clear();
        w.cmdImport_Click();
        QCOMPARE(m_ui->boxes.size(), 1);
        QCOMPARE(m_ui->lastBox().text, QStringLiteral("Please select a import file."));
        QCOMPARE(m_ui->lastBox().title, QStringLiteral("Import"));
        QCOMPARE(m_ui->lastBox().buttons, Ui::Ok);
        // Still recounted.
        QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(),
                 4);
        QCOMPARE(frmImport::rtn, 1);
        QCOMPARE(logLines(w), QStringList{"Error Log:"});
    }
}

// Gives the file's name, its content and words that the error must contain. The beginning of the
// name tells badInput() how to set the file up, so "missing", "folder", "locked" and "password"
// have a meaning there.
void TestImport::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("words");

    QTest::newRow("missing text file") << "missing.txt" << QByteArray() << "does not exist";
    QTest::newRow("missing workbook") << "missing.xls" << QByteArray() << "does not exist";
    QTest::newRow("folder") << "folder.txt" << QByteArray() << "is a folder";
    QTest::newRow("unreadable") << "locked.txt" << QByteArray("a@example.test\r\n") << "cannot be read";
    // The length 10 is given because the content has zero bytes, at which a plain string literal
    // would end.
    QTest::newRow("binary") << "binary.txt"
                            << QByteArray("a@example.test\r\n")
            + QByteArray("\x7f"
                         "ELF\x02\x01\x00\x00\r\n",
                         10) << "is not a text file";
    QTest::newRow("not UTF-8") << "latin1.txt" << QByteArray("a@example.test\r\nb@example.test,M\xfcller\r\n")
                               << "is not UTF-8 text (line 2)";
    QTest::newRow("not UTF-8, LF lines") << "latin1lf.txt" << QByteArray("a@example.test\n\nb@example.test,M\xfcller\n")
                                         << "is not UTF-8 text (line 3)";
    QTest::newRow("not UTF-8, mixed lines")
        << "latin1mixed.txt" << QByteArray("a@example.test\r\n\r\rb@example.test,M\xfcller\nc@example.test")
        << "is not UTF-8 text (line 4)";
    QTest::newRow("UTF-16") << "utf16.txt"
                            << QByteArray("\xff\xfe"
                                          "a\0@\0",
                                          6)
                            << "UTF-16";
    // The file ends after the first byte of a two-byte character, so the fault can be found only
    // once the end is reached.
    QTest::newRow("cut UTF-8 sequence at the end") << "cut.txt" << QByteArray("a@example.test,Zo\xc3") << "not UTF-8";
    QTest::newRow("corrupt workbook") << "corrupt.xls" << QByteArray(4000, '\x5a') << "cannot be read";
    QTest::newRow("empty workbook") << "empty.xls" << QByteArray("") << "the file is empty";
    // The empty content is not used; badInput() builds a real workbook with a password under this
    // name.
    QTest::newRow("password workbook") << "password.xls" << QByteArray() << "protected by a password";
}

void TestImport::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, words);

    // Two recipients already in the list make it visible if a refused file were to remove or add
    // rows.
    m_folder->addRecipients(m_listid, 2);
    QString path = file(name);
    if (name.startsWith(QLatin1String("folder")))
        QDir().mkpath(path);
    else if (name.startsWith(QLatin1String("password"))) {
        QJsonObject description = oneSheet(QJsonArray{QJsonArray{"Email"}, QJsonArray{"a@example.test"}});
        description.insert(QStringLiteral("password"), true);
        makeWorkbook(path, description);
    } else if (!name.startsWith(QLatin1String("missing")))
        writeFile(path, content);
    // The file has been written by the branch above and loses its permissions only now; the other
    // order would keep the test itself from writing it.
    if (name.startsWith(QLatin1String("locked"))) {
        // Permissions do not keep the superuser out; a file that fails every read does.
        if (geteuid() == 0)
            path = QStringLiteral("/proc/self/mem");
        else
            QFile::setPermissions(path, QFileDevice::Permissions());
    }

    frmImport& w = openWindow();
    choose(w, path);
    w.cmdImport_Click();
    const QStringList errors = boxTexts(QStringLiteral("ImportError"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(m_ui->boxes.size(), 1);  // no summary box
    QVERIFY2(errors.first().contains(words), qPrintable(errors.first()));
    // The message has to name the file, since the user may have typed the path.
    QVERIFY2(errors.first().contains(path), qPrintable(errors.first()));
    // Nothing of a refused file is imported; what was there stays.
    QCOMPARE(rowCount(), qint64(2));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(), 2);
    QCOMPARE(frmImport::rtn, 1);
}

void TestImport::missingListDatabase()
{
    // The last argument leaves out the list's database file, so the list is known to the system
    // database but has nothing to import into.
    const qint64 orphan = m_folder->addList(QStringLiteral("No file"), QStringLiteral("Client"), false);
    writeFile(file(QStringLiteral("list.txt")), "a@example.test\r\n");
    // Opened by hand, because openWindow() always takes the "Customers" list.
    frmImport& w = window<frmImport>();
    w.SetAttribute(qint32(orphan), QStringLiteral("No file"));
    w.show();
    choose(w, file(QStringLiteral("list.txt")));
    w.cmdImport_Click();
    // One box says what is wrong; the recount that fails the same way adds none.
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("ImportError"));
    QVERIFY2(m_ui->lastBox().text.contains(ConnStr::listDatabasePath(orphan)), qPrintable(m_ui->lastBox().text));
    // SQLite can create a missing file when it opens one; a failed import must not leave an empty
    // database behind.
    QVERIFY(!QFile::exists(ConnStr::listDatabasePath(orphan)));
    QVERIFY(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {orphan}).isNull());
    QCOMPARE(frmImport::rtn, 1);

    // A list file that is no database.
    m_ui->clear();
    // Now the file is there but cannot be used. The window still holds list and path, so a second
    // click is enough to try it.
    writeFile(ConnStr::listDatabasePath(orphan), "this is no database, just text in a file");
    w.cmdImport_Click();
    QCOMPARE(boxTexts(QStringLiteral("ImportError")).size(), 1);
    QCOMPARE(m_ui->boxes.size(), 1);
}

void TestImport::abortMidRun()
{
    QByteArray content;
    // Enough lines for the run to be still going when the abort arrives; a much smaller file could
    // finish first and fail the check on the number of rows.
    for (int i = 1; i <= 300000; ++i)
        content += "user" + QByteArray::number(i) + "@example.test,First,Last\r\n";
    writeFile(file(QStringLiteral("big.txt")), content);
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("big.txt")));
    QStringList panelsAtSummary;
    // Takes the panels at the moment the summary appears, to show that they already hold the final
    // counts then and are not brought up to date afterwards.
    m_ui->onMessageBox = [&](const Ui::MessageBox&) { panelsAtSummary = panelTexts(w); };
    // Set up before the import starts, as the click has to come from within the run.
    abortOnceRecordsAreIn(w, [&w] { w.cmdCancel->click(); });
    w.cmdImport_Click();

    QCOMPARE(m_ui->boxes.size(), 1);
    const qint64 imported = rowCount();
    // More than none and fewer than all proves that the run was really cut short. The exact number
    // depends on the speed of the machine, so the later checks are built from it.
    QVERIFY2(imported > 0 && imported < 300000, qPrintable(QString::number(imported)));
    QCOMPARE(m_ui->lastBox().text, summaryText(int(imported), 0));
    QCOMPARE(panelsAtSummary,
             (QStringList{QStringLiteral("Total:%1").arg(imported), QStringLiteral("S:%1").arg(imported), "F:0"}));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toLongLong(),
             imported);
    // The rows are the first lines of the file, in order.
    QCOMPARE(
        m_folder->scalarList(m_listid, QStringLiteral("select email from email order by mid desc limit 1")).toString(),
        QStringLiteral("user%1@example.test").arg(imported));
}

void TestImport::abortBeforeImport_hasNoEffect()
{
    writeFile(file(QStringLiteral("three.txt")), "a@example.test\r\nb@example.test\r\nc@example.test\r\n");
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("three.txt")));
    // An abort with no run in progress sets the flag. The import that follows must clear it first,
    // or it would stop after its first record instead of storing all three.
    w.cmdCancel->click();
    QVERIFY(frmImport::isAbort);
    w.cmdImport_Click();
    QCOMPARE(rowCount(), qint64(3));
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(3, 0)});
}

void TestImport::closeDuringRun_abortsAndKeepsRows()
{
    QByteArray content;
    for (int i = 1; i <= 300000; ++i)
        content += "user" + QByteArray::number(i) + "@example.test\r\n";
    writeFile(file(QStringLiteral("big.txt")), content);
    // A guarded pointer, because the window is destroyed during the test and the check below needs
    // to see that it is gone.
    QPointer<frmImport> w = &openWindow();
    choose(*w, file(QStringLiteral("big.txt")));
    // The lambda holds its own copy of the guarded pointer, so it does not depend on the local
    // variable.
    abortOnceRecordsAreIn(*w, [w] { w->close(); });
    // The call returns normally although the window is closed in the middle of it: the run stops,
    // keeps its rows, shows its summary and recounts.
    w->cmdImport_Click();
    // The window is deleted by a deferred event, which has to be sent by hand here; before that
    // the pointer is not expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    QVERIFY(!windowExists<frmImport>());
    const qint64 imported = rowCount();
    QVERIFY(imported > 0 && imported < 300000);
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(int(imported), 0)});
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toLongLong(),
             imported);
}

void TestImport::recCount_afterRun()
{
    m_folder->addRecipients(m_listid, 5);
    // An old date is put in so that the change to today's date can be seen.
    m_folder->execSys(QStringLiteral("update mlist set update_time='2001-01-01' where listid=?"), {m_listid});
    const qint64 other = m_folder->addList(QStringLiteral("Other"));
    // A count that is wrong on purpose: an update that reached more than the imported list would
    // replace it.
    m_folder->execSys(QStringLiteral("update mlist set rec_count=77 where listid=?"), {other});
    writeFile(file(QStringLiteral("two.txt")), "a@example.test\r\n \r\nb@example.test\r\n");
    frmImport& w = openWindow();
    choose(w, file(QStringLiteral("two.txt")));
    w.cmdImport_Click();
    // Five recipients from before and two from the file. The middle line is a single blank, which
    // counts as a failure and adds no row.
    QCOMPARE(frmImport::mCount, qint64(7));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(), 7);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select update_time from mlist where listid=?"), {m_listid}).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {other}).toInt(), 77);
    QCOMPARE(m_ui->boxTexts(), QStringList{summaryText(2, 1)});
}

void TestImport::reopened_startsFromInitialLayout()
{
    writeFile(file(QStringLiteral("one.txt")), "a@example.test\r\n");
    {
        frmImport& w = openWindow();
        choose(w, file(QStringLiteral("one.txt")));
        w.CombSep->setCurrentText(QStringLiteral(";"));
        w.cmdImport_Click();
        // Within one opening the window keeps its state.
        QCOMPARE(w.Text1->text(), file(QStringLiteral("one.txt")));
        QCOMPARE(w.CombSep->currentText(), QStringLiteral(";"));
        QCOMPARE(w.panels[0]->text(), QStringLiteral("Total:1"));
        // Closing is followed by sending the deferred deletion, so the window fetched later is a
        // new one and not the old one shown again.
        w.close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!windowExists<frmImport>());
    // The members outlive the window.
    QCOMPARE(frmImport::rtn, 1);
    QCOMPARE(frmImport::mCount, qint64(1));
    QCOMPARE(frmImport::listid, qint32(m_listid));

    // SetAttribute is not called this time, so the title shows that the new window takes its list
    // from the static members.
    frmImport& again = window<frmImport>();
    QCOMPARE(again.Frame1->title(), QStringLiteral(" List : Customers "));
    again.show();
    QVERIFY(again.Text1->text().isEmpty());
    QCOMPARE(again.CombSep->currentText(), QStringLiteral(","));
    QVERIFY(again.Image1->isVisible());
    QCOMPARE(panelTexts(again), (QStringList{"", "", ""}));
    // The mode of the last chosen file survives too: a typed .txt path is read as text.
    again.Text1->setText(file(QStringLiteral("one.txt")));
    // The same file is imported a second time, so its one address is now stored twice.
    again.cmdImport_Click();
    QCOMPARE(rowCount(), qint64(2));
}

void TestImport::sampleText()
{
    frmImport& w = openWindow();
    QStringList seen;
    QString caption;
    // The click below does not return while the sample window is open, so the code that looks at
    // it must be queued beforehand and run from the event loop of that window. It has to close the
    // window, or the test would hang.
    QTimer::singleShot(0, [&] {
        QVERIFY(windowExists<frmSample>());
        frmSample& sample = window<frmSample>();
        caption = sample.windowTitle();
        seen = sample.Text1->toPlainText().split(QLatin1Char('\n'));
        // Changes the text so that the second opening can show whether it is filled again or keeps
        // the edit.
        sample.Text1->setPlainText(QStringLiteral("changed"));
        sample.close();
    });
    w.cmdSample_Click();
    QCOMPARE(caption, QStringLiteral("Sample Import File"));
    // Five lines, each with a line end, split into six pieces of which the last is empty.
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen.last(), QString());
    // The text that must follow the address on each line. The third is empty, so that line is an
    // address and nothing more.
    const QStringList endings{",Recipient's Firstname,Recipient's Lirstname, Recipient's Title, Recipient's "
                              "Contact,Recipient's Company, Memo",
                              ",Firstname,Lastname, Consultant, 12345678,ABC Company, The is my first client", "",
                              ",,,,11111111", ",,,,22222222"};
    QSet<QString> addresses;
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(seen.at(i).endsWith(endings.at(i)), qPrintable(seen.at(i)));
        // What remains after removing the expected ending is the address, which is checked for its
        // form and then for being different from the others.
        const QString address = seen.at(i).left(seen.at(i).size() - endings.at(i).size());
        QVERIFY2(address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char(',')), qPrintable(address));
        addresses.insert(address);
    }
    QCOMPARE(addresses.size(), 5);

    // Every opening fills it anew.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QString again;
    QTimer::singleShot(0, [&] {
        again = window<frmSample>().Text1->toPlainText();
        window<frmSample>().close();
    });
    w.cmdSample_Click();
    QCOMPARE(again, frmSample::sampleText());

    // The sample's lines import as the format says.
    writeFile(file(QStringLiteral("sample.txt")),
              frmSample::sampleText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toUtf8());
    choose(w, file(QStringLiteral("sample.txt")));
    w.cmdImport_Click();
    // All five lines count, including the first with its column names, because text files have no
    // header row.
    QCOMPARE(rowCount(), qint64(5));
    // The last sample line has four commas before its number, which makes it the fifth field, the
    // contact.
    QCOMPARE(
        m_folder
            ->scalarList(m_listid, QStringLiteral("select contact from email where mid=(select max(mid) from email)"))
            .toString(),
        QStringLiteral("22222222"));
}

void TestImport::sampleWorkbook()
{
    // The button looks for the sample in the program folder, so the installed copy is put there
    // first; the next test leaves this out.
    QVERIFY(QFile::copy(TestProgramFolder::templateFolder() + QStringLiteral("/email_sample.xls"),
                        file(QStringLiteral("email_sample.xls"))));
    frmImport& w = openWindow();
    w.cmdSampleXLS->click();
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(m_ui->opened, QList<QUrl>{QUrl::fromLocalFile(ProgramFolder::file(QStringLiteral("email_sample.xls")))});
}

void TestImport::sampleWorkbook_missing()
{
    frmImport& w = openWindow();
    w.cmdSampleXLS->click();
    // The file is not handed over for opening when it is missing; the box names the expected path
    // instead.
    QVERIFY(m_ui->opened.isEmpty());
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.endsWith(QLatin1String("\r\nYou must install Microsoft Excel !")));
    QVERIFY(m_ui->lastBox().text.contains(ProgramFolder::file(QStringLiteral("email_sample.xls"))));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
}

void TestImport::routines_ExecSQL()
{
    // The error text has line ends in it, to test that the routine returns it as a single line fit
    // for the log.
    m_folder->execList(m_listid,
                       QStringLiteral("create trigger refuse before insert on email when new.email='bad' "
                                      "begin select raise(abort, 'first line\r\nsecond\nthird'); end"));
    Connection list(ConnStr::listFile(m_listid));
    // An empty result means success. Values are bound, so the quote in O'Brien needs no doubling
    // and is stored once.
    QCOMPARE(ExecSQL(list, QStringLiteral("insert into email (email, fname) values (?, ?)"),
                     {QStringLiteral("ok@example.test"), QStringLiteral("O'Brien")}),
             QString());
    QCOMPARE(m_folder->scalarList(m_listid, QStringLiteral("select fname from email")).toString(),
             QStringLiteral("O'Brien"));
    const QString refused = ExecSQL(list, QStringLiteral("insert into email (email) values (?)"),
                                    {QStringLiteral("bad")});
    // Every CR and every LF becomes one blank: the pair after "first line" gives two, the single
    // LF after "second" gives one. Just the beginning is compared, as more text may follow.
    QVERIFY2(refused.startsWith(QLatin1String("first line  second third")), qPrintable(refused));
    QVERIFY(!refused.contains(QLatin1Char('\r')) && !refused.contains(QLatin1Char('\n')));
    QVERIFY(!ExecSQL(list, QStringLiteral("insert into nowhere values (1)")).isEmpty());
    list.close();
    // Never raises, not even on a closed connection.
    QVERIFY(!ExecSQL(list, QStringLiteral("select 1")).isEmpty());
    // The refused insert and the failing statements left nothing behind; the one good row is all
    // there is.
    QCOMPARE(rowCount(), qint64(1));
}

void TestImport::routines_AddLog()
{
    frmImport& w = openWindow();
    // No import has run in this window, so the log is brought to the front by hand; scrolling
    // could not be checked on a hidden page.
    static_cast<QStackedLayout*>(w.Frame1->layout())->setCurrentWidget(w.txtLog);
    w.txtLog->setPlainText(QStringLiteral("Error Log:\n"));
    // Puts the cursor at the wrong end on purpose: AddLog() has to write at the end of the log
    // wherever the cursor is.
    w.txtLog->moveCursor(QTextCursor::Start);
    for (int i = 1; i <= 200; ++i)
        AddLog(w.txtLog, QStringLiteral("line %1").arg(i));
    const QStringList lines = logLines(w);
    // 200 added lines and the heading.
    QCOMPARE(lines.size(), 201);
    QCOMPARE(lines.at(1), QStringLiteral("line 1"));
    QCOMPARE(lines.last(), QStringLiteral("line 200"));
    // The newest line is in view.
    QCOMPARE(w.txtLog->textCursor().position(), w.txtLog->document()->characterCount() - 1);
    QCoreApplication::processEvents();
    // The scroll bar of this kind of text box counts lines, so a value over 150 means that the
    // view has moved near the last of the 201.
    QVERIFY(w.txtLog->verticalScrollBar()->value() > 150);
    QVERIFY(w.txtLog->viewport()->rect().contains(w.txtLog->cursorRect()));
    // A missing log is accepted and ignored; it is enough that this call returns.
    AddLog(nullptr, QStringLiteral("ignored"));
}

void TestImport::routines_UpdateRecCount()
{
    m_folder->addRecipients(m_listid, 12);
    // The routine both returns the count and saves it in the system database, so each step checks
    // the two.
    QCOMPARE(UpdateRecCount(m_listid), qint64(12));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(), 12);
    m_folder->execList(m_listid, QStringLiteral("delete from email where mid > 10"));
    QCOMPARE(UpdateRecCount(m_listid), qint64(10));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(), 10);
    const qint64 orphan = m_folder->addList(QStringLiteral("No file"), QStringLiteral("Client"), false);
    // Unlike ExecSQL(), which returns its errors as text, this routine throws, and a caller that
    // must go on has to catch it.
    QVERIFY_THROWS_EXCEPTION(AppError, UpdateRecCount(orphan));
}

void TestImport::routines_UpdateRecCount_bigListInSlices()
{
    // Half a million rows, ids with a hole, far from 1: counted a slice at a time, the
    // window getting its turn between slices.
    m_folder->execList(
        m_listid,
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500000) "
                       "insert into email (mid, email) select i + 7000000, 'a' from n"));
    // Removes ten ids out of 7000001 to 7500000, which leaves 499990 rows. A count worked out from
    // the lowest and highest id would miss the hole.
    m_folder->execList(m_listid, QStringLiteral("delete from email where mid between 7100001 and 7100010"));
    int pauses = 0;
    QCOMPARE(UpdateRecCount(m_listid, [&pauses] { ++pauses; }), qint64(499990));
    // The callback is called between slices, so at least two calls prove that the count was not
    // made in one go. The exact number is left open.
    QVERIFY2(pauses >= 2, qPrintable(QString::number(pauses)));
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_listid}).toInt(),
             499990);
    // An empty list: no slice at all.
    m_folder->execList(m_listid, QStringLiteral("delete from email"));
    pauses = 0;
    QCOMPARE(UpdateRecCount(m_listid, [&pauses] { ++pauses; }), qint64(0));
    QCOMPARE(pauses, 0);
}

void TestImport::routines_UpdateRecCount_longRowsInSmallerSlices()
{
    // Rows of long memos fill a page each: a slice is counted on a number of rows
    // that its pace allows, not on a number that suits short rows.
    m_folder->execList(
        m_listid,
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
                       "insert into email (email, memo) select 'a', replace(hex(zeroblob(2000)), '00', 'mm') from n"));
    int pauses = 0;
    // Each memo has 4000 letters, from 2000 zero bytes written as hex digits, so 12000 rows come
    // to about 48 million characters. That is few rows but much to read, and at least one pause is
    // expected.
    QCOMPARE(UpdateRecCount(m_listid, [&pauses] { ++pauses; }), qint64(12000));
    QVERIFY2(pauses >= 1, qPrintable(QString::number(pauses)));
}

void TestImport::text_windowsTurnBeforeAndAfterEachCommit()
{
    // A commit may checkpoint the write-ahead log, which takes a while of its own:
    // the run yields before it (its rows not yet visible to others) and after it.
    QByteArray content;
    // Long enough for several commits within one run, which the check at the end needs.
    for (int i = 1; i <= 60000; ++i)
        content += "user" + QByteArray::number(i) + "@example.test,First,Last,Title,555,Company,Memo\r\n";
    writeFile(file(QStringLiteral("many.txt")), content);
    Connection list(ConnStr::listFile(m_listid));
    // A second connection sees committed rows and nothing of the open transaction, which is how
    // the test tells the time before a commit from the time after it.
    Connection other(ConnStr::listFile(m_listid));
    // At each yield: the rows another connection sees, and the records read so far.
    class Watching : public CountingObserver {
    public:
        explicit Watching(Connection& other)
            : CountingObserver(1 << 30)
            , m_other(other)
        {
        }
        void yield() override
        {
            // Keeps the count of yields, then notes both numbers at the same moment, so that
            // entries with the same index belong together.
            CountingObserver::yield();
            visible << m_other.scalar(QStringLiteral("select count(*) from email")).toLongLong();
            read << records;
        }
        QList<qint64> visible;
        QList<qint64> read;

    private:
        Connection& m_other;
    };
    Watching observer(other);
    const ImportTotals totals = RecipientImport::importText(list, file(QStringLiteral("many.txt")), QStringLiteral(","),
                                                            observer);
    QCOMPARE(totals.success, qint64(60000));
    int beforeCommit = 0;  // rows read but not yet committed
    int afterCommit = 0;  // every row read so far committed
    for (int i = 0; i < observer.visible.size(); ++i) {
        // Read 5000 with 2000 visible is a yield before a commit, 5000 with 5000 one after it. A
        // difference of exactly one counts as neither, since a single record may be in progress at
        // the time of the yield.
        if (observer.read[i] > observer.visible[i] + 1)
            ++beforeCommit;
        else if (observer.visible[i] >= observer.read[i])
            ++afterCommit;
    }
    // At least two of each kind, so that one lucky yield at the beginning or end of the run is not
    // enough.
    QVERIFY2(beforeCommit >= 2 && afterCommit >= 2,
             qPrintable(QStringLiteral("%1 yields before a commit, %2 after").arg(beforeCommit).arg(afterCommit)));
}

void TestImport::screenshots()
{
    // Pictures are made on request only: without the variable the test is skipped, not failed.
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    refuseAddressesStartingWith(QStringLiteral("refuse"));
    // Chosen to show something of everything: two stored rows, a refused one that fills the log,
    // an empty line and a line of blanks that fails.
    writeFile(file(QStringLiteral("list.txt")),
              "ann@example.test,Ann,Lee\r\nrefuse@example.test,O'Brien\r\n\r\nbob@example.test,Bob\r\n   \r\n");
    frmImport& w = openWindow(QStringLiteral("Spring customers"));
    QTest::qWait(50);
    QVERIFY(w.grab().save(folder + QStringLiteral("/import-before.png")));
    choose(w, file(QStringLiteral("list.txt")));
    w.cmdImport_Click();
    QTest::qWait(50);
    QVERIFY(w.grab().save(folder + QStringLiteral("/import-after.png")));
    // Queued before the click for the same reason as in sampleText(): the sample window holds up
    // the call that opens it until it is closed.
    QTimer::singleShot(0, [&] {
        window<frmSample>().grab().save(folder + QStringLiteral("/sample.png"));
        window<frmSample>().close();
    });
    w.cmdSample_Click();
}

PP_TEST_MAIN(TestImport)
#include "tst_import.moc"
