// The maillist manager through its real window: the list of 1,000 maillists filled
// on opening and sorted by Count; then a search by contained address over 200 lists
// of 1,000 recipients each, beside the sqlite3 shell running the same LIKE on each
// file in one process. Prints the times and the ratio.
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "BenchProgram.h"
#include "maillists/frmMgrList.h"
#include "widgets/ReportList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {
// Two timed phases work on one system database. makeLists empties and refills its mlist table
// before each phase, so the second call discards the 1,000 lists of the first. Each round gets the
// window through window(), times one action, checks how many rows the list shows and closes the
// window again. sqliteSearch turns the same mlist rows into a shell script, which gives the search
// phase its reference time. A wrong row count or a failed shell run ends the program with 1, while
// a missed target shows only in the printed figures.
double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// `lists` maillists; the first `withRecipients` get a database of `recipients` rows.
void makeLists(int lists, int withRecipients, int recipients)
{
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("delete from mlist"));
    Transaction t(sys);
    // The factor 7919 gives the lists distinct counts that are out of order, so sorting by Count
    // has work to do: list 12 gets 95028, list 13 gets 102947 % 100000 = 2947.
    for (int i = 1; i <= lists; ++i)
        sys.execute(QStringLiteral("insert into mlist (listname, listtype, rec_count) values (?, ?, ?)"),
                    {QStringLiteral("Customers of region %1").arg(i),
                     i % 2 ? QStringLiteral("Client") : QStringLiteral("Partner"), (i * 7919) % 100000});
    t.commit();
    // The ids are read back instead of being taken as 1 to `lists`, since the table has held other
    // rows before.
    const QList<qint64> ids = [&] {
        QList<qint64> out;
        const auto rs = sys.select(QStringLiteral("select listid from mlist order by listid"));
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
            out << rs->value(0).toLongLong();
        return out;
    }();
    sys.close();
    for (int i = 0; i < withRecipients; ++i) {
        // withRecipients must not exceed lists, or this index runs past the ids read above.
        const qint64 id = ids.at(i);
        copyPrivate(ConnStr::templatePath(), ConnStr::listDatabasePath(id));
        Connection list(ConnStr::listFile(id));
        // One transaction per list file keeps SQLite from committing each of the recipients on its
        // own.
        Transaction lt(list);
        for (int r = 1; r <= recipients; ++r)
            list.execute(QStringLiteral("insert into email (email, fname, lname) values (?, 'First', 'Last')"),
                         {QStringLiteral("person%1.list%2@example-company.com").arg(r).arg(id)});
        lt.commit();
    }
}

// The sqlite3 shell opening each list file in turn and counting with the same pattern.
double sqliteSearch(const QString& text)
{
    QString script;
    Connection sys(ConnStr::sysFile());
    const auto rs = sys.select(QStringLiteral("select listid from mlist order by listid"));
    // In '%%2%' the outer percent signs stay as LIKE wildcards and %2 becomes the text, so
    // "person77.list200@" is searched as '%person77.list200@%'. Both arguments go into one arg()
    // call, so a percent sign in the path is not taken for a placeholder.
    for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
        script += QStringLiteral(".open '%1'\nselect count(*) from email where upper(email) like upper('%%2%');\n")
                      .arg(ConnStr::listDatabasePath(rs->value(0).toLongLong()), text);
    return runSqlite({QStringLiteral("-bail")}, script);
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
    // Text that is no number gives 0 from atoi and so one round; with at least one round, median
    // always gets a value.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // 1,000 maillists: the opening fills and sorts the list; then a click on "Count".
    makeLists(1000, 0, 0);
    QList<double> opening, sortCount;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        frmMgrList& w = window<frmMgrList>();
        w.show();
        // One pass of the event loop is part of the opening time, so that work posted by show() is
        // counted too.
        QCoreApplication::processEvents();
        opening << msSince(timer);
        if (w.ListView1->topLevelItemCount() != 1000) {
            std::fprintf(stderr, "the manager shows %d lists\n", w.ListView1->topLevelItemCount());
            return 1;
        }
        timer.restart();
        emit w.ListView1->header()->sectionClicked(4);
        QCoreApplication::processEvents();
        sortCount << msSince(timer);
        w.close();
        // processEvents does not deliver deferred deletes, so they are sent here; a window that
        // deletes itself on closing is then gone before the next round asks for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("maillist manager, 1,000 maillists (median of %d runs)\n", rounds);
    std::printf("  opening, list filled and sorted: %8.1f ms (target at most 300)\n", median(opening));
    std::printf("  sort by Count                  : %8.1f ms (target at most 100)\n", median(sortCount));

    // 200 lists of 1,000 recipients; the address is in the last list only.
    makeLists(200, 200, 1000);
    const qint64 lastList =
        Connection(ConnStr::sysFile()).scalar(QStringLiteral("select max(listid) from mlist")).toLongLong();
    // Addresses look like person77.list200@example-company.com, so person number and list id
    // together match a single recipient. The highest id is also the last in listid order.
    const QString wanted = QStringLiteral("person77.list%1@").arg(lastList);
    QList<double> ours, reference;
    for (int round = 0; round < rounds; ++round) {
        frmMgrList& w = window<frmMgrList>();
        w.show();
        w.combType->setCurrentIndex(2);
        w.txtSearch->setText(wanted);
        // The timer starts only now, which leaves opening the window and filling in the fields out
        // of the search time.
        QElapsedTimer timer;
        timer.start();
        w.cmdSearch->click();
        ours << msSince(timer);
        // The result is read with no event loop pass in between, so the search has to be finished
        // when click() returns. A message box also fails the run.
        if (w.ListView1->topLevelItemCount() != 1 || !silent.texts.isEmpty()) {
            std::fprintf(stderr, "the search shows %d lists, %d boxes\n", w.ListView1->topLevelItemCount(),
                         int(silent.texts.size()));
            return 1;
        }
        w.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double b = sqliteSearch(wanted);
        if (b < 0)
            return 1;
        reference << b;
    }
    const double a = median(ours);
    const double b = median(reference);
    std::printf("search by contained address, 200 lists of 1,000 recipients (median of %d runs)\n", rounds);
    std::printf("  manager search : %8.1f ms (target at most 1000)\n", a);
    std::printf("  sqlite3 shell  : %8.1f ms\n", b);
    std::printf("  ratio          : %8.2f (target at most 3.00)\n", a / b);
    return 0;
}
