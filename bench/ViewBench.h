#pragma once
// What the benchmarks of the recipient views share: a list of n recipients made by
// the sqlite3 shell, the sqlite3 reference reads, the process's memory, a timed user
// action with the longest wait of the event loop while it runs until its result is
// painted, and one run of the benchmark per list size.
#include "EventLoopWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace ViewBench {

inline const int sizes[] = {10000, 100000, 1000000};

// Fills the email table of the list database at `path` (a copy of the template) with
// `rows` recipients, every column filled, a third of them failed; false after saying why.
inline bool fillList(const QString& sqlite3, const QString& path, int rows)
{
    QProcess shell;
    shell.start(sqlite3, {path});
    shell.write(
        QStringLiteral("pragma journal_mode=wal;\n"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)\n"
                       "insert into email (email, fname, lname, title, contact, company, memo, status, remark)\n"
                       "select 'firstname.lastname' || i || '@example-company.com', 'Firstname', 'Lastname' || i, "
                       "'Mrs.', '+44 20 7946 ' || (i % 10000), 'Example Company Ltd.', "
                       "'Met at the spring fair, wants the newsletter', case when i % 3 then 'S' else 'F' end, "
                       "case when i % 3 then null else '550 5.1.1 <x@example.com>: Recipient address rejected' end "
                       "from n;\n")
            .arg(rows)
            .toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 could not fill %s: %s\n", qPrintable(path),
                     shell.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The sqlite3 shell running `sql` on the file, its output thrown away: milliseconds.
inline double sqliteMs(const QString& sqlite3, const QString& path, const QString& sql)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(sqlite3, {path, sql});
    shell.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

// A figure of the process's memory in MB: "VmHWM" its peak resident memory, "VmRSS" the present one.
inline double memoryMB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts measuring the peak ("VmHWM") anew from the present memory.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// How many of "Lastname1" .. "Lastname<rows>" contain "name777", the benchmarks' search.
inline int lastnamesWith777(int rows)
{
    int found = 0;
    for (int i = 1; i <= rows; ++i)
        found += QString::number(i).startsWith(QLatin1String("777"));
    return found;
}

inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

struct Timing {
    double ms = -1;  // from the action's start until its result was painted
    double gapMs = -1;  // the longest the event loop waited meanwhile
};

// Runs `action` from the event loop, as a click runs, and waits until `done` holds and
// `painted` (a grid's viewport, a box) has painted since the action returned. A wait
// beyond `limitMs` fails the run.
inline Timing timeAction(const std::function<void()>& action, const std::function<bool()>& done, QWidget* painted,
                         double limitMs = 60000)
{
    struct PaintProbe : QObject {
        bool armed = false;
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Noted when the event loop next turns, after the paint itself.
            if (armed && event->type() == QEvent::Paint)
                QTimer::singleShot(0, this, [this] { painted = true; });
            return false;
        }
    } probe;
    painted->installEventFilter(&probe);
    Timing timing;
    EventLoopWatch watch;
    QElapsedTimer clock;
    bool acted = false;
    QTimer::singleShot(0, [&] {
        clock.start();
        action();
        acted = true;
        probe.armed = true;
        painted->update();
    });
    QElapsedTimer limit;
    limit.start();
    while (!(acted && probe.painted && done())) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (double(limit.elapsed()) > limitMs) {
            std::fprintf(stderr, "the action did not finish within %.0f ms\n", limitMs);
            return timing;
        }
    }
    timing.ms = double(clock.nsecsElapsed()) / 1e6;
    timing.gapMs = watch.longestMs();
    painted->removeEventFilter(&probe);
    return timing;
}

// With "--rows N" runs `measure` on a list of N recipients; otherwise runs this program
// once for each size, one process each (so each has a peak memory of its own), after
// printing `title` and the machine's load.
inline int runSizes(int argc, char** argv, const char* title, const std::function<int(int rows)>& measure)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rows")
            return measure(QByteArray(argv[i + 1]).toInt());
    std::printf("%s\nload average before: %s\n", title, qPrintable(loadAverage()));
    std::fflush(stdout);
    for (const int rows : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rows"), QString::number(rows)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the run on %d rows failed\n", rows);
            return 1;
        }
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}

inline const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// One line of a view's figures: what, its time and gap (with the gap goal of 100 ms), its reference.
inline void printTiming(const char* what, const Timing& t, const QString& reference = QString())
{
    std::printf("  %-34s %8.1f ms   largest gap %6.1f ms (%s)%s\n", what, t.ms, t.gapMs, verdict(t.gapMs <= 100),
                qPrintable(reference));
}

// What an opening is measured against: sqlite3 reading the keys, and at a million rows the goal.
inline QString openReference(double keysMs, const Timing& open, int rows)
{
    QString text = QStringLiteral("   sqlite3 select mid %1 ms").arg(keysMs, 0, 'f', 1);
    if (rows == 1000000)
        text += QStringLiteral("; goal 500 ms: %1").arg(QLatin1String(verdict(open.ms <= 500)));
    return text;
}
}
