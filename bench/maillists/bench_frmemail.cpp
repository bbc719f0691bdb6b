// The recipient browser over lists of 10,000, 100,000 and 1,000,000 recipients, each
// size in a process of its own: opened (Load_db, shown and painted), sorted by Lastname,
// searched by Lastname, shown whole again and moved to its last record ("Last"), each
// timed until the result is painted, with the longest wait of the event loop meanwhile,
// and the peak memory over the idle program; then Update of one edited row. The sqlite3
// shell reads the same keys in the same run.
#include "../ViewBench.h"
#include "BenchProgram.h"
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/frmemail.h"
#include "widgets/RecordsetGrid.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cstdio>

namespace {
// Closes the browser if there is one, without creating it just for that. Deletions put off with
// deleteLater wait for an event loop, so they are sent by hand here and are done before the next
// window<frmemail>() call.
void closeBrowser()
{
    if (windowExists<frmemail>())
        window<frmemail>().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The -1 in update marks a round whose edit did not reach the database; measure tests that field
// and not edit.
struct UpdateTimes {
    double edit = -1;  // the first typed cell
    double update = -1;  // Update
};

// Edit, one cell of a middle row typed over, Update: milliseconds of the typing and of Update.
UpdateTimes updateOnce(qint32 listid, int rows, int round)
{
    frmemail& w = window<frmemail>();
    w.Load_db(ConnStr::listFile(listid), QStringLiteral("Bench"), listid);
    w.show();
    // Lets the pending events of loading and showing run first, so they are not counted in the
    // typing time.
    QCoreApplication::processEvents();
    w.cmdEdit_Click();
    QAbstractItemModel* model = w.grdDataGrid->model();
    // The name differs by round because each round edits the same cell. A value left by the round
    // before therefore cannot pass the check below.
    const QString name = QStringLiteral("Edited %1").arg(round);
    UpdateTimes t;
    QElapsedTimer timer;
    timer.start();
    // Model rows count from 0 and mid from 1, so row rows / 2 is the recipient with mid rows / 2 +
    // 1: with 10,000 rows, row 5000 and mid 5001. Column 1 is fname, the field read back below.
    model->setData(model->index(rows / 2, 1), name);
    t.edit = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    w.cmdUpdate_Click();
    t.update = double(timer.nsecsElapsed()) / 1e6;
    // Reads the name back through a separate connection once both times are taken, so the check
    // sees what was stored and costs the figures nothing.
    Connection check(ConnStr::listFile(listid));
    if (check.scalar(QStringLiteral("select fname from email where mid=?"), {rows / 2 + 1}).toString() != name)
        t.update = -1;
    closeBrowser();
    return t;
}

// Runs the whole benchmark for one list size and returns the process's exit status. The steps
// build on each other: each one starts from the sort, search and position that the step before
// left in the browser.
int measure(int rows)
{
    setApplicationIdentity();
    BenchProgram program;
    if (!program.ok())
        return 1;
    SilentUi silent;
    const QString sqlite3 = QStringLiteral(PP_SQLITE3);
    const qint32 listid = 1;
    if (!copyPrivate(ConnStr::templatePath(), ConnStr::listDatabasePath(listid))
        || !ViewBench::fillList(sqlite3, ConnStr::listDatabasePath(listid), rows))
        return 1;
    {
        // The mlist row gets the same fixed id that named the database file above, so the two
        // belong together.
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listid, listname, listtype) values (?, 'Bench', 'Client')"),
                    {listid});
    }
    const QString path = ConnStr::listDatabasePath(listid);
    // These three queries are the shell's counterparts to opening, sorting and searching. They run
    // before the idle memory is read.
    const double keysMs = ViewBench::sqliteMs(sqlite3, path, QStringLiteral("select mid from email;"));
    const double sortedKeysMs = ViewBench::sqliteMs(sqlite3, path,
                                                    QStringLiteral("select mid from email order by lname;"));
    const double foundKeysMs = ViewBench::sqliteMs(
        sqlite3, path, QStringLiteral("select mid from email where upper(lname) like upper('%name777%');"));

