/*
 * Checks the daily send log: its file name, the bytes of one line, and how opening, writing and
 * closing act on the disk. Each test gets a temporary program folder of its own from init(), so
 * the log starts out absent, and todaysLog() reads back what SendLog left there. The tests also
 * fix the quiet cases: writing to a closed log does nothing, and a log that cannot be created
 * raises no error.
 */
#include "common/ProgramFolder.h"
#include "jobs/SendLog.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <QtTest>

// Qt Test calls init() and cleanup() around each test, and around each row of a table, so no log
// is carried over from one to the next.
class TestSendLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileName_data();
    void fileName();
    void lineFormat();
    void emptyTextGivesTwoLineEnds();
    void firstOpenMakesFolderAndFile();
    void twoPassesAppendInOrder();
    void olderLogIsMadePrivate();
    void nothingWrittenWhileClosed();
    void logThatCannotOpenStaysQuiet();

private:
    QByteArray todaysLog() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSendLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ProgramFolder::setPath(m_dir->path());
}

void TestSendLog::cleanup()
{
    // The program folder path is global state. It is reset before the temporary folder is deleted,
    // so it does not point to a folder that is gone.
    ProgramFolder::setPath(QString());
    m_dir.reset();
}

QByteArray TestSendLog::todaysLog() const
{
    QFile f(m_dir->filePath(SendLog::fileName(QDate::currentDate())));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void TestSendLog::fileName_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    // The name is relative to the program folder and holds year, month and day in two digits each:
    // 7 March 2024 gives 240307, and 1 January 2000 keeps its zeros as 000101.
    QTest::newRow("early in the year") << QDate(2024, 3, 7) << QStringLiteral("log/log240307.txt");
    QTest::newRow("end of the year") << QDate(1999, 12, 31) << QStringLiteral("log/log991231.txt");
    QTest::newRow("new century") << QDate(2000, 1, 1) << QStringLiteral("log/log000101.txt");
}

void TestSendLog::fileName()
{
    QFETCH(QDate, day);
    QFETCH(QString, name);
    QCOMPARE(SendLog::fileName(day), name);
}

void TestSendLog::lineFormat()
{
    const QDateTime at(QDate(2024, 3, 7), QTime(14, 5, 9));
    const QLocale locale = QLocale::system();
    const QString stamp = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(at.time(), QLocale::ShortFormat) + QLatin1Char(' ');
    // Lines are UTF-8, so the ë takes two bytes, and they end in CR LF. Tabs inside the text, as
    // in the next check, pass through unchanged.
    QCOMPARE(SendLog::lineFor(at, QStringLiteral("Job : Zoë's news")),
             (stamp + QStringLiteral("Job : Zoë's news\r\n")).toUtf8());
    QCOMPARE(SendLog::lineFor(at, QStringLiteral("\tF\tno address")),
             (stamp + QStringLiteral("\tF\tno address\r\n")).toUtf8());
}

void TestSendLog::emptyTextGivesTwoLineEnds()
{
    // An empty text gets no date and time at all, just two line ends, which sets a blank gap
    // between passes.
    QCOMPARE(SendLog::lineFor(QDateTime::currentDateTime(), QString()), QByteArray("\r\n\r\n"));
}

void TestSendLog::firstOpenMakesFolderAndFile()
{
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("log"))).exists());
    SendLog log;
    log.OpenLog();
    QVERIFY(log.LogOpen());
    log.WriteLog(QString());
    log.WriteLog(QStringLiteral("Job : June"));
    log.CloseLog();
    QVERIFY(!log.LogOpen());
    const QByteArray content = todaysLog();
    QVERIFY2(content.startsWith("\r\n\r\n"), content.constData());
    QVERIFY(content.endsWith(" Job : June\r\n"));
    // Two line ends come from the empty text and one from the job line.
    QCOMPARE(content.count("\r\n"), 3);
    // What was sent to whom is the user's alone.
    QCOMPARE(TestProgramFolder::modeOf(m_dir->filePath(QStringLiteral("log"))), 0700);
    QCOMPARE(TestProgramFolder::modeOf(m_dir->filePath(SendLog::fileName(QDate::currentDate()))), 0600);
}

void TestSendLog::twoPassesAppendInOrder()
{
    {
        SendLog log;
        log.OpenLog();
        log.WriteLog(QStringLiteral("first"));
        log.CloseLog();
    }
    SendLog log;
    log.OpenLog();
    log.WriteLog(QStringLiteral("second"));
    log.CloseLog();
    const QList<QByteArray> lines = todaysLog().split('\n');
    // Two lines make three pieces, the last one empty after the final LF. The split takes only the
    // LF away, so each line still ends in CR. A log truncated on the second opening would give two
    // pieces.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(" first\r"));
    QVERIFY(lines[1].endsWith(" second\r"));
    QVERIFY(lines[2].isEmpty());
}

void TestSendLog::olderLogIsMadePrivate()
{
    // Today's log as an older version left it: readable by everyone.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("log"))));
    const QString path = m_dir->filePath(SendLog::fileName(QDate::currentDate()));
    {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("earlier\r\n");
    }
    // The mode of a new file depends on the umask of the process, so the wide permissions are set
    // explicitly.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    SendLog log;
    log.OpenLog();
    log.WriteLog(QStringLiteral("later"));
    log.CloseLog();
    // Opening must narrow the permissions of an existing file without losing what it already
    // holds.
    QVERIFY(todaysLog().startsWith("earlier\r\n"));
    QCOMPARE(TestProgramFolder::modeOf(path), 0600);
}

void TestSendLog::nothingWrittenWhileClosed()
{
    SendLog log;
    log.WriteLog(QStringLiteral("lost"));
    log.CloseLog();
    // Neither writing to nor closing a log that was never opened creates the folder.
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("log"))).exists());
    log.OpenLog();
    log.CloseLog();
    log.WriteLog(QStringLiteral("after close"));
    // The file now exists because of OpenLog, but it is empty: the line written after closing was
    // dropped.
    QCOMPARE(todaysLog(), QByteArray());
}

void TestSendLog::logThatCannotOpenStaysQuiet()
{
    // A file where the folder should be: neither the folder nor the log can be made.
    QFile blocker(m_dir->filePath(QStringLiteral("log")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SendLog log;
    log.OpenLog();
    // LogOpen() tells that OpenLog was called and CloseLog not yet, not that a file could be
    // opened. Callers cannot use it to learn whether lines reach the disk.
    QVERIFY(log.LogOpen());
    log.WriteLog(QStringLiteral("nowhere"));
    log.CloseLog();
    QVERIFY(!log.LogOpen());
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
}

PP_TEST_MAIN(TestSendLog)
#include "tst_sendlog.moc"
