#include "jobs/MainRunnerHost.h"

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
}

QStringList MainRunnerHost::rowTexts(const JobRow& row)
{
    QStringList texts {row.text};
    for (int n = 1; n < JobColumn::Count; ++n)
        texts << row.sub(n);
    return texts;
}

QTreeWidgetItem* MainRunnerHost::itemOfJob(qint64 jobid) const
{
    for (int i = 0; i < m_main.lvTask->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_main.lvTask->topLevelItem(i);
        if (item->data(JobColumn::JobName, Qt::UserRole).toLongLong() == jobid)
            return item;
    }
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
    QTreeWidgetItem* item = itemOfJob(row.jobid());
    if (!item)
        return;
    for (int n = 1; n < JobColumn::Count; ++n)
        if (item->text(n) != row.sub(n))
            item->setText(n, row.sub(n));
}

void MainRunnerHost::markJobRow(qint64 jobid)
{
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
    showJobRow(row);
    return m_main.UpdateJobRow(rowTexts(row));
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
    m_main.Show_Msg(static_cast<qint32>(msgid));
}

void MainRunnerHost::setPanelText(int panel, const QString& text)
{
    if (QLabel* label = m_main.StatusPanel(panel))
        label->setText(text);
}

void MainRunnerHost::showMailStatus(const QString& text)
{
    m_main.poSendMail_Status(text);
}

void MainRunnerHost::setProgressValue(int percent)
{
    m_main.ProgressBar1->setValue(percent);
}

SendMail* MainRunnerHost::poSendMail()
{
    return m_main.poSendMail.get();
}
