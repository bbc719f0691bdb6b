/*
 * Checks the reading of .xls workbooks and the writing of .xlsx ones, with files that helpers make
 * from JSON descriptions and some tests then damage byte by byte. A reader goes through its
 * sheet's rows in increasing order with one row in hand, and a file it cannot read makes its
 * constructor throw an AppError. A writer streams its rows out in the same direction, and what it
 * saved is read back cell by cell as JSON. Writers use a temporary folder below the test's own,
 * which is set before the first test runs.
 */
#include "MaillistsTestFiles.h"
#include "ScriptedUi.h"
#include "TestMain.h"

#include "common/AppError.h"
#include "maillists/Workbook.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

using namespace MaillistsTestFiles;

namespace {
// The most memory this process has held so far.
qint64 peakMemoryBytes()
{
    // The system reports a high-water mark that does not fall when memory is given back, so a test
    // can measure only how much a step raised it. Linux counts in kilobytes, hence the factor
    // 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The crash test changes one byte at a fixed offset of the file made from this and checks the
// file's hash first. Any change to these texts gives another file, and that test is then skipped.
QJsonObject crashingBase()
{
    return oneSheet(QJsonArray{QJsonArray{QStringLiteral("Email"), QStringLiteral("First")},
                               QJsonArray{QStringLiteral("a@example.test"), QStringLiteral("Ann")},
                               QJsonArray{QStringLiteral("b@example.test"), QStringLiteral("Bob")}});
}

// The workbook with one more sector: a DIFAT sector whose FAT entries all name the
// first FAT sector and whose next DIFAT sector is itself. The header counts
// `difatSectors` of them.
QByteArray withDifatLoop(QByteArray bytes, quint32 difatSectors)
{
    constexpr int sectorSize = 512;
    // Fills up the last sector. A size of 1000 needs 24 bytes; the outer remainder makes a size
    // that already fits, such as 1024, need 0 and not 512.
    bytes.append(QByteArray((sectorSize - bytes.size() % sectorSize) % sectorSize, '\0'));
    // Sector 0 begins after the 512-byte header, so a sector's number is one less than its offset
    // divided by 512. In a padded file of 4096 bytes the new sector gets the number 7.
    const quint32 self = quint32(bytes.size() / sectorSize - 1);
    // The header's own list of FAT sectors starts at this offset, so its first entry names the
    // first FAT sector.
    const quint32 firstFat = qFromLittleEndian<quint32>(bytes.constData() + 0x4C);
    QByteArray sector(sectorSize, '\0');
    // A sector holds 128 numbers of four bytes. The first 127 name FAT sectors and the last one
    // names the next DIFAT sector, which is this sector again.
    for (int i = 0; i < sectorSize / 4 - 1; ++i)
        qToLittleEndian(firstFat, sector.data() + 4 * i);
    qToLittleEndian(self, sector.data() + sectorSize - 4);
    bytes.append(sector);
    // The header gets the number of the first DIFAT sector and then the count of them. The count
    // may be far higher than the one sector that exists, and that is what sends a reader round the
    // loop.
    qToLittleEndian(self, bytes.data() + 0x44);
    qToLittleEndian(difatSectors, bytes.data() + 0x48);
    return bytes;
}
}

class TestWorkbook : public QObject {
    Q_OBJECT

private:
    // All tests share this folder, so a test that needs a fresh file under a name removes the old
    // one first.
    QTemporaryDir m_dir;
    // The writer's folder lands below the test's own temporary folder.
    QTemporaryDir m_tmp;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Qt takes its temporary folder from TMPDIR on Unix. The variable has to be set before the
    // first writer is made, and Qt Test runs this function before all the tests.
    void initTestCase() { qputenv("TMPDIR", m_tmp.path().toUtf8()); }
    void reader_cellText_data();
    void reader_cellText();
    void reader_emptyAndOutside();
    void reader_activeSheet_data();
    void reader_activeSheet();
    void reader_formulasAndErrors();
    void reader_errorValues_data();
    void reader_errorValues();
    void reader_formulaResults_data();
    void reader_formulaResults();
    void reader_refusesBadFiles_data();
    void reader_refusesBadFiles();
    void reader_survivesAWorkbookThatCrashesTheLibrary();
    void reader_difatLoop_data();
    void reader_difatLoop();
    void reader_pauseCanStopTheReading();
    void reader_takesTheMemoryOfOneRow();
    void reader_rowsInIncreasingOrder();
    void reader_cellLongerThanASheetCell();

