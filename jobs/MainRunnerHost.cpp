/*
 * Turns the job runner's signals into updates of the main window and holds back the frequent ones.
 * A progress report overwrites its slot in m_pending; schedule() then paints at once or arms a
 * single-shot timer for the rest of the interval, so a burst of reports costs one repaint with the
 * latest values. State changes, the end of a pass and a cleared status flush the slots
 * immediately, which keeps an older value from being drawn over what follows.
 */
#include "jobs/MainRunnerHost.h"

#include "jobs/JobListView.h"
#include "jobs/Main.h"

#include <QLabel>
#include <QProgressBar>

MainRunnerHost::MainRunnerHost(Main& main, JobRunner& runner)
    : m_main(main)
{
    m_paintTimer.setSingleShot(true);
    m_paintTimer.callOnTimeout([this] { paint(); });

    connect(&runner, &JobRunner::runningStateChanged, this, &MainRunnerHost::runningStateChanged);
    connect(&runner, &JobRunner::runStarting, this,
            [this](qint64 jobid, qint64 msgid) { m_main.showRunJob(jobid, msgid); });
    connect(&runner, &JobRunner::jobRowChanged, this, [this](const JobRow& row) { keep(m_pending.row, row); });
    // What is still waiting goes out first: the window then marks the row and shows the selected
    // job again, and a late timed paint would put the older row over that.
    connect(&runner, &JobRunner::passEnded, this, [this](qint64 jobid) {
        paint();
        m_main.passEnded(jobid);
    });
    connect(&runner, &JobRunner::optionsWanted, this, [this] { m_main.ShowOptions(); });
    connect(&runner, &JobRunner::connecting, this, [this](const QString& server, bool resend) {
        keep(m_pending.recipient, RunStatusText::connecting(server, resend));
    });
    connect(&runner, &JobRunner::recipientStarted, this, [this](const QString& address, bool resend) {
        keep(m_pending.recipient, RunStatusText::recipient(address, resend));
    });
    connect(&runner, &JobRunner::lastStatusChanged, this,
            [this](bool success) { keep(m_pending.lastStatus, RunStatusText::lastStatus(success)); });
    connect(&runner, &JobRunner::countsChanged, this,
            [this](const RunCounts& counts) { keep(m_pending.counts, counts); });
    connect(&runner, &JobRunner::progressChanged, this, [this](int percent) { keep(m_pending.progress, percent); });
    connect(&runner, &JobRunner::mailStatus, this, [this](const QString& text) { keep(m_pending.mailStatus, text); });
    // The slots get 0 and empty texts instead of being emptied, because paint() skips an empty
    // slot and would leave the old text standing.
    connect(&runner, &JobRunner::runStatusCleared, this, [this] {
        m_pending.progress = 0;
        m_pending.recipient = QString();
        m_pending.lastStatus = QString();
        paint();
    });
}

void MainRunnerHost::runningStateChanged(bool running)
{
    // The run's row is on the screen before the window changes its state.
    paint();
    if (running)
        m_main.SetRunningState();
    else
        m_main.SetIdleState();
}

void MainRunnerHost::schedule()
{
    // The first report finds no earlier paint and is painted at once. With the last paint 20 ms
    // ago the timer gets 30 ms, and a report after 35 ms finds it running and only replaces its
    // value.
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintEveryMs)
        paint();
    else if (!m_paintTimer.isActive())
        m_paintTimer.start(static_cast<int>(kPaintEveryMs - m_sincePaint.elapsed()));
}

void MainRunnerHost::paint()
{
    m_paintTimer.stop();
    m_sincePaint.start();
    Pending pending;
    // The values are moved out before the window is touched, so a report that arrives during the
    // updates lands in fresh slots and is not lost.
    std::swap(pending, m_pending);
    if (pending.row)
        m_main.lvTask->showJob(*pending.row);
    if (pending.recipient)
        m_main.StatusPanel(3)->setText(*pending.recipient);
    if (pending.mailStatus)
        m_main.poSendMail_Status(*pending.mailStatus);
    if (pending.lastStatus)
        m_main.StatusPanel(4)->setText(*pending.lastStatus);
    if (pending.counts) {
        m_main.StatusPanel(5)->setText(RunStatusText::sent(*pending.counts));
        m_main.StatusPanel(6)->setText(RunStatusText::success(*pending.counts));
        m_main.StatusPanel(7)->setText(RunStatusText::failed(*pending.counts));
    }
    if (pending.progress)
        m_main.ProgressBar1->setValue(*pending.progress);
}
