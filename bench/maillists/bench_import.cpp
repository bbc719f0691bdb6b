// Imports a text file of 10,000, 100,000 and 1,000,000 lines into a new maillist
// through the import window and, in the same run, lets the sqlite3 command-line tool
// import the same file into an email table of the same schema: .import into a
// temporary table and INSERT ... SELECT (the reference the goal is set against), and
// beside it .import straight into a table of the file's seven columns. Prints the
// times, the ratio to the reference beside its goal (at most 1.2), the longest the
// window's event loop waited during the import (a 5 ms timer on the window's thread)
// and the program's peak resident memory during the import.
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
    long peakKiB = 0;  // the program's peak resident memory during the import
    long beforeKiB = 0;  // what it held just before
};

// One import through the window: its milliseconds (-1 when it did not import every
// line), the longest wait of the event loop and the peak memory meanwhile.
ImportFigures importOnce(const QString& textFile, int lines, SilentUi& silent)
{
    const qint32 listid = ListCreation::create(QStringLiteral("Bench"), QStringLiteral("Customer"));
    frmImport& w = window<frmImport>();
    w.SetAttribute(listid, QStringLiteral("Bench"));
    w.show();
    silent.file = textFile;
    w.cmdOpen_Click();
    silent.texts.clear();
    QCoreApplication::processEvents();
    ImportFigures figures;
    figures.beforeKiB = memoryKiB("VmRSS");
    resetPeak();
    const EventLoopWatch watch;
    QElapsedTimer timer;
    timer.start();
    w.cmdImport_Click();
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.longestGapMs = watch.longestMs();
    figures.peakKiB = memoryKiB("VmHWM");
    {
        Connection list(ConnStr::listFile(listid));
        const qint64 count = list.scalar(QStringLiteral("select count(*) from email")).toLongLong();
        if (count != lines || silent.texts.size() != 1) {
            std::fprintf(stderr, "import stored %lld rows; boxes: %s\n", count, qPrintable(silent.texts.join(" | ")));
            figures.ms = -1;
        }
    }
    QFile::remove(ConnStr::listDatabasePath(listid));
    return figures;
}

// A script of the sqlite3 shell on a copy of the template that puts the file's lines
// into `table`: milliseconds, or -1 unless the table then holds every line.
double sqliteOnce(const QString& script, const QString& database, const QString& table, int lines)
{
    const double ms = runSqlite({QStringLiteral("-bail"), database},
                                QStringLiteral("PRAGMA synchronous=NORMAL;\n.mode csv\n") + script);
    Connection check(ConnStr::forFile(database));
    if (ms < 0 || check.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong() != lines) {
        std::fprintf(stderr, "sqlite3 did not import every line\n");
        return -1;
    }
    return ms;
}

// The reference: .import fills every column of its table, so it reads the file into
// the seven columns first and then adds them to email, in one process, as one job.
QString throughTemporaryTable(const QString& textFile)
{
    return QStringLiteral(
               "CREATE TEMP TABLE incoming(email, fname, lname, title, contact, company, memo);\n"
               ".import '%1' incoming\n"
               "INSERT INTO email (email, fname, lname, title, contact, company, memo) SELECT * FROM incoming;\n")
        .arg(textFile);
}

// Beside it: .import straight into a table of the file's seven columns.
QString straightIntoTable(const QString& textFile)
{
    return QStringLiteral("CREATE TABLE direct(email TEXT COLLATE NOCASE, fname TEXT COLLATE NOCASE, "
                          "lname TEXT COLLATE NOCASE, title TEXT COLLATE NOCASE, contact TEXT COLLATE NOCASE, "
                          "company TEXT COLLATE NOCASE, memo TEXT COLLATE NOCASE);\n"
                          ".import '%1' direct\n")
        .arg(textFile);
}

struct Scale {
    int lines;
    int rounds;
};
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
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    constexpr double kGoal = 1.2;

    std::printf("%9s | %10s %10s %10s | %6s (goal %.1f) | %12s | %18s\n", "lines", "window ms", "sqlite3 ms",
                "direct ms", "ratio", kGoal, "longest wait", "peak MB (before)");
    bool met = true;
    for (const Scale scale : {Scale{10000, rounds}, Scale{100000, rounds}, Scale{1000000, std::max(1, rounds / 2)}}) {
        const QString textFile = dir.filePath(QStringLiteral("recipients%1.csv").arg(scale.lines));
        writeRecipients(textFile, scale.lines);
        QList<double> ours, reference, direct;
        double longestGap = 0;
        long peak = 0;
        long before = 0;
        for (int round = 0; round < scale.rounds; ++round) {
            const ImportFigures figures = importOnce(textFile, scale.lines, silent);
            longestGap = std::max(longestGap, figures.longestGapMs);
            if (figures.peakKiB > peak) {
                peak = figures.peakKiB;
                before = figures.beforeKiB;
            }
            const QString database = dir.filePath(QStringLiteral("reference.mdb"));
            const QString straight = dir.filePath(QStringLiteral("direct.mdb"));
            if (!copyPrivate(dir.filePath(QStringLiteral("mtemplate.mdb")), database)
                || !copyPrivate(dir.filePath(QStringLiteral("mtemplate.mdb")), straight))
                return 1;
            const double b = sqliteOnce(throughTemporaryTable(textFile), database, QStringLiteral("email"),
                                        scale.lines);
            const double c = sqliteOnce(straightIntoTable(textFile), straight, QStringLiteral("direct"), scale.lines);
            QFile::remove(database);
            QFile::remove(straight);
            if (figures.ms < 0 || b < 0 || c < 0)
                return 1;
            ours << figures.ms;
            reference << b;
            direct << c;
        }
        QFile::remove(textFile);
        const double ratio = median(ours) / median(reference);
        met = met && ratio <= kGoal;
        std::printf("%9d | %10.1f %10.1f %10.1f | %6.2f %10s | %9.1f ms | %8.1f (%6.1f)\n", scale.lines, median(ours),
                    median(reference), median(direct), ratio, ratio <= kGoal ? "met" : "MISSED", longestGap,
                    double(peak) / 1024.0, double(before) / 1024.0);
    }
    std::printf("(medians of %d runs, of %d for 1,000,000 lines; the longest wait and the peak of all runs)\n", rounds,
                std::max(1, rounds / 2));
    return met ? 0 : 2;
}