    void writer_readBack();
    void writer_textsReadBackAsWritten_data();
    void writer_textsReadBackAsWritten();
    void writer_namesEachWorkbookAnew();
    void writer_refusesWhatAWorkbookCannotHold();
    void writer_showOpensTheSavedFile();
    void showOnDesktop_missingFile();
};

void TestWorkbook::reader_cellText_data()
{
    QTest::addColumn<QJsonValue>("cell");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QJsonValue(QStringLiteral("ann@example.test")) << QStringLiteral("ann@example.test");
    QTest::newRow("blanks kept") << QJsonValue(QStringLiteral("  Ann  ")) << QStringLiteral("  Ann  ");
    QTest::newRow("single quote") << QJsonValue(QStringLiteral("O'Brien")) << QStringLiteral("O'Brien");
    QTest::newRow("unicode") << QJsonValue(QStringLiteral("Zoë Łukasz 東京")) << QStringLiteral("Zoë Łukasz 東京");
    QTest::newRow("whole number") << QJsonValue(12345678) << QStringLiteral("12345678");
    // Twelve digits are more than a 32-bit integer holds, yet the number must read without a
    // fraction or an exponent.
    QTest::newRow("whole number as double") << QJsonValue(123456789012.0) << QStringLiteral("123456789012");
    QTest::newRow("negative whole") << QJsonValue(-42) << QStringLiteral("-42");
    QTest::newRow("fraction") << QJsonValue(1.5) << QStringLiteral("1.5");
    QTest::newRow("shortest exact") << QJsonValue(0.1) << QStringLiteral("0.1");
    // Numbers are written with the fewest digits that still give the same double back: 0.1 stays
    // short, while a third needs sixteen digits.
    QTest::newRow("third") << QJsonValue(1.0 / 3.0) << QStringLiteral("0.3333333333333333");
    QTest::newRow("zero") << QJsonValue(0) << QStringLiteral("0");
    QTest::newRow("huge") << QJsonValue(1e21) << QStringLiteral("1e+21");
    // Dates read in the short form of the system's locale. The expected text is made with the same
    // locale, so the row holds on a machine with other settings.
    QTest::newRow("date") << QJsonValue(QJsonObject{{QStringLiteral("date"), QStringLiteral("2024-03-05")}})
                          << QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    QTest::newRow("date and time") << QJsonValue(
        QJsonObject{{QStringLiteral("datetime"), QStringLiteral("2024-03-05 13:45:07")}})
                                   << QLocale::system().toString(QDateTime(QDate(2024, 3, 5), QTime(13, 45, 7)),
                                                                 QLocale::ShortFormat);
}

void TestWorkbook::reader_cellText()
{
    QFETCH(QJsonValue, cell);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("cell.xls"));
    // The cell under test stands in row 2, column 2, behind an empty cell, so a reader that mixed
    // up rows, columns or gaps would not find it.
    makeWorkbook(file, oneSheet(QJsonArray{QJsonArray{QStringLiteral("header")}, QJsonArray{QJsonValue(), cell}}));
    WorkbookReader reader(file, 7);
    // The header is read first because the reader cannot go back to a row it has passed.
    QCOMPARE(reader.cellText(1, 1), QStringLiteral("header"));
    QCOMPARE(reader.cellText(2, 2), expected);
}

void TestWorkbook::reader_emptyAndOutside()
{
    const QString file = path(QStringLiteral("sparse.xls"));
    // The inner array is wrapped in a QJsonValue because braces around a single QJsonArray may be
    // taken as a copy of it, and the sheet would lose a level.
    makeWorkbook(file,
                 oneSheet(QJsonArray{QJsonValue(QJsonArray{QStringLiteral("a"), QJsonValue(), QStringLiteral("c")})}));
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.rowCount(), 1);
    // Rows and columns count from 1. Row 0 holds nothing, and asking for it neither fails nor uses
    // up the first row.
    QCOMPARE(reader.cellText(0, 1), QString());
    QCOMPARE(reader.cellText(1, 1), QStringLiteral("a"));
    QCOMPARE(reader.cellText(1, 2), QString());
    QCOMPARE(reader.cellText(1, 3), QStringLiteral("c"));
    // Outside the sheet's cells: empty, never an error.
    QCOMPARE(reader.cellText(1, 4), QString());
    QCOMPARE(reader.cellText(2, 1), QString());
    // The last row an .xls sheet can have and the last column asked for, far past the one row that
    // is filled.
    QCOMPARE(reader.cellText(65536, 7), QString());
}

