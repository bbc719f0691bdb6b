// The main window's job tabs over a list of 10,000, 100,000 and 1,000,000 recipients,
// each size in a process of its own: the "Maillist" tab opened by a click on its tab,
// sorted by Lastname, searched by Lastname and moved to its last record (Ctrl+End in
// the grid), each timed until the result is painted, with the longest wait of the
// event loop meanwhile; the recipient browser opened from the tab's "Edit Maillist"
// button on top of it, with the peak memory of the two over the idle program; and
// the preview tab's Next with a 100 kB HTML body. The sqlite3 shell reads the same
// keys in the same run.
#include "../ViewBench.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "jobs/JobMaillistTab.h"
#include "jobs/JobPreviewTab.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "jobs/frmSplash.h"
#include "messages/RecipientPreview.h"
#include "maillists/frmemail.h"
#include "widgets/RecordsetGrid.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

namespace {
// Adds paragraphs until the body has at least 102,400 characters, all of them ASCII and so one
// byte each in UTF-8. One arg() call fills both %1 marks of a paragraph with the same number and
// leaves marks such as %%COMPANY%% as they are.
QString htmlBody()
{
    QString body = QStringLiteral("<html><body><h1>Dear %%FIRSTNAME%% %%LASTNAME%%</h1>");
    int n = 0;
    while (body.size() < 100 * 1024)
        body += QStringLiteral("<p>Paragraph %1 of our spring news for %%COMPANY%%, with <b>offers</b> and "
                               "<a href=\"https://example.com/%1\">a link</a>.</p>\n")
                    .arg(++n);
    return body + QStringLiteral("</body></html>");
}

// Builds a program folder of its own, takes the shell's reference times, then drives the main
// window step by step. The steps depend on their order: each starts from the sort, search and
// position the one before it left.
int measure(int rows)
{
    const QString sqlite3 = QStringLiteral(PP_SQLITE3);
    const QString installed = QStringLiteral(PP_PROGRAM_DIR) + QLatin1Char('/');
    QTemporaryDir dir;
    // QFile::copy makes no folders, so data has to exist before the list is copied into it.
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    if (!QFile::copy(installed + QStringLiteral("sys.mdb"), dir.filePath(QStringLiteral("sys.mdb")))
        || !QFile::copy(installed + QStringLiteral("mtemplate.mdb"), dir.filePath(QStringLiteral("data/m1.mdb")))) {
        std::fprintf(stderr, "cannot copy the databases from %s\n", qPrintable(installed));
        return 1;
    }
    for (const char* f : {"sys.mdb", "data/m1.mdb"})
        QFile::setPermissions(dir.filePath(QLatin1String(f)), QFile::ReadOwner | QFile::WriteOwner);
    // Set before the first use of ConnStr::sysFile() and before the main window is made, so that
    // the run works on the copies.
    ProgramFolder::setPath(dir.path());
    const QString listPath = dir.filePath(QStringLiteral("data/m1.mdb"));
    if (!ViewBench::fillList(sqlite3, listPath, rows))
        return 1;
    {
        // The job names listid 1 and msgid 1, which counts on the list and the message inserted
        // before it getting those keys in the copied sys.mdb. The block closes this connection
        // before the window opens.
        Connection sys(ConnStr::sysFile());
        sys.execute(QStringLiteral("insert into mlist (listname, listtype) values ('Customers', 'Client')"));
        sys.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, format, source) "
                                   "values ('Spring news', 'Sales', 'sales@example.com', 'HTML', ?)"),
                    {htmlBody()});
        sys.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('Spring', 1, 1)"));
    }
    // Warm, as a list the user works with is.
    const double keysMs = ViewBench::sqliteMs(sqlite3, listPath, QStringLiteral("select mid from email;"));
    const double sortedKeysMs = ViewBench::sqliteMs(sqlite3, listPath,
                                                    QStringLiteral("select mid from email order by lname;"));
    const double foundKeysMs = ViewBench::sqliteMs(
        sqlite3, listPath, QStringLiteral("select mid from email where lname like '%name777%';"));

    // Queued before the window is made, so it runs when the event loop first turns and closes the
    // splash if there is one by then.
    QTimer::singleShot(0, [] {
        if (windowExists<frmSplash>())
            window<frmSplash>().close();
    });
    Main& m = window<Main>();
    m.resize(1200, 800);
    m.show();
    // As in showMainWindow, this keeps a job editor from opening by itself in the middle of a
    // timing.
    m.Timer2->stop();
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(0));
    m.lvTask_Click();
    QCoreApplication::processEvents();
    // timeAction waits for a paint event, and Qt paints a window only once it is exposed.
    if (!QTest::qWaitForWindowExposed(&m))
        return 1;
    QCoreApplication::processEvents();

    JobMaillistTab& tab = *m.fmMaillist;
    RecordsetGrid* grid = tab.DataGrid1;
    const QString first = QStringLiteral("Record: 1/%1").arg(rows);
    // The finish test shared by the tab's steps: the grid's row count and the position in the
    // status panel must both match. For 10,000 rows the whole list reads "Record: 1/10000" and the
    // search result "Record: 1/11".
    const auto gridShows = [&](int count, const QString& position) {
        return grid->model()->rowCount() == count && m.StatusPanel(3)->text() == position;
    };
    // Measured with the window up but the tab still unopened, so the differences below are what
    // the tab adds. The peak is reset only here; the later peaks therefore include all steps
    // since.
    const double idle = ViewBench::memoryMB("VmRSS");
    ViewBench::resetPeak();

    const ViewBench::Timing open = ViewBench::timeAction([&] { m.TabStrip1->setCurrentIndex(2); },
                                                         [&] { return gridShows(rows, first); }, grid->viewport());
    const double tabPeak = ViewBench::memoryMB("VmHWM") - idle;
    // Chosen before the clock starts, so the timed part is the click on cmdRefList.
    tab.combSort->setCurrentIndex(3);
    const ViewBench::Timing sort = ViewBench::timeAction(
        [&] { tab.cmdRefList->click(); },
        [&] {
            return gridShows(rows, first) && grid->model()->index(0, 2).data().toString() == QLatin1String("Lastname1");
        },
        grid->viewport());
    // The Lastname order is taken back first, so that the search is not timed together with it.
    tab.combSort->setCurrentIndex(0);
    tab.combSearch->setCurrentIndex(3);
    tab.txtSEmail->setText(QStringLiteral("name777"));
    // The search text must follow "name" directly, so only numbers beginning with 777 count. Up to
    // 10,000 these are 777 and 7770 to 7779, 11 in all; up to 100,000 there are 111.
    const int found = ViewBench::lastnamesWith777(rows);
    const ViewBench::Timing search = ViewBench::timeAction(
        [&] { tab.cmdRefList->click(); }, [&] { return gridShows(found, QStringLiteral("Record: 1/%1").arg(found)); },
        grid->viewport());
    // The whole list has to be back for the next steps, which wait for a count of all rows.
    tab.combSearch->setCurrentIndex(0);
    tab.txtSEmail->clear();
    const ViewBench::Timing reopen = ViewBench::timeAction([&] { tab.cmdRefList->click(); },
                                                           [&] { return gridShows(rows, first); }, grid->viewport());
    grid->setFocus();
    const ViewBench::Timing last = ViewBench::timeAction(
        [&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); },
        [&] { return gridShows(rows, QStringLiteral("Record: %1/%1").arg(rows)); }, grid->viewport());
    const double tabPeakAfterAll = ViewBench::memoryMB("VmHWM") - idle;

    // The recipient browser on top of the tab, from its "Edit Maillist" button.
    double browserMs = -1;
    double browserGap = -1;
    // Set last of the three figures, so once it is no longer negative the wait loop below knows
    // that the other two are there.
    double bothPeak = -1;
    EventLoopWatch browserWatch;
    QElapsedTimer browserClock;
    // Made just before the browser is closed, so its longest wait covers the closing and not the
    // opening.
    std::optional<EventLoopWatch> closing;
    // Looks for the browser from within whatever event loop is running, so it works even if
    // click() returns only after the browser has closed. timeAction could not do that, as it
    // starts looking for a paint after the action has returned.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!windowExists<frmemail>())
            return;
        frmemail& w = window<frmemail>();
        // Opening counts as finished when the browser is visible, its grid has all rows and its
        // own status panel shows the first record; until then the next tick looks again.
        if (!w.isVisible() || w.grdDataGrid->model()->rowCount() != rows || w.StatusPanel(1)->text() != first)
            return;
        poll.stop();
        // repaint() paints at once rather than queuing, so the painting is part of the time read
        // next.
        w.grdDataGrid->viewport()->repaint();
        browserMs = double(browserClock.nsecsElapsed()) / 1e6;
        browserGap = browserWatch.longestMs();
        bothPeak = ViewBench::memoryMB("VmHWM") - idle;
        closing.emplace();
        w.close();
    });
    // The poll and the clock start before the click, because anything after it would wait until
    // click() returns.
    QTimer::singleShot(0, [&] {
        poll.start();
        browserClock.start();
        tab.cmdBrowse->click();
    });
    QElapsedTimer limit;
    limit.start();
    while (bothPeak < 0 && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    const double closingGap = closing ? closing->longestMs() : -1;
    // processEvents() leaves deferred deletions pending, so they are carried out here, before the
    // preview is timed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The preview tab: opened, then Next.
    QAction* next = m.fmPreview->button(QStringLiteral("Next"));
    // This box is the widget whose painting ends the timing of the preview tab.
    QWidget* firstname = m.fmPreview->preview->txtFields.at(RecipientPreview::BoxFirstname);
    const ViewBench::Timing preview = ViewBench::timeAction(
        [&] { m.TabStrip1->setCurrentIndex(3); }, [&] { return m.StatusPanel(3)->text() == first; }, firstname);
    std::vector<double> moves;
    EventLoopWatch movesWatch;
    for (int r = 0; r < 10; ++r) {
        QElapsedTimer t;
        t.start();
        next->trigger();
        QCoreApplication::processEvents();
        moves.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double movesGap = movesWatch.longestMs();
    // Sorted so that the last entry is the largest and entry 5 of the ten, the upper of the two
    // middle ones, is printed as the median.
    std::sort(moves.begin(), moves.end());

    // A step that ran into its time limit keeps the -1 its timing began with. Missing a goal does
    // not change the exit code; it is only printed as MISSED.
    const bool ok = open.ms > 0 && sort.ms > 0 && search.ms > 0 && reopen.ms > 0 && last.ms > 0 && browserMs > 0;
    std::printf("%d recipients (%d found by the search)\n", rows, found);
    ViewBench::printTiming("Maillist tab: open", open, ViewBench::openReference(keysMs, open, rows));
    ViewBench::printTiming("Maillist tab: sort by Lastname", sort,
                           QStringLiteral("   sqlite3 ... order by lname %1 ms").arg(sortedKeysMs, 0, 'f', 1));
    ViewBench::printTiming("Maillist tab: search Lastname", search,
                           QStringLiteral("   sqlite3 ... where lname like %1 ms").arg(foundKeysMs, 0, 'f', 1));
    ViewBench::printTiming("Maillist tab: whole list again", reopen);
    ViewBench::printTiming("Maillist tab: Ctrl+End", last);
    std::printf("  %-34s %8.1f MB over the idle program's %.1f MB (after every step: %.1f MB)\n",
                "Maillist tab: peak memory", tabPeak, idle, tabPeakAfterAll);
    ViewBench::printTiming("browser from Edit Maillist: open", {browserMs, browserGap});
    std::printf("  %-34s largest gap %6.1f ms (it counts the list for rec_count)\n", "browser: closing", closingGap);
    std::printf("  %-34s %8.1f MB over the idle program (goal at most 100: %s)\n", "tab and browser open: peak",
                bothPeak, ViewBench::verdict(bothPeak <= 100));
    ViewBench::printTiming("Preview tab: open", preview);
    std::printf("  %-34s median %.1f ms, largest %.1f ms, largest gap %.1f ms\n", "Preview tab: Next, 100 kB HTML",
                moves[moves.size() / 2], moves.back(), movesGap);
    std::fflush(stdout);
    // The windows go while the temporary folder and the QApplication still exist.
    Windows::destroyAll();
    return ok ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    // Has to come before the QApplication is made, which picks its platform then; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Needs the application object above, as each child process is started from
    // applicationFilePath() and comes back through this main with --rows.
    return ViewBench::runSizes(argc, argv, "job tabs over lists of 10,000, 100,000 and 1,000,000 recipients", measure);
}
