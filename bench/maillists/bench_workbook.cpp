// Imports a small workbook of huge cells through the import window: 65,535 cells
// that all hold one shared text of 16,000 characters (a file of about 2 MB whose
// cells are 1 GB of text). Prints the program's peak resident memory during the
// import beside the goal (under 400 MB) and beside what the idle program holds,
// the reader process's own peak, the time and the longest the window's event loop
// waited. With --wide, the same for a file of seven such columns (7 GB of text
// into the list database: mind the disk).
#include "bench/EventLoopWatch.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Windows.h"
#include "BenchProgram.h"
#include "maillists/ListCreation.h"
#include "maillists/frmImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int kRows = 65535;
constexpr int kCharacters = 16000;
constexpr double kGoalMiB = 400;

// The workbook, written by Debian's xlwt as the tests write theirs.
bool makeWorkbook(const QString& path, int columns, const QString& folder)
{
    const QJsonObject shared{{QStringLiteral("repeat"), QStringLiteral("x")}, {QStringLiteral("times"), kCharacters}};
    QJsonArray row;
    for (int c = 0; c < columns; ++c)
        row.append(shared);
    QJsonArray rows;
    for (int r = 0; r < kRows; ++r)
        rows.append(row);
    const QJsonObject description{
        {QStringLiteral("sheets"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")}, {QStringLiteral("rows"), rows}}}}};
    const QString layout = folder + QStringLiteral("/layout.json");
    QFile f(layout);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(description).toJson(QJsonDocument::Compact)) < 0)
        return false;
    f.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PP_SOURCE_DIR "/tests/maillists/make_workbook.py"), path, layout});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "make_workbook.py failed: %s\n", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The largest peak of the reader processes ended so far, in KiB.
long readerPeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

bool importOnce(const QString& name, int columns, BenchProgram& program, SilentUi& silent)
{
    const QString book = program.dir.filePath(name);
    if (!makeWorkbook(book, columns, program.dir.path()))
        return false;
    const qint32 listid = ListCreation::create(name, QStringLiteral("Customer"));
    frmImport& w = window<frmImport>();
    w.SetAttribute(listid, name);
    w.show();
    silent.file = book;
    w.cmdOpen_Click();
    silent.texts.clear();
    QCoreApplication::processEvents();

    const long idle = memoryKiB("VmRSS");
    resetPeak();
    const EventLoopWatch watch;
    QElapsedTimer timer;
    timer.start();
    w.cmdImport_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double gap = watch.longestMs();
    const long peak = memoryKiB("VmHWM");

    Connection list(ConnStr::listFile(listid));
    const qint64 stored = list.scalar(QStringLiteral("select count(*) from email")).toLongLong();
    const qint64 characters = list.scalar(QStringLiteral("select sum(length(email)) from email")).toLongLong();
    list.close();
    w.close();
    QFile::remove(ConnStr::listDatabasePath(listid));
    std::printf("%s: %d rows x %d columns, %lld bytes, one shared text of %d characters\n", qPrintable(name), kRows,
                columns, static_cast<long long>(QFileInfo(book).size()), kCharacters);
    std::printf(
        "  stored               : %lld rows (%lld characters in column 1); box: %s\n", static_cast<long long>(stored),
        static_cast<long long>(characters),
        qPrintable(silent.texts.join(QStringLiteral(" | ")).replace(QStringLiteral("\r\n"), QStringLiteral("; "))));
    std::printf("  program peak memory  : %8.1f MB (goal under %.0f MB; idle program %.1f MB)\n", double(peak) / 1024.0,
                kGoalMiB, double(idle) / 1024.0);
    std::printf("  reader process peak  : %8.1f MB\n", double(readerPeakKiB()) / 1024.0);
    std::printf("  time                 : %8.2f s, longest event-loop wait %.1f ms\n", seconds, gap);
    QFile::remove(book);
    return stored == kRows - 1;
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
    SilentUi silent;
    bool ok = importOnce(QStringLiteral("shared.xls"), 1, program, silent);
    if (argc > 1 && qstrcmp(argv[1], "--wide") == 0)
        ok = importOnce(QStringLiteral("shared7.xls"), 7, program, silent) && ok;
    return ok ? 0 : 1;
}