void TestWorkbook::reader_activeSheet_data()
{
    QTest::addColumn<int>("active");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

void TestWorkbook::reader_activeSheet()
{
    QFETCH(int, active);
    QJsonArray sheets;
    // The names count from 1 and the texts from 0: with sheet 1 active the reader must report
    // index 1, the name Sheet 2 and the text sheet1. Name and content are checked together, so
    // they have to come from the same sheet.
    for (int i = 0; i < 3; ++i)
        sheets.append(QJsonObject{
            {QStringLiteral("name"), QStringLiteral("Sheet %1").arg(i + 1)},
            {QStringLiteral("rows"), QJsonArray{QJsonValue(QJsonArray{QStringLiteral("sheet%1").arg(i)})}}});
    const QString file = path(QStringLiteral("sheets.xls"));
    makeWorkbook(file, QJsonObject{{QStringLiteral("sheets"), sheets}, {QStringLiteral("active"), active}});
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.sheetIndex(), active);
    QCOMPARE(reader.sheetName(), QStringLiteral("Sheet %1").arg(active + 1));
    QCOMPARE(reader.cellText(1, 1), QStringLiteral("sheet%1").arg(active));
}

void TestWorkbook::reader_formulasAndErrors()
{
    const QString file = path(QStringLiteral("formulas.xls"));
    makeWorkbook(
        file,
        oneSheet(QJsonArray{QJsonValue(QJsonArray{
            QStringLiteral("a"), QJsonObject{{QStringLiteral("formula"), QStringLiteral("1+2")}},
            QJsonObject{{QStringLiteral("error"), QStringLiteral("#DIV/0!")}},
            QJsonObject{{QStringLiteral("formula"), QStringLiteral("\"x\"&\"y\"")}}, QStringLiteral("after")})}));
    WorkbookReader reader(file, 7);
    // A formula saved without a result reads as empty; nothing stops the row.
    QCOMPARE(reader.cellText(1, 2), QString());
    // Column 4 is asked for before column 3: within the row in hand the columns may be read in any
    // order.
    QCOMPARE(reader.cellText(1, 4), QString());
    // An error value reads as its name.
    QCOMPARE(reader.cellText(1, 3), QStringLiteral("#DIV/0!"));
    QCOMPARE(reader.cellText(1, 5), QStringLiteral("after"));
}

void TestWorkbook::reader_errorValues_data()
{
    // By the code the file holds (xlwt's own names for them are partly wrong).
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    const QList<std::pair<int, const char*>> errors{{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                                    {0x17, "#REF!"},  {0x1D, "#NAME?"},  {0x24, "#NUM!"},
                                                    {0x2A, "#N/A"}};
    for (const auto& [code, error] : errors)
        QTest::newRow(error) << code << QString::fromLatin1(error);
}

void TestWorkbook::reader_errorValues()
{
    QFETCH(int, code);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("error.xls"));
    // Truth values stand beside the error because the old Excel format stores both kinds in the
    // same sort of record. A false is stored as 0, which is also the code of #NULL!, so only the
    // record's type flag tells them apart.
    makeWorkbook(file,
                 oneSheet(QJsonArray{QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("error"), code}},
                                                           QJsonObject{{QStringLiteral("bool"), true}},
                                                           QJsonObject{{QStringLiteral("bool"), false}}})}));
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.cellText(1, 1), error);
    // Truth values stay the numbers they were read as.
    QCOMPARE(reader.cellText(1, 2), QStringLiteral("1"));
    QCOMPARE(reader.cellText(1, 3), QStringLiteral("0"));
}

void TestWorkbook::reader_formulaResults_data()
{
    // The workbook LibreOffice saved with its formulas' results (make_formula_workbooks.py).
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    const QLocale system = QLocale::system();
    QTest::newRow("plain text beside formulas") << 2 << 1 << QStringLiteral("ann@example.test");
    QTest::newRow("=LOWER(\"ANN\")") << 2 << 2 << QStringLiteral("ann");
    QTest::newRow("=A2&\"x\"") << 2 << 3 << QStringLiteral("ann@example.testx");
    QTest::newRow("=1+2") << 2 << 4 << QStringLiteral("3");
    QTest::newRow("=1/3") << 2 << 5 << QStringLiteral("0.3333333333333333");
    QTest::newRow("=1/0") << 2 << 6 << QStringLiteral("#DIV/0!");
    QTest::newRow("=TRUE()") << 2 << 7 << QStringLiteral("1");
    QTest::newRow("an address made by a formula") << 3 << 1 << QStringLiteral("bob@example.test");
    QTest::newRow("=DATE(2024;3;5)") << 3 << 2 << system.toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    QTest::newRow("=TIME(13;45;7)") << 3 << 3 << system.toString(QTime(13, 45, 7), QLocale::ShortFormat);
    // A record of this format holds at most 8224 bytes, so 20000 characters of one byte each need
    // three records, which the reader has to join.
    QTest::newRow("a text over three records") << 3 << 4 << QString(20000, QLatin1Char('m'));
    QTest::newRow("empty cell between formulas") << 3 << 5 << QString();
    QTest::newRow("=FALSE()") << 3 << 6 << QStringLiteral("0");
    // The expected text is the result stored in the file. The reader does not calculate, so what
    // another program would show for this formula does not matter.
    QTest::newRow("=SQRT(-1)") << 3 << 7 << QStringLiteral("#VALUE!");
    QTest::newRow("=LOWER(...) in column 1") << 4 << 1 << QStringLiteral("carol@example.test");
    QTest::newRow("letters outside ASCII") << 4 << 3 << QString(300, QChar(0xE9));
    QTest::newRow("a formula naming a formula") << 5 << 2 << QStringLiteral("carol@example.test");
    QTest::newRow("=\"\"") << 6 << 1 << QString();
    QTest::newRow("the row after") << 6 << 2 << QStringLiteral("ends the rows");
}

