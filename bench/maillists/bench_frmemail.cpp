// Opens a maillist of 100,000 recipients in the recipient browser (Load_db, shown and
// painted) and, in the same run, lets the sqlite3 command-line tool select the same rows.
// Then times Update of one edited row on lists of several sizes. Prints the times, their
// ratio and the peak memory.
#include "BenchProgram.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/frmemail.h"
#include "widgets/RecordsetGrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A list database with `rows` recipients, every column filled; its id.
qint32 makeList(qint32 listid, int rows)
{
    if (!copyPrivate(ConnStr::templatePath(), ConnStr::listDatabasePath(listid)))
        return 0;
    Connection c(ConnStr::listFile(listid));
    Transaction t(c);
    for (int i = 1; i <= rows; ++i) {
        c.execute(QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo, status, remark) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("firstname.lastname%1@example-company.com").arg(i), QStringLiteral("Firstname"),
                   QStringLiteral("Lastname%1").arg(i), QStringLiteral("Mrs."),
                   QStringLiteral("+44 20 7946 %1").arg(i % 10000), QStringLiteral("Example Company Ltd."),
                   QStringLiteral("Met at the spring fair, wants the newsletter"),
                   (i % 3) ? QStringLiteral("S") : QStringLiteral("F"),
                   (i % 3) ? QString() : QStringLiteral("550 5.1.1 <x@example.com>: Recipient address rejected")});
    }
    t.commit();
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("insert into mlist (listid, listname, listtype) values (?, 'Bench', 'Client')"), {listid});
    return listid;
}

// Load_db, then shown and painted: milliseconds.
double openOnce(qint32 listid, int rows)
{
    QElapsedTimer timer;
    timer.start();
    frmemail& w = window<frmemail>();
    w.Load_db(ConnStr::listFile(listid), QStringLiteral("Bench"), listid);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return -1;
    w.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!w.adoPrimaryRS || w.adoPrimaryRS->RecordCount() != rows)
        return -1;
    return ms;
}

// The same rows through sqlite3: milliseconds.
double sqliteOnce(qint32 listid)
{
    return runSqlite({ConnStr::listDatabasePath(listid),
                      QStringLiteral("select email,fname,lname,title,contact,company,memo,status,remark from email order by mid;")});
}

void closeBrowser()
{
    if (windowExists<frmemail>())
        window<frmemail>().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct UpdateTimes {
    double edit = -1;   // the first typed cell
    double update = -1; // Update
};

// Edit, one cell of a middle row typed over, Update: milliseconds of the typing and of Update.
UpdateTimes updateOnce(qint32 listid, int rows, int round)
{
    frmemail& w = window<frmemail>();
    w.Load_db(ConnStr::listFile(listid), QStringLiteral("Bench"), listid);
    w.show();
    QCoreApplication::processEvents();
    w.cmdEdit_Click();
    QAbstractItemModel* model = w.grdDataGrid->model();
    const QString name = QStringLiteral("Edited %1").arg(round);
    UpdateTimes t;
    QElapsedTimer timer;
    timer.start();
    model->setData(model->index(rows / 2, 1), name);
    t.edit = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    w.cmdUpdate_Click();
    t.update = double(timer.nsecsElapsed()) / 1e6;
    Connection check(ConnStr::listFile(listid));
    if (check.scalar(QStringLiteral("select fname from email where mid=?"), {rows / 2 + 1}).toString() != name)
        t.update = -1;
    closeBrowser();
    return t;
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

    const int rows = 100000;
    const qint32 big = makeList(1, rows);
    if (!big)
        return 1;
    const double before = peakMegabytes();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QList<double> ours, reference;
    for (int round = 0; round < rounds; ++round) {
        const double a = openOnce(big, rows);
        closeBrowser();
        const double b = sqliteOnce(big);
        if (a < 0 || b < 0 || !silent.texts.isEmpty()) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(silent.texts.join(QStringLiteral(" | "))));
            return 1;
        }
        ours << a;
        reference << b;
    }
    const double a = median(ours);
    const double b = median(reference);
    std::printf("open of %d recipients in the browser (median of %d runs)\n", rows, rounds);
    std::printf("  browser        : %8.1f ms (target at most 500)\n", a);
    std::printf("  sqlite3 select : %8.1f ms\n", b);
    std::printf("  ratio          : %8.2f (target at most 3)\n", a / b);
    std::printf("  peak memory    : %8.1f MB\n", peakMegabytes());

    std::printf("Update of one edited row (median of %d runs)\n", rounds);
    qint32 next = 2;
    for (int size : {1000, 10000, rows}) {
        const qint32 listid = size == rows ? big : makeList(next++, size);
        QList<double> edits, updates;
        for (int round = 0; round < rounds; ++round) {
            const UpdateTimes t = updateOnce(listid, size, round);
            if (t.update < 0 || !silent.texts.isEmpty()) {
                std::fprintf(stderr, "update failed: %s\n", qPrintable(silent.texts.join(QStringLiteral(" | "))));
                return 1;
            }
            edits << t.edit;
            updates << t.update;
        }
        std::printf("  %6d rows    : Update %6.1f ms (target at most 50); first typed cell %6.1f ms\n", size,
                    median(updates), median(edits));
    }
    std::printf("peak memory      : %8.1f MB (%.1f MB before the first opening; target at most 150)\n", peakMegabytes(),
                before);
    return 0;
}