    // The window exists, as after the program's first use of it; the list is not read yet.
    frmemail& w = window<frmemail>();
    QCoreApplication::processEvents();
    const double idle = ViewBench::memoryMB("VmRSS");
    // The peak is reset only this once. The figure after opening covers the opening alone, while
    // the later one covers every step up to that point.
    ViewBench::resetPeak();
    const QString first = QStringLiteral("Record: 1/%1").arg(rows);
    // Tells whether a step's result has arrived: the grid must have the expected number of rows
    // and the status panel the expected position.
    const auto shows = [&](int count, const QString& position) {
        return w.grdDataGrid->model()->rowCount() == count && w.StatusPanel(1)->text() == position;
    };
    QWidget* grid = w.grdDataGrid->viewport();
    const ViewBench::Timing open = ViewBench::timeAction(
        [&] {
            w.Load_db(ConnStr::listFile(listid), QStringLiteral("Bench"), listid);
            w.show();
        },
        [&] { return w.isVisible() && shows(rows, first); }, grid);
    const double openPeak = ViewBench::memoryMB("VmHWM") - idle;
    // The sort order is chosen outside the timed action, so only the click and what follows from
    // it are measured.
    w.combSort->setCurrentIndex(3);
    const ViewBench::Timing sort = ViewBench::timeAction(
        [&] { w.cmdSearch->click(); },
        [&] {
            // Sorting changes neither the row count nor the status text, so the first row's
            // Lastname is tested as well. Lastname1 comes before Lastname10 and the like because
            // it is their prefix.
            return shows(rows, first)
                && w.grdDataGrid->model()->index(0, 2).data().toString() == QLatin1String("Lastname1");
        },
        grid);
    // Takes the sort off again, so that the search is timed without it, as in the shell's query.
    w.combSort->setCurrentIndex(0);
    w.combSearch->setCurrentIndex(3);
    w.txtSearch->setText(QStringLiteral("name777"));
    const int found = ViewBench::lastnamesWith777(rows);
    const ViewBench::Timing search = ViewBench::timeAction(
        [&] { w.cmdSearch->click(); }, [&] { return shows(found, QStringLiteral("Record: 1/%1").arg(found)); }, grid);
    // With the search field and text cleared, the same button brings back the full list.
    w.combSearch->setCurrentIndex(0);
    w.txtSearch->clear();
    const ViewBench::Timing whole = ViewBench::timeAction([&] { w.cmdSearch->click(); },
                                                          [&] { return shows(rows, first); }, grid);
    // Both places of %1 are filled with the same number, so for 10,000 rows the step is done at
    // "Record: 10000/10000".
    const ViewBench::Timing last = ViewBench::timeAction(
        [&] { w.ToolbarButton(QStringLiteral("Last"))->trigger(); },
        [&] { return shows(rows, QStringLiteral("Record: %1/%1").arg(rows)); }, grid);
    const double peak = ViewBench::memoryMB("VmHWM") - idle;
    // The texts have been collected since the start, so one test here covers all the steps: any
    // message box, even one that did not stop a step, fails the run.
    if (!silent.texts.isEmpty()) {
        std::fprintf(stderr, "the browser said: %s\n", qPrintable(silent.texts.join(QStringLiteral(" | "))));
        return 1;
    }
    // The browser is closed so that the first update round begins with a fresh load, like the ones
    // after it.
    closeBrowser();

    QList<double> edits, updates;
    for (int round = 0; round < 3; ++round) {
        const UpdateTimes t = updateOnce(listid, rows, round);
        if (t.update < 0 || !silent.texts.isEmpty()) {
            std::fprintf(stderr, "update failed: %s\n", qPrintable(silent.texts.join(QStringLiteral(" | "))));
            return 1;
        }
        edits << t.edit;
        updates << t.update;
    }

    std::printf("%d recipients (%d found by the search)\n", rows, found);
    ViewBench::printTiming("browser: open", open, ViewBench::openReference(keysMs, open, rows));
    ViewBench::printTiming("browser: sort by Lastname", sort,
                           QStringLiteral("   sqlite3 ... order by lname %1 ms").arg(sortedKeysMs, 0, 'f', 1));
    ViewBench::printTiming("browser: search Lastname", search,
                           QStringLiteral("   sqlite3 ... where upper(lname) like %1 ms").arg(foundKeysMs, 0, 'f', 1));
    ViewBench::printTiming("browser: whole list again", whole);
    ViewBench::printTiming("browser: Last", last);
    std::printf("  %-34s %8.1f MB over the idle program's %.1f MB after opening, %.1f MB after every step\n",
                "browser: peak memory", openPeak, idle, peak);
    std::printf("  %-34s %8.1f ms (target at most 50; median of 3); first typed cell %.1f ms\n",
                "browser: Update of one row", median(updates), median(edits));
    // Puts the figures out before the windows are torn down, since output to a pipe would
    // otherwise stay in the buffer.
    std::fflush(stdout);
    // The windows go while the silent seam and the temporary folder still exist; both are
    // destroyed when this function returns.
    Windows::destroyAll();
    // The figures are printed even when a step has no positive time; only the exit status then
    // tells of it.
    return open.ms > 0 && sort.ms > 0 && search.ms > 0 && whole.ms > 0 && last.ms > 0 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Passes measure as the work for one size. It makes its own program folder and list, so
    // nothing is carried over from one size to the next.
    return ViewBench::runSizes(argc, argv,
                               "the recipient browser over lists of 10,000, 100,000 and 1,000,000 recipients", measure);
}