void TestWorkbook::reader_formulaResults()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, expected);
    // Each data row opens the workbook anew, so the row asked for does not depend on what an
    // earlier check has read.
    WorkbookReader reader(fixture(QStringLiteral("formulas.xls")), 7);
    QCOMPARE(reader.sheetName(), QStringLiteral("Recipients"));
    QCOMPARE(reader.cellText(row, column), expected);
}

void TestWorkbook::reader_refusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "not a file";
    QTest::newRow("empty") << "empty"
                           << "the file is empty";
    QTest::newRow("random bytes") << "random"
                                  << "not an Excel 97-2003 workbook";
    QTest::newRow("text named .xls") << "text"
                                     << "not an Excel 97-2003 workbook";
    QTest::newRow("cut short") << "truncated"
                               << "incomplete";
    QTest::newRow("password") << "password"
                              << "protected by a password";
}

// For the kind missing no branch below makes anything; the file's absence is the case itself.
void TestWorkbook::reader_refusesBadFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    const QString file = path(kind + QStringLiteral(".xls"));
    QFile::remove(file);
    if (kind == QLatin1String("folder")) {
        QDir().mkpath(file);
    } else if (kind == QLatin1String("empty")) {
        writeFile(file, QByteArray());
    } else if (kind == QLatin1String("random")) {
        QByteArray bytes;
        // The formula gives the same bytes on every run, beginning with 13 and 151, so a failure
        // can be repeated. They do not start with the signature of a compound file.
        for (int i = 0; i < 5000; ++i)
            bytes.append(char((i * 7919 + 13) % 251));
        writeFile(file, bytes);
    } else if (kind == QLatin1String("text")) {
        writeFile(file, "email,first\r\nann@example.test,Ann\r\n");
    } else if (kind == QLatin1String("truncated")) {
        const QString whole = path(QStringLiteral("whole.xls"));
        QJsonArray rows;
        // Enough rows for half of the file to begin as a real workbook does, so it has to be
        // refused as incomplete and not as some other kind of file.
        for (int i = 0; i < 300; ++i)
            rows.append(QJsonArray{QStringLiteral("user%1@example.test").arg(i), QStringLiteral("Name %1").arg(i)});
        makeWorkbook(whole, oneSheet(rows));
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        writeFile(file, in.read(in.size() / 2));
    } else if (kind == QLatin1String("password")) {
        QJsonObject description = oneSheet(
            QJsonArray{QJsonArray{QStringLiteral("h")}, QJsonArray{QStringLiteral("a@b")}});
        description.insert(QStringLiteral("password"), true);
        makeWorkbook(file, description);
    }
    // The constructor alone has to throw. If it does not, QFAIL ends the test here.
    try {
        WorkbookReader reader(file, 7);
        QFAIL("the workbook was read");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(words), qPrintable(e.description()));
        // The message must name the file too, so the user knows which workbook is meant.
        QVERIFY2(e.description().contains(file), qPrintable(e.description()));
    }
}

void TestWorkbook::reader_survivesAWorkbookThatCrashesTheLibrary()
{
    const QString file = path(QStringLiteral("crashing.xls"));
    QFile::remove(file);
    makeWorkbook(file, crashingBase());
    QByteArray bytes;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    // The offset changed below fits exactly one sequence of bytes. A file written differently
    // would be damaged somewhere else and prove nothing, so the test is skipped then.
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() != "a3766a0edad1225f1beebee83f162ee6")
        QSKIP("this xlwt writes another file than the one the damage was found in");
    // One byte changed in the workbook's records makes FreeXL read out of bounds and crash.
    bytes[1641] = '\x1b';
    writeFile(file, bytes);
    try {
        // The crash has to end up as an AppError. If it reached this process, the whole test run
        // would end with it.
        WorkbookReader reader(file, 7);
        QFAIL("the damaged workbook was read");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(QLatin1String("the workbook is damaged")), qPrintable(e.description()));
    }
    // The same workbook undamaged reads.
    bytes[1641] = '\x02';
    writeFile(file, bytes);
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.cellText(3, 2), QStringLiteral("Bob"));
}

