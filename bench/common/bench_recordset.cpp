// Opens a snapshot over 100,000 recipients with all ten columns filled and walks it
// once; the same select through the sqlite3 command-line tool is timed beside it.
// Then a keyed view over 1,000,000 recipients: its keys read, its first rows, and a
// walk over every row a page at a time, beside the sqlite3 shell reading the keys and
// the rows.
#include "../ViewBench.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {
// The highest resident memory the process has reached so far, in kilobytes as Linux reports
// ru_maxrss. It never falls, so a later reading includes every earlier peak.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the same values as ViewBench::fillList, but through the program's own Connection instead
// of the shell. Rows whose number divides by 3 get status F and a rejection text: 33,333 of
// 100,000.
void fill(const QString& path, int rows)
{
    Connection c(ConnStr::forFile(path));
    // One transaction spans all rows; without it SQLite would commit each insert by itself.
    Transaction t(c);
    for (int i = 1; i <= rows; ++i) {
        c.execute(
            QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo, status, remark) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("firstname.lastname%1@example-company.com").arg(i), QStringLiteral("Firstname"),
             QStringLiteral("Lastname%1").arg(i), QStringLiteral("Mrs."),
             QStringLiteral("+44 20 7946 %1").arg(i % 10000), QStringLiteral("Example Company Ltd."),
             QStringLiteral("Met at the spring fair, wants the newsletter"),
             (i % 3) ? QStringLiteral("S") : QStringLiteral("F"),
             (i % 3) ? QString() : QStringLiteral("550 5.1.1 <x@example.com>: Recipient address rejected")});
    }
    t.commit();
}
}

namespace {
// Works on a second list, copied afresh from the template. It returns false when that list cannot
// be made or the view counts a different number of rows; a slow figure is printed but does not
// fail it.
bool keyedView(const QTemporaryDir& dir, const QString& templ)
{
    const int rows = 1000000;
    const QString sqlite3 = QStringLiteral(PP_SQLITE3);
    const QString path = dir.filePath(QStringLiteral("m2.mdb"));
    // QFile::copy carries the template's permissions over, so the copy is made writable before the
    // shell inserts into it.
    if (!QFile::copy(templ, path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)
        || !ViewBench::fillList(sqlite3, path, rows))
        return false;
    // Both references run before the view opens. They also read the file through once, so the view
    // is less likely to be charged for a cold disk.
    const double keysReference = ViewBench::sqliteMs(sqlite3, path, QStringLiteral("select mid from email;"));
    const double rowsReference = ViewBench::sqliteMs(
        sqlite3, path, QStringLiteral("select email,fname,lname,title,contact,company,memo,status,remark from email;"));

    // Taken off both peaks below. Without the reset that follows, the peak left by main's snapshot
    // of 100,000 rows would count here too.
    const double idle = ViewBench::memoryMB("VmRSS");
    ViewBench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    Connection c(ConnStr::forFile(path));
    const auto rs = c.selectKeyset(
        QStringLiteral("email"),
        QStringLiteral("select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] ,"
                       "email.title as [Title] ,email.contact as [Contact] , email.company as [Company] ,email.memo "
                       "as [Memo],email.status as [Status],email.remark as [Fail Reason] from email "));
    const double opened = double(timer.nsecsElapsed()) / 1e6;
    qint64 characters = 0;
    for (int r = 0; r < 40; ++r)
        characters += rs->valueAt(r, 0).toString().size();
    // The clock has run on since before the connection was made, so this figure contains the time
    // in opened.
    const double firstRows = double(timer.nsecsElapsed()) / 1e6;
    // Read before the walk, so it covers opening and the first rows. The peak is not reset
    // afterwards, so the figure after the walk covers both stages.
    const double openPeak = ViewBench::memoryMB("VmHWM") - idle;
    timer.restart();
    constexpr int page = 512;
    // A million rows take 1954 calls: the last one starts at row 999,936 and asks for 512 rows
    // although 64 remain.
    for (int first = 0; first < rs->RecordCount(); first += page)
        for (const QVariant& cell : rs->rowsAt(first, page))
            characters += cell.toString().size();
    const double walked = double(timer.nsecsElapsed()) / 1e6;
    const double peak = ViewBench::memoryMB("VmHWM") - idle;
    if (rs->RecordCount() != rows)
        return false;
    std::printf("keyed view: %d rows, %lld characters read\n", rows, static_cast<long long>(characters));
    std::printf("  keys read:          %8.1f ms   sqlite3 select mid %.1f ms\n", opened, keysReference);
    std::printf("  first 40 rows read: %8.1f ms from the start (goal 500 ms: %s)\n", firstRows,
                ViewBench::verdict(firstRows <= 500));
    std::printf("  every row by pages: %8.1f ms   sqlite3 select of the nine columns %.1f ms\n", walked, rowsReference);
    std::printf("  peak memory:        %8.1f MB over the %.1f MB before opening; %.1f MB after the walk\n", openPeak,
                idle, peak);
    return true;
}
}

// Times the snapshot first and the keyed view after it. The exit code is 1 when a copy fails or a
// row count is wrong; a missed target shows only in the printed figures.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString templ = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program/mtemplate.mdb");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m1.mdb"));
    if (!QFile::copy(templ, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return 1;
    }
    const int rows = 100000;
    fill(path, rows);

    // Read after the fill, so it already holds the peak that inserting left behind.
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    qint64 characters = 0;
    // Declared outside the block so that the snapshot outlives its connection: closing the
    // connection falls into the open and walk time, while releasing the snapshot is timed by
    // itself.
    std::shared_ptr<Recordset> rs;
    double loaded = 0;
    {
        Connection c(ConnStr::forFile(path));
        rs = c.select(QStringLiteral("select * from email"));
        loaded = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
            for (int f = 0; f < rs->fieldCount(); ++f)
                characters += rs->value(f).toString().size();
        if (rs->RecordCount() != rows)
            return 1;
    }
    const double ours = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long peak = peakKilobytes();
    timer.restart();
    rs.reset();
    const double released = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    // The reference includes starting the shell's process, as the program's own time includes
    // opening its connection.
    QProcess sqlite;
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("select * from email;")});
    sqlite.waitForFinished(-1);
    const double reference = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("recordset: %d rows, %lld characters walked\n", rows, static_cast<long long>(characters));
    std::printf("recordset open+walk: %.3f s, peak memory %.1f MB (%.1f MB before opening)\n", ours,
                static_cast<double>(peak) / 1024.0, static_cast<double>(before) / 1024.0);
    std::printf("  of which open+select %.3f s; releasing the snapshot afterwards %.3f s\n", loaded, released);
    std::printf("sqlite3 select:      %.3f s\n", reference);
    std::printf("ratio:               %.2f (target at most 3; time at most 0.5 s; memory at most 150 MB)\n",
                ours / reference);
    return keyedView(dir, templ) ? 0 : 1;
}
