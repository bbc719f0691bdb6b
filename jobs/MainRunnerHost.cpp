#include "jobs/MainRunnerHost.h"

#include "common/DbUtil.h"
#include "jobs/JobList.h"
#include "jobs/Main.h"
#include "settings/frmPinfo.h"
#include "common/Windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

MainRunnerHost::MainRunnerHost(Main& main)
    : m_main(main)
{
    m_paintTimer.setSingleShot(true);
    m_paintTimer.callOnTimeout([this] { paint(); });
}

QTreeWidgetItem* MainRunnerHost::itemOfJob(qint64 jobid)
{
    QTreeWidget* list = m_main.lvTask;
    const auto jobOf = [](const QTreeWidgetItem* item) {
        return item->data(JobColumn::JobName, Qt::UserRole).toLongLong();
    };
    if (m_rowIndex.isValid()) {
        QTreeWidgetItem* item = list->topLevelItem(m_rowIndex.row());
        if (item && jobOf(item) == jobid)
            return item;
    }
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (jobOf(item) == jobid) {
            m_rowIndex = QPersistentModelIndex(list->model()->index(i, 0));
            return item;
        }
    }
    m_rowIndex = QPersistentModelIndex();
    return nullptr;
}

bool MainRunnerHost::hasJobRows() const
{
    return m_main.lvTask->topLevelItemCount() > 0;
}

std::optional<JobRow> MainRunnerHost::selectedJobRow() const
{
    const QTreeWidgetItem* item = m_main.SelectedItem();
    if (!item)
        return std::nullopt;
    JobRow row;
    row.text = item->text(JobColumn::JobName);
    for (int n = 1; n < JobColumn::Count; ++n)
        row.sub(n) = item->text(n);
    return row;
}

void MainRunnerHost::showJobRow(const JobRow& row)
{
    m_pending.row = row;
    schedule();
}

void MainRunnerHost::paintRow(const JobRow& row)
{
    QTreeWidgetItem* item = itemOfJob(row.jobid());
    if (!item)
        return;
    for (int n = 1; n < JobColumn::Count; ++n)
        if (item->text(n) != row.sub(n))
            item->setText(n, row.sub(n));
}

void MainRunnerHost::markJobRow(qint64 jobid)
{
    paint();
    if (QTreeWidgetItem* item = itemOfJob(jobid))
        m_main.SetRowRed(item, true);
}

void MainRunnerHost::lvTask_Click()
{
    m_main.lvTask_Click();
}

void MainRunnerHost::SetRunningState()
{
    m_main.SetRunningState();
}

void MainRunnerHost::SetIdleState()
{
    m_main.SetIdleState();
}

bool MainRunnerHost::UpdateJobRow(const JobRow& row)
{
    // The run's own copy is written, whether or not the search bar still shows the row.
    m_pending.row = row;
    paint();
    return m_main.UpdateJobRow(row.texts());
}

bool MainRunnerHost::StopFlag() const
{
    return m_main.stopFlag();
}

void MainRunnerHost::clearStopFlag()
{
    m_main.setStopFlag(false);
}

RunSettings MainRunnerHost::readSettings()
{
    frmPinfo& options = window<frmPinfo>();
    RunSettings settings;
    settings.txtSMTP = options.smtpServer();
    settings.chkLogin = options.loginRequired();
    settings.txtUsername = options.username();
    if (settings.chkLogin)
        settings.passwordFailure = options.passwordReadFailure();
    settings.txtPassword = options.password();
    settings.chkValidEmail = options.validateEmail();
    settings.chkLog = options.logOutgoing();
    settings.txtUList = options.unsubscribedText();
    return settings;
}

void MainRunnerHost::ShowOptions()
{
    m_main.ShowOptions();
}

MessagePane MainRunnerHost::messagePane() const
{
    MessagePane pane;
    pane.msgid = m_main.shownMsgId();
    pane.txtmmSubject = m_main.txtmmSubject->text();
    pane.txtmSenderName = m_main.txtmSenderName->text();
    pane.txtmSendermail = m_main.txtmSendermail->text();
    pane.txtmAtt01 = m_main.txtmAtt01->text();
    pane.txtmAtt02 = m_main.txtmAtt02->text();
    pane.txtmAtt03 = m_main.txtmAtt03->text();
    pane.txtmFormat = m_main.txtmFormat->text();
    return pane;
}

QString MainRunnerHost::strSource() const
{
    return m_main.strSource;
}

void MainRunnerHost::Show_Msg(qint64 msgid)
{
    // Main shows its own error box; the runner sees the pane still on another message.
    // The run's job is the selected one: shown as a click shows it, the banner and
    // the tabs follow it with its message.
    const QTreeWidgetItem* item = m_main.SelectedItem();
    if (item && StrictInteger(item->text(JobColumn::EmailId)) == msgid)
        m_main.lvTask_Click();
    else
        m_main.Show_Msg(static_cast<qint32>(msgid));
}

void MainRunnerHost::showConnecting(const QString& server, bool resend)
{
    m_pending.recipient = RunStatusText::connecting(server, resend);
    schedule();
}

void MainRunnerHost::showRecipient(const QString& address, bool resend)
{
    m_pending.recipient = RunStatusText::recipient(address, resend);
    schedule();
}

void MainRunnerHost::showLastStatus(bool success)
{
    m_pending.lastStatus = RunStatusText::lastStatus(success);
    schedule();
}

void MainRunnerHost::showCounts(const RunCounts& counts)
{
    m_pending.counts = counts;
    schedule();
}

void MainRunnerHost::showProgress(int percent)
{
    m_pending.progress = percent;
    schedule();
}

void MainRunnerHost::clearRunStatus()
{
    m_pending.progress = 0;
    m_pending.recipient = QString();
    m_pending.lastStatus = QString();
    paint();
}

void MainRunnerHost::showMailStatus(const QString& text)
{
    m_pending.mailStatus = text;
    schedule();
}

void MainRunnerHost::schedule()
{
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
    std::swap(pending, m_pending);
    if (pending.row)
        paintRow(*pending.row);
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

SendMail* MainRunnerHost::poSendMail()
{
    return m_main.poSendMail.get();
}