void TestWorkbook::reader_difatLoop_data()
{
    // An empty sheet name: the workbook is refused as damaged.
    QTest::addColumn<quint32>("difatSectors");
    QTest::addColumn<QString>("sheet");
    // The header's single FAT sector needs no DIFAT: the loop is never walked.
    QTest::newRow("one DIFAT sector counted") << quint32(1) << "Second";
    // The reading library follows the loop and allocates until its limit stops it.
    QTest::newRow("4 billion DIFAT sectors counted") << quint32(0xFFFFFFFF) << "";
}

void TestWorkbook::reader_difatLoop()
{
    QFETCH(quint32, difatSectors);
    QFETCH(QString, sheet);
    const QString file = path(QStringLiteral("difat.xls"));
    QFile::remove(file);
    QJsonArray sheets{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("First")},
                    {QStringLiteral("rows"), QJsonArray{QJsonValue(QJsonArray{QStringLiteral("first@example.test")})}}},
        QJsonObject{
            {QStringLiteral("name"), QStringLiteral("Second")},
            {QStringLiteral("rows"), QJsonArray{QJsonValue(QJsonArray{QStringLiteral("second@example.test")})}}}};
    // The second sheet is the active one, so a successful read shows that the reader still found
    // the right sheet with the extra sector in place.
    makeWorkbook(file, QJsonObject{{QStringLiteral("sheets"), sheets}, {QStringLiteral("active"), 1}});
    QByteArray bytes;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    writeFile(file, withDifatLoop(bytes, difatSectors));
    // One block serves both outcomes. A workbook read against expectation fails on the sheet's
    // name, which is not empty; one refused against expectation fails in the handler, where the
    // expected name has to be empty.
    try {
        WorkbookReader reader(file, 7);
        QCOMPARE(reader.sheetName(), sheet);
        QCOMPARE(reader.cellText(1, 1), QStringLiteral("second@example.test"));
    } catch (const AppError& e) {
        QVERIFY2(sheet.isEmpty(), qPrintable(e.description()));
        QCOMPARE(e.description(), QStringLiteral("The workbook %1 cannot be read: the workbook is damaged.").arg(file));
    }
}

void TestWorkbook::reader_pauseCanStopTheReading()
{
    const QString file = path(QStringLiteral("paused.xls"));
    QJsonArray rows;
    // Close to the 65536 rows an .xls sheet can hold, so that reading takes long enough for a
    // pause to fall due.
    for (int i = 0; i < 65000; ++i)
        rows.append(QJsonArray{QStringLiteral("user%1@example.test").arg(i), QStringLiteral("First %1").arg(i),
                               QStringLiteral("Last"), QStringLiteral("Title"), 12345678, QStringLiteral("Company"),
                               QStringLiteral("Memo %1").arg(i)});
    makeWorkbook(file, oneSheet(rows));
    int pauses = 0;
    // The answer false asks the reader to stop. That is no error: the constructor returns normally
    // and leaves a reader marked as aborted.
    WorkbookReader stopped(file, 7, [&pauses] {
        ++pauses;
        return false;
    });
    // Pauses depend on time, so a fast machine may finish before the first one; there is nothing
    // to check then.
    if (pauses == 0)
        QSKIP("the workbook was read before the first pause was due");
    QVERIFY(stopped.aborted());
    // An aborted reader answers with empty texts even for cells the file does hold, so a caller
    // has to ask aborted() before trusting an empty cell.
    QCOMPARE(stopped.cellText(1, 1), QString());
    WorkbookReader read(file, 7, [] { return true; });
    QVERIFY(!read.aborted());
    QCOMPARE(read.rowCount(), 65000);
    // There is no header row, so row 65000 holds the entry with the number 64999.
    QCOMPARE(read.cellText(65000, 1), QStringLiteral("user64999@example.test"));
    QCOMPARE(read.cellText(65000, 5), QStringLiteral("12345678"));
}

