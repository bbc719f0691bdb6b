// Opens a snapshot over 100,000 recipients with all ten columns filled and walks it
// once; the same select through the sqlite3 command-line tool is timed beside it.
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
long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void fill(const QString& path, int rows)
{
    Connection c(ConnStr::forFile(path));
    Transaction t(c);
    for (int i = 1; i <= rows; ++i) {
        c.execute(QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo, status, remark) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("firstname.lastname%1@example-company.com").arg(i), QStringLiteral("Firstname"),
                   QStringLiteral("Lastname%1").arg(i), QStringLiteral("Mrs."), QStringLiteral("+44 20 7946 %1").arg(i % 10000),
                   QStringLiteral("Example Company Ltd."), QStringLiteral("Met at the spring fair, wants the newsletter"),
                   (i % 3) ? QStringLiteral("S") : QStringLiteral("F"),
                   (i % 3) ? QString() : QStringLiteral("550 5.1.1 <x@example.com>: Recipient address rejected")});
    }
    t.commit();
}
}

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

    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    qint64 characters = 0;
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
    return 0;
}
