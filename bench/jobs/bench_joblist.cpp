// Fills the main window's job list from a sys.mdb of 10,000 jobs and sorts it by
// a number column ("Total") and by a text column ("Job Name"), through the same
// routines the window runs for a search and a header click. Then clicks a job whose
// message is a 3 MB HTML page: the click's time, and the longest the window's event
// loop waited until the page showed, beside the text engine's own time for the page
// on the window's thread. Each figure is the median of a few runs and is set
// against its target.
#include "bench/BenchMain.h"
#include "bench/EventLoopWatch.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "jobs/JobList.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int Jobs = 10000;
constexpr int Runs = 5;

void fill(const QString& sysPath)
{
    Connection c(ConnStr::forFile(sysPath));
    Transaction t(c);
    for (int i = 1; i <= 50; ++i) {
        c.execute(QStringLiteral("insert into mlist (listname, listtype) values (?, 'Client')"),
                  {QStringLiteral("Customers of region %1").arg(i)});
        c.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, format, source) "
                                 "values (?, 'Sales', 'sales@example.com', 'TEXT', 'Dear %%FIRSTNAME%%')"),
                  {QStringLiteral("Offer number %1 for this season").arg(i)});
    }
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 100000u;
    };
    for (int i = 1; i <= Jobs; ++i) {
        const qint64 total = next() % 20000;
        c.execute(QStringLiteral("insert into mjob (jobname, listid, msgid, progress, total, unsent, success, failure, "
                                 "start_time, end_time, last_mid) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("Campaign %1 %2").arg(next()).arg(i), qint64(1 + i % 50), qint64(1 + (i * 7) % 50),
                   i % 3 ? QStringLiteral("Complete") : QString(), total, total / 10, total - total / 10 - total / 50,
                   total / 50, QStringLiteral("2024/05/01 10:00:00"), QStringLiteral("2024/05/01 11:30:00"),
                   qint64(0)});
    }
    t.commit();
}

QString bigPage()
{
    QString html = QStringLiteral("<html><body>\r\n");
    for (int i = 0; html.size() < 3 * 1024 * 1024; ++i)
        html += QStringLiteral("<p>Dear %%FIRSTNAME%%, this is paragraph %1 of our <b>spring news</b>, with "
                               "<a href=\"https://example.com/offer/%1\">an offer</a> and "
                               "<span style=\"color:#c00\">a price</span>.</p>\r\n")
                    .arg(i);
    return html + QStringLiteral("</body></html>");
}

// The row of the job that sends message `msgid`, selected.
QTreeWidgetItem* selectJobOf(QTreeWidget* lv, qint64 msgid)
{
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lv->topLevelItem(i);
        if (item->text(JobColumn::EmailId).toLongLong() == msgid) {
            lv->setCurrentItem(item);
            return item;
        }
    }
    return nullptr;
}

struct ClickFigures {
    double clickSeconds = 0;
    double longestGapSeconds = 0;
    bool shown = false;
};

// One click on the job, then the event loop runs until the page is in the pane,
// watched from the end of the click on.
ClickFigures clickJob(Main& m, const QString& marker)
{
    ClickFigures figures;
    QElapsedTimer timer;
    timer.start();
    m.lvTask_Click();
    figures.clickSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const EventLoopWatch watch;
    while (timer.elapsed() < 20000 && !m.WebBrowser1->document()->toPlainText().contains(marker))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.shown = m.WebBrowser1->document()->toPlainText().contains(marker);
    // The pane paints the page and lays out the rest of it meanwhile.
    m.WebBrowser1->repaint();
    const qint64 settle = timer.elapsed() + 1500;
    while (timer.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.longestGapSeconds = watch.longestMs() / 1e3;
    return figures;
}

double medianSeconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < Runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool ascendingNumbers(const QTreeWidget* lv, int column)
{
    for (int i = 1; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i - 1)->text(column).toLongLong() > lv->topLevelItem(i)->text(column).toLongLong())
            return false;
    return true;
}