void TestWorkbook::reader_takesTheMemoryOfOneRow()
{
    // One shared text of 16,000 characters in every row: a file of a few hundred
    // kilobytes whose cells are almost 200 MB of text.
    const int rows = 12000;
    const QString file = path(QStringLiteral("shared.xls"));
    QJsonArray sheet{QJsonArray{QStringLiteral("Email")}};
    const QJsonObject shared{{QStringLiteral("repeat"), QStringLiteral("x")}, {QStringLiteral("times"), 16000}};
    // The header takes row 1 and the first of these lands in row 2, hence i + 2: the text in
    // column 2 names its own row.
    for (int i = 0; i < rows; ++i)
        sheet.append(QJsonArray{shared, QStringLiteral("row %1").arg(i + 2)});
    makeWorkbook(file, oneSheet(sheet));
    // Written out once per row the text would take 192 million characters. A file below one
    // megabyte shows that the rows really share it.
    QVERIFY(QFileInfo(file).size() < 1024 * 1024);

    // Taken after the workbook was made, so the memory this process used for describing it is
    // already in the mark and does not count against the reader.
    const qint64 before = peakMemoryBytes();
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.rowCount(), rows + 1);
    for (int row = 2; row <= rows + 1; ++row) {
        // Each row's text is dropped before the next is read, so the test itself does not pile up
        // the text it is measuring.
        const QString text = reader.cellText(row, 1);
        if (text.size() != 16000 || reader.cellText(row, 2) != QStringLiteral("row %1").arg(row))
            QFAIL(qPrintable(QStringLiteral("row %1 reads %2 characters").arg(row).arg(text.size())));
    }
    QCOMPARE(reader.cellText(rows + 2, 1), QString());
    const qint64 grown = peakMemoryBytes() - before;
    // The limit lies well below the 192 MB that all the cells' text would need even at one byte a
    // character, so it is exceeded by a reader that keeps the rows.
    QVERIFY2(grown < 100ll * 1024 * 1024, qPrintable(QStringLiteral("the peak grew by %1 MB").arg(grown >> 20)));
}

void TestWorkbook::reader_rowsInIncreasingOrder()
{
    const QString file = path(QStringLiteral("order.xls"));
    makeWorkbook(file,
                 oneSheet(QJsonArray{QJsonArray{QStringLiteral("one")}, QJsonArray{QStringLiteral("two")},
                                     QJsonArray{QStringLiteral("three")}}));
    WorkbookReader reader(file, 7);
    QCOMPARE(reader.cellText(2, 1), QStringLiteral("two"));
    // The row in hand can be read again; an earlier one is gone.
    QCOMPARE(reader.cellText(2, 1), QStringLiteral("two"));
    // Going back is an error and not an empty text, which a caller could mistake for an empty
    // cell. The reader stays usable, as the read of row 3 shows.
    QVERIFY_THROWS_EXCEPTION(AppError, reader.cellText(1, 1));
    QCOMPARE(reader.cellText(3, 1), QStringLiteral("three"));
    // Columns past those asked for read as empty.
    WorkbookReader narrow(file, 0);
    // The cell holds a text, but the reader was asked for no columns at all.
    QCOMPARE(narrow.cellText(1, 1), QString());
}

void TestWorkbook::reader_cellLongerThanASheetCell()
{
    // A spreadsheet program never saves more than 32,767 characters in a cell; a file
    // made otherwise may hold up to 65,535 in a formula's text.
    const QString file = path(QStringLiteral("toolong.xls"));
    // Describes a formula together with the text stored as its result, repeated as often as asked,
    // because the length of the stored result is what the test is about.
    const auto cached = [](const char* text, int times) {
        return QJsonObject{{QStringLiteral("formula"), QStringLiteral("\"x\"")},
                           {QStringLiteral("cached"), QString::fromUtf8(text)},
                           {QStringLiteral("times"), times}};
    };
    // The lengths stand around the limit: 32768 is one too many, 32767 just fits, and 65535 is the
    // most a formula's text can claim. The accented letter and the Chinese character bring in
    // texts outside ASCII.
    makeWorkbook(file,
                 oneSheet(QJsonArray{
                     QJsonArray{QStringLiteral("a@example.test"), cached("x", 32768), QStringLiteral("after")},
                     QJsonArray{QStringLiteral("b@example.test"), cached("\u00e9", 32767), cached("\u6771", 65535)}}));
    WorkbookReader reader(file, 7);
    // cell() does not throw. It reports the length of the refused text and leaves the text empty,
    // so a caller can pass over the cell, while cellText() turns the same state into an error.
    QCOMPARE(reader.cell(1, 2).tooLong, qint64(32768));
    QVERIFY(reader.cell(1, 2).text.isEmpty());
    try {
        reader.cellText(1, 2);
        QFAIL("a text longer than a cell holds was read");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(QLatin1String("Column 2 holds 32768 characters, more than the 32767")),
                 qPrintable(e.description()));
    }
    // The rest of the row and the rows after it read as ever.
    QCOMPARE(reader.cellText(1, 3), QStringLiteral("after"));
    QCOMPARE(reader.cellText(2, 2), QString(32767, QChar(0xE9)));
    // The length is counted in characters, not in bytes, of which this text needs two for each
    // character.
    QCOMPARE(reader.cell(2, 3).tooLong, qint64(65535));
}

