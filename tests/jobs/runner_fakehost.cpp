#include "runner_fakehost.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "sendmail/SendMail.h"

FakeRunnerHost::FakeRunnerHost() : mail(std::make_unique<SendMail>()) {}

FakeRunnerHost::~FakeRunnerHost() = default;

JobRow FakeRunnerHost::rowFromDatabase(qint64 jobid)
{
    Connection c(ConnStr::sysFile());
    auto rs = c.select(QStringLiteral("select mjob.jobid, mjob.jobname, mjob.listid, mjob.msgid, mjob.progress, "
                                      "mjob.success, mjob.failure, mjob.total, mjob.unsent, mjob.start_time, "
                                      "mjob.end_time, mjob.last_mid, mlist.listname, mmsg.subject "
                                      "from mjob join mlist on mlist.listid = mjob.listid "
                                      "join mmsg on mmsg.msgid = mjob.msgid where mjob.jobid = ?"),
                       {jobid});
    if (rs->eof())
        throw AppError(1, QStringLiteral("FakeRunnerHost"), QStringLiteral("no job %1").arg(jobid));
    const auto stamp = [](const QVariant& v) {
        const QString text = NullToStr(v).trimmed();
        return text.isEmpty() ? QStringLiteral("0000/00/00 00:00:00") : NullToStr(v);
    };
    JobRow row;
    row.text = NullToStr(rs->value(QStringLiteral("jobname")));
    row.sub(JobRow::JobId) = NullToStr(rs->value(QStringLiteral("jobid")));
    row.sub(JobRow::Progress) = NullToStr(rs->value(QStringLiteral("progress")));
    row.sub(JobRow::Total) = NullToStr(rs->value(QStringLiteral("total")));
    row.sub(JobRow::Unsent) = NullToStr(rs->value(QStringLiteral("unsent")));
    row.sub(JobRow::Success) = NullToStr(rs->value(QStringLiteral("success")));
    row.sub(JobRow::Failed) = NullToStr(rs->value(QStringLiteral("failure")));
    row.sub(JobRow::Start) = stamp(rs->value(QStringLiteral("start_time")));
    row.sub(JobRow::End) = stamp(rs->value(QStringLiteral("end_time")));
    row.sub(JobRow::MaillistName) = NullToStr(rs->value(QStringLiteral("listname")));
    row.sub(JobRow::MaillistId) = NullToStr(rs->value(QStringLiteral("listid")));
    row.sub(JobRow::Subject) = NullToStr(rs->value(QStringLiteral("subject")));
    row.sub(JobRow::EmailId) = NullToStr(rs->value(QStringLiteral("msgid")));
    row.sub(JobRow::LastSentId) = NullToStr(rs->value(QStringLiteral("last_mid")));
    return row;
}

void FakeRunnerHost::selectJob(qint64 jobid)
{
    listRow = rowFromDatabase(jobid);
    selected = true;
    Show_Msg(listRow->sub(JobRow::EmailId).toLongLong());
    shownMessages.clear();
}

std::optional<JobRow> FakeRunnerHost::selectedJobRow() const
{
    if (!listRow || !selected)
        return std::nullopt;
    return listRow;
}

void FakeRunnerHost::showJobRow(const JobRow& row)
{
    shownRows.append(row);
    if (listRow && listRow->jobid() == row.jobid())
        listRow = row;
}

void FakeRunnerHost::markJobRow(qint64 jobid)
{
    markedJobs.append(jobid);
}

void FakeRunnerHost::SetRunningState()
{
    ++runningStates;
    running = true;
}

void FakeRunnerHost::SetIdleState()
{
    ++idleStates;
    running = false;
}

bool FakeRunnerHost::UpdateJobRow(const JobRow& row)
{
    writtenRows.append(row);
    try {
        if (failWrite)
            throw AppError(5, QStringLiteral("FakeRunnerHost"), QStringLiteral("the job row cannot be written"));
        Connection c(ConnStr::sysFile());
        c.execute(QStringLiteral("update mjob set last_mid = ?, start_time = ?, end_time = ?, progress = ?, "
                                 "total = ?, success = ?, failure = ?, unsent = ? where jobid = ?"),
                  {row.sub(JobRow::LastSentId), row.sub(JobRow::Start), row.sub(JobRow::End),
                   row.sub(JobRow::Progress), row.sub(JobRow::Total), row.sub(JobRow::Success),
                   row.sub(JobRow::Failed), row.sub(JobRow::Unsent), row.sub(JobRow::JobId)});
    } catch (const AppError& e) {
        ui().msgBox(e.description());
        return false;
    }
    SetIdleState();
    return true;
}

void FakeRunnerHost::Show_Msg(qint64 msgid)
{
    shownMessages.append(msgid);
    Connection c(ConnStr::sysFile());
    auto rs = c.select(QStringLiteral("select * from mmsg where msgid=?"), {msgid});
    if (rs->eof())
        throw AppError(3021, QStringLiteral("FakeRunnerHost"), QStringLiteral("no message %1").arg(msgid));
    pane.msgid = msgid;
    pane.txtmmSubject = NullToStr(rs->value(QStringLiteral("subject")));
    pane.txtmSenderName = NullToStr(rs->value(QStringLiteral("sendername")));
    pane.txtmSendermail = NullToStr(rs->value(QStringLiteral("senderemail")));
    pane.txtmFormat = NullToStr(rs->value(QStringLiteral("format")));
    pane.txtmAtt01 = NullToStr(rs->value(QStringLiteral("attach01")));
    pane.txtmAtt02 = NullToStr(rs->value(QStringLiteral("attach02")));
    pane.txtmAtt03 = NullToStr(rs->value(QStringLiteral("attach03")));
    source = NullToStr(rs->value(QStringLiteral("source")));
}

void FakeRunnerHost::setPanelText(int panel, const QString& text)
{
    panels[panel].append(text);
    if (onPanel)
        onPanel(panel, text);
}

void FakeRunnerHost::showConnecting(const QString& server, bool resend)
{
    setPanelText(3, RunStatusText::connecting(server, resend));
}

void FakeRunnerHost::showRecipient(const QString& address, bool resend)
{
    setPanelText(3, RunStatusText::recipient(address, resend));
}

void FakeRunnerHost::showLastStatus(bool success)
{
    setPanelText(4, RunStatusText::lastStatus(success));
}

void FakeRunnerHost::showCounts(const RunCounts& shown)
{
    counts.append(shown);
    setPanelText(5, RunStatusText::sent(shown));
    setPanelText(6, RunStatusText::success(shown));
    setPanelText(7, RunStatusText::failed(shown));
}

void FakeRunnerHost::clearRunStatus()
{
    progressValues.append(0);
    setPanelText(3, QString());
    setPanelText(4, QString());
}

void FakeRunnerHost::showMailStatus(const QString& text)
{
    mailStatuses.append(text);
    if (onMailStatus)
        onMailStatus(text);
}