void report(const char* what, double seconds, double target)
{
    std::printf("%-34s %8.3f s   target %.1f s   ratio to target %.2f\n", what, seconds, target, seconds / target);
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program/sys.mdb");
    QTemporaryDir dir;
    if (!QFile::copy(installed, dir.filePath(QStringLiteral("sys.mdb")))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(installed));
        return 1;
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("sys.mdb")), QFile::ReadOwner | QFile::WriteOwner);
    ProgramFolder::setPath(dir.path());
    fill(dir.filePath(QStringLiteral("sys.mdb")));

    qint64 pageMsg = 0;
    {
        Connection c(ConnStr::forFile(dir.filePath(QStringLiteral("sys.mdb"))));
        c.execute(QStringLiteral("insert into mmsg (subject, sendername, senderemail, format, source) "
                                 "values ('Spring news', 'Sales', 'sales@example.com', 'HTML', ?)"),
                  {bigPage()});
        pageMsg = c.scalar(QStringLiteral("select max(msgid) from mmsg")).toLongLong();
        c.execute(QStringLiteral("insert into mjob (jobname, listid, msgid, total) values ('Spring page', 1, ?, 0)"),
                  {pageMsg});
    }
    // Start the window as the program does, without waiting for the splash.
    Main& m = showMainWindow();
    if (m.lvTask->topLevelItemCount() != Jobs + 1) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", m.lvTask->topLevelItemCount(), Jobs + 1);
        return 1;
    }

    const double fillTime = medianSeconds([&m] { m.list_refresh(); });
    // A header click alternates the direction; each click is one sort of all rows.
    const auto clickHeader = [&m](int column) { emit m.lvTask->header()->sectionClicked(column); };
    const double numberSort = medianSeconds([&] { clickHeader(JobColumn::Total); });
    m.SortFlags[JobColumn::Total] = false;
    clickHeader(JobColumn::Total);
    const bool numbersInOrder = ascendingNumbers(m.lvTask, JobColumn::Total);
    const double textSort = medianSeconds([&] { clickHeader(JobColumn::JobName); });

    // A click on the page's job, then on another job and back, so each round shows the page anew.
    const QString page = bigPage();
    std::vector<double> clicks, gaps;
    bool shown = true;
    for (int r = 0; r < Runs; ++r) {
        if (QTreeWidgetItem* other = selectJobOf(m.lvTask, 1)) {
            (void)other;
            m.lvTask_Click();
        }
        if (!selectJobOf(m.lvTask, pageMsg)) {
            std::fprintf(stderr, "the page's job is not in the list\n");
            return 1;
        }
        const ClickFigures f = clickJob(m, QStringLiteral("paragraph 100 of our"));
        clicks.push_back(f.clickSeconds);
        gaps.push_back(f.longestGapSeconds);
        shown = shown && f.shown;
    }
    std::sort(clicks.begin(), clicks.end());
    std::sort(gaps.begin(), gaps.end());
    // The reference: the text engine building and showing the same page on the window's thread.
    const double engine = medianSeconds([&page] {
        QTextBrowser browser;
        browser.resize(800, 400);
        browser.show();
        browser.setHtml(page);
        browser.repaint();
    });

    std::printf("job list: %d jobs, %d columns, median of %d runs\n", m.lvTask->topLevelItemCount(),
                m.lvTask->columnCount(), Runs);
    report("fill (list_refresh)", fillTime, 0.5);
    report("sort by a number column (Total)", numberSort, 0.1);
    report("sort by a text column (Job Name)", textSort, 0.1);
    std::printf("job click, %.1f MB HTML message:\n", static_cast<double>(page.toUtf8().size()) / (1024 * 1024));
    report("  click (lvTask_Click)", clicks[clicks.size() / 2], 0.1);
    report("  longest event-loop wait", gaps[gaps.size() / 2], 0.1);
    std::printf("  %-32s %8.3f s   (reference: the page on the window's thread)\n", "text engine, setHtml + paint",
                engine);
    if (!shown)
        std::fprintf(stderr, "the page never showed\n");
    Windows::destroyAll();
    return numbersInOrder && shown ? 0 : 1;
}