void TestWorkbook::writer_readBack()
{
    // Records what is opened on the desktop, so the test can tell that save() alone opens nothing.
    ScriptedUi scripted;
    WorkbookWriter writer;
    writer.writeCell(1, 1, QStringLiteral("Email"));
    writer.writeCell(1, 2, QStringLiteral("First Name"));
    writer.writeCell(2, 1, QStringLiteral("o'brien@example.test"));
    writer.writeCell(2, 2, QStringLiteral("Zoë 東京 <&>"));
    writer.writeCell(2, 3, 42);
    writer.writeCell(2, 4, 1.5);
    writer.writeCell(2, 5, QVariant());  // a field without a value
    writer.writeCell(2, 6, QStringLiteral(""));  // an empty text
    writer.writeCell(2, 7, QStringLiteral("  padded  "));
    writer.writeCell(3, 1, QStringLiteral("00123"));
    // Rows 4 to 999 are left out, so the writer has to cope with gaps. Column 30 is AD, as the 26
    // single letters are followed by AA, AB, AC and AD.
    writer.writeCell(1000, 30, QStringLiteral("far"));
    const QString file = writer.save();
    QVERIFY(file.endsWith(QLatin1String(".xlsx")));
    QVERIFY(file.startsWith(Workbook::temporaryFolder() + QLatin1Char('/')));
    // The folder lies below the one set in initTestCase(), so nothing is written to the user's own
    // temporary folder.
    QVERIFY(file.startsWith(m_tmp.path() + QStringLiteral("/pelicanpost-")));
    QVERIFY(QFileInfo(file).size() > 0);
    QVERIFY(scripted.opened.isEmpty());

    const QJsonObject cells = readXlsx(file);
    // A missing cell gives an empty text here just as an empty one would, which is why absent
    // cells are checked with contains() below.
    auto value = [&](const char* ref) {
        return cells.value(QLatin1String(ref)).toObject().value(QLatin1String("value")).toString();
    };
    auto type = [&](const char* ref) {
        return cells.value(QLatin1String(ref)).toObject().value(QLatin1String("type")).toString();
    };
    QCOMPARE(value("A1"), QStringLiteral("Email"));
    QCOMPARE(value("B1"), QStringLiteral("First Name"));
    QCOMPARE(value("A2"), QStringLiteral("o'brien@example.test"));
    QCOMPARE(value("B2"), QStringLiteral("Zoë 東京 <&>"));
    QCOMPARE(type("C2"), QStringLiteral("n"));
    QCOMPARE(value("C2"), QStringLiteral("42"));
    QCOMPARE(type("D2"), QStringLiteral("n"));
    QCOMPARE(value("D2"), QStringLiteral("1.5"));
    QVERIFY(!cells.contains(QLatin1String("E2")));
    QVERIFY(!cells.contains(QLatin1String("F2")));
    QCOMPARE(value("G2"), QStringLiteral("  padded  "));
    // A text of digits stays a text, leading zeros and all (streamed rows hold their texts inline).
    QCOMPARE(type("A3"), QStringLiteral("inlineStr"));
    QCOMPARE(value("A3"), QStringLiteral("00123"));
    QCOMPARE(value("AD1000"), QStringLiteral("far"));
    // Eleven cells were written. The null value and the empty text leave no cell in the file, so
    // nine remain.
    QCOMPARE(cells.size(), 9);
}

void TestWorkbook::writer_textsReadBackAsWritten_data()
{
    // A spreadsheet program reads "_xHHHH_" in a text as the character HHHH.
    QTest::addColumn<QString>("text");
    // Written as it stands, this text would come back with a carriage return in place of the seven
    // characters, so the writer has to escape the underscore that opens it.
    QTest::newRow("a CR's escape") << QStringLiteral("literal _x000D_ here");
    QTest::newRow("an underscore's escape") << QStringLiteral("_x005F_");
    QTest::newRow("an escaped escape") << QStringLiteral("_x005F_x000D_");
    // The underscore that ends the first escape also begins the second, so a search that goes on
    // behind a whole match would miss the second one.
    QTest::newRow("two sharing an underscore") << QStringLiteral("_x000D_x000A_");
    QTest::newRow("small hex digits") << QStringLiteral("caf_x00e9_");
    QTest::newRow("doubled underscores") << QStringLiteral("__x0041__");
    // This and the next rows only look like escapes. They have to come back unchanged, which they
    // would not if the writer or the reading side took too much for one.
    QTest::newRow("capital X is no escape") << QStringLiteral("_X000D_");
    QTest::newRow("five digits") << QStringLiteral("_x12345_");
    QTest::newRow("not hex") << QStringLiteral("_xZZZZ_ _x00G0_");
    QTest::newRow("cut short") << QStringLiteral("_x000D");
    // XML readers turn a plain CR LF into a single LF, so the carriage return survives only if it
    // is written as an escape.
    QTest::newRow("CR LF") << QStringLiteral("line\r\nbreak");
    QTest::newRow("plain underscores") << QStringLiteral("first_name_x");
}

