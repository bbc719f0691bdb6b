// Imports a 100,000-line text file into a new maillist through the import window
// and, in the same run, lets the sqlite3 command-line tool .import the same file into
// an email table of the same schema. Prints both times and their ratio, and beside
// the window's time the longest the window's event loop waited during the import
// (a 5 ms timer on the window's thread); then the same for one 1,000,000-line import.
#include "bench/EventLoopWatch.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "BenchProgram.h"
#include "maillists/ListCreation.h"
#include "maillists/frmImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
void writeRecipients(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray out;
    for (int i = 1; i <= lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "firstname.lastname" + n + "@example-company.com,Firstname,Lastname" + n + ",Mrs.,+44 20 7946 "
            + QByteArray::number(i % 10000) + ",Example Company Ltd.,Met at the spring fair\r\n";
    }
    f.write(out);
}

struct ImportFigures {
    double ms = -1;
    double longestGapMs = 0;
};

// One import through the window: its milliseconds (-1 when it did not import every
// line) and the longest wait of the event loop meanwhile.
ImportFigures importOnce(const QString& textFile, int lines, SilentUi& silent)
{
    const qint32 listid = ListCreation::create(QStringLiteral("Bench"), QStringLiteral("Customer"));
    frmImport& w = window<frmImport>();
    w.SetAttribute(listid, QStringLiteral("Bench"));
    w.show();
    silent.file = textFile;
    w.cmdOpen_Click();
    silent.texts.clear();
    const EventLoopWatch watch;
    QElapsedTimer timer;
    timer.start();
    w.cmdImport_Click();
    ImportFigures figures;
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.longestGapMs = watch.longestMs();
    Connection list(ConnStr::listFile(listid));
    const qint64 count = list.scalar(QStringLiteral("select count(*) from email")).toLongLong();
    if (count != lines || silent.texts.size() != 1) {
        std::fprintf(stderr, "import stored %lld rows; boxes: %s\n", count, qPrintable(silent.texts.join(" | ")));
        figures.ms = -1;
    }
    return figures;
}

// The same file through sqlite3's .import into a copy of the template: milliseconds.
double sqliteOnce(const QString& textFile, const QString& database, int lines)
{
    // .import fills every column of its table, so it reads the file into the seven
    // columns first and then adds them to email, in one process, as one job.
    const QString script = QStringLiteral(
        "PRAGMA synchronous=NORMAL;\n"
        ".mode csv\n"
        "CREATE TEMP TABLE incoming(email, fname, lname, title, contact, company, memo);\n"
        ".import '%1' incoming\n"
        "INSERT INTO email (email, fname, lname, title, contact, company, memo) SELECT * FROM incoming;\n")
                               .arg(textFile);
    const double ms = runSqlite({QStringLiteral("-bail"), database}, script);
    Connection check(ConnStr::forFile(database));
    if (ms < 0 || check.scalar(QStringLiteral("select count(*) from email")).toLongLong() != lines) {
        std::fprintf(stderr, "sqlite3 did not import every line\n");
        return -1;
    }
    return ms;
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setApplicationIdentity();
    BenchProgram program;
    if (!program.ok())
        return 1;
    const QTemporaryDir& dir = program.dir;
    SilentUi silent;

    const int lines = 100000;
    const QString textFile = dir.filePath(QStringLiteral("recipients.csv"));
    writeRecipients(textFile, lines);

    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QList<double> ours, reference;
    double longestGap = 0;
    for (int round = 0; round < rounds; ++round) {
        const ImportFigures figures = importOnce(textFile, lines, silent);
        const double a = figures.ms;
        longestGap = std::max(longestGap, figures.longestGapMs);
        const QString database = dir.filePath(QStringLiteral("reference%1.mdb").arg(round));
        if (!copyPrivate(dir.filePath(QStringLiteral("mtemplate.mdb")), database))
            return 1;
        const double b = sqliteOnce(textFile, database, lines);
        if (a < 0 || b < 0)
            return 1;
        ours << a;
        reference << b;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    const double a = ours.at(ours.size() / 2);
    const double b = reference.at(reference.size() / 2);
    std::printf("import of %d lines (median of %d runs)\n", lines, rounds);
    std::printf("  import window : %8.1f ms   longest event-loop wait %6.1f ms of all runs (target at most 100)\n", a,
                longestGap);
    std::printf("  sqlite3 .import: %8.1f ms\n", b);
    std::printf("  ratio          : %8.2f (target at most 1.50)\n", a / b);

    const int manyLines = 1000000;
    const QString bigFile = dir.filePath(QStringLiteral("million.csv"));
    writeRecipients(bigFile, manyLines);
    const ImportFigures big = importOnce(bigFile, manyLines, silent);
    QFile::remove(bigFile);
    if (big.ms < 0)
        return 1;
    std::printf("import of %d lines (one run)\n", manyLines);
    std::printf("  import window : %8.1f ms   longest event-loop wait %6.1f ms (target at most 100)\n", big.ms,
                big.longestGapMs);
    return 0;
}