void TestWorkbook::writer_textsReadBackAsWritten()
{
    QFETCH(QString, text);
    WorkbookWriter writer;
    writer.writeCell(1, 1, text);
    // The same text goes in a second time as UTF-8 bytes, so both ways of writing a cell have to
    // escape alike.
    writer.writeText(1, 2, text.toUtf8());
    const QJsonObject cells = readXlsx(writer.save());
    QCOMPARE(cells.value(QLatin1String("A1")).toObject().value(QLatin1String("value")).toString(), text);
    QCOMPARE(cells.value(QLatin1String("B1")).toObject().value(QLatin1String("value")).toString(), text);
}

void TestWorkbook::writer_namesEachWorkbookAnew()
{
    WorkbookWriter first;
    WorkbookWriter second;
    // The names differ from the moment the writers are made, before anything is saved, so two
    // workbooks can be written side by side.
    QVERIFY(first.path() != second.path());
    first.writeCell(1, 1, QStringLiteral("one"));
    second.writeCell(1, 1, QStringLiteral("two"));
    QCOMPARE(readXlsx(first.save()).value(QLatin1String("A1")).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("one"));
    QCOMPARE(readXlsx(second.save()).value(QLatin1String("A1")).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("two"));
    // Saving twice keeps the one file.
    QCOMPARE(first.save(), first.path());

    QString unsaved;
    {
        WorkbookWriter dropped;
        // The path is known before saving, so it can be looked for after the writer is gone. A
        // writer dropped without save() must leave no file there.
        unsaved = dropped.path();
        dropped.writeCell(1, 1, QStringLiteral("x"));
    }
    QVERIFY(!QFileInfo::exists(unsaved));
}

void TestWorkbook::writer_refusesWhatAWorkbookCannotHold()
{
    WorkbookWriter writer;
    // Rows count from 1. The sheet ends at row 1048576 and column 16384, so the next two calls
    // each go one step too far.
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeCell(0, 1, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeCell(1048577, 1, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeCell(1, 16385, QStringLiteral("x")));
    try {
        // Cells hold at most 32767 characters. The refusal names the cell, and it leaves the
        // writer usable: the same cell takes a text of exactly that length further down.
        writer.writeCell(1, 1, QString(40000, QLatin1Char('a')));
        QFAIL("a text longer than a cell holds was written");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(QLatin1String("row 1, column 1")), qPrintable(e.description()));
    }
    writer.writeCell(1, 1, QString(32767, QLatin1Char('a')));
    // Rows are streamed out: once row 3 is written, row 2 is gone for good; row 3 itself is still open.
    writer.writeText(3, 2, "three");
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeCell(2, 1, QStringLiteral("too late")));
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeText(1, 2, "too late"));
    // Column 1 comes after column 2 here; the columns of the open row may be written in any order.
    // The two last bytes are one letter in UTF-8, so three characters are read back.
    writer.writeText(3, 1, QByteArrayView("Zo\xc3\xab"));
    // An empty text makes no cell, just as with writeCell().
    writer.writeText(3, 3, QByteArrayView());
    const QJsonObject cells = readXlsx(writer.save());
    QCOMPARE(cells.value(QLatin1String("A1")).toObject().value(QLatin1String("value")).toString().size(), 32767);
    QCOMPARE(cells.value(QLatin1String("A3")).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("Zoë"));
    QCOMPARE(cells.value(QLatin1String("B3")).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("three"));
    QVERIFY(!cells.contains(QLatin1String("C3")));
    QVERIFY(!cells.contains(QLatin1String("A2")));
    QVERIFY_THROWS_EXCEPTION(AppError, writer.writeCell(2, 1, QStringLiteral("after saving")));
}

void TestWorkbook::writer_showOpensTheSavedFile()
{
    ScriptedUi scripted;
    WorkbookWriter writer;
    writer.writeCell(1, 1, QStringLiteral("shown"));
    // show() saves the workbook first and returns its path, so a caller need not call save()
    // itself.
    const QString file = writer.show();
    // Opened exactly once and by a local file address, which the desktop needs to find the program
    // for it.
    QCOMPARE(scripted.opened.size(), 1);
    QCOMPARE(scripted.opened.first(), QUrl::fromLocalFile(file));
    QCOMPARE(readXlsx(file).value(QLatin1String("A1")).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("shown"));
}

void TestWorkbook::showOnDesktop_missingFile()
{
    ScriptedUi scripted;
    const QString file = path(QStringLiteral("nowhere.xls"));
    try {
        // The file is looked for before the desktop is asked, so the user gets a message with the
        // path, and the list of opened files stays empty.
        Workbook::showOnDesktop(file);
        QFAIL("a missing workbook was opened");
    } catch (const AppError& e) {
        QVERIFY(e.description().contains(file));
        QVERIFY(e.description().contains(QLatin1String("does not exist")));
    }
    QVERIFY(scripted.opened.isEmpty());
}

PP_TEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
