/*
 * Turns the runner's signals into lists a test can compare, in the order they arrive. selectJob()
 * has to come before start(), which does nothing without a list row, and attach() before it too,
 * or the pass goes unrecorded. During a pass jobRowChanged keeps the newest row in m_lastRow, and
 * passEnded copies that row to writtenRows. Panel texts go through setPanelText(), which also runs
 * the test's hook. refuseWriteBack() acts on the database instead, by a trigger.
 */
#include "runner_fakehost.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"
#include "sendmail/SendMail.h"

// The transport gets a function and not a pointer: it asks for the component at each call, so
// after mail.reset() it is handed null.
FakeRunnerHost::FakeRunnerHost()
    : mail(std::make_unique<SendMail>())
    , m_transport([this] { return mail.get(); })
{
}

// Defined here because the header just declares SendMail, and destroying the unique_ptr needs the
// full type.
FakeRunnerHost::~FakeRunnerHost() = default;

// The joins are inner ones, so a job whose list or message is gone throws just as an unknown id
// does.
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
    // A stamp that is blank after trimming becomes the zero stamp. Any other is returned as
    // stored, untrimmed.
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

// The pane gets the job's own message, so a run of this job adds nothing to shownMessages unless
// the pane is changed in between.
void FakeRunnerHost::selectJob(qint64 jobid)
{
    listRow = rowFromDatabase(jobid);
    selected = true;
    paneMsgid = listRow->sub(JobRow::EmailId).toLongLong();
}

void FakeRunnerHost::start(JobRunner& runner, bool resend)
{
    if (listRow && selected)
        runner.RunJob(listRow->jobid(), resend, 0);
}

void FakeRunnerHost::Show_Msg(qint64 msgid)
{
    shownMessages.append(msgid);
    paneMsgid = msgid;
}

void FakeRunnerHost::attach(JobRunner& runner)
{
    connect(&runner, &JobRunner::runningStateChanged, this, [this](bool on) {
        running = on;
        ++(on ? runningStates : idleStates);
    });
    connect(&runner, &JobRunner::runStarting, this, [this](qint64, qint64 msgid) {
        if (paneMsgid != msgid)
            Show_Msg(msgid);
    });
    // m_lastRow is kept even when the list shows no row. listRow is replaced just for the same
    // job, so a row hidden by the filter stays hidden.
    connect(&runner, &JobRunner::jobRowChanged, this, [this](const JobRow& row) {
        shownRows.append(row);
        m_lastRow = row;
        if (listRow && listRow->jobid() == row.jobid())
            listRow = row;
    });
    // A pass that ends before any row was told adds nothing to writtenRows, but is still marked
    // and counted.
    connect(&runner, &JobRunner::passEnded, this, [this](qint64 jobid) {
        if (m_lastRow)
            writtenRows.append(*m_lastRow);
        markedJobs.append(jobid);
        ++clicks;
    });
    connect(&runner, &JobRunner::optionsWanted, this, [this] { ++optionsShown; });
    connect(&runner, &JobRunner::connecting, this,
            [this](const QString& server, bool resend) { setPanelText(3, RunStatusText::connecting(server, resend)); });
    connect(&runner, &JobRunner::recipientStarted, this, [this](const QString& address, bool resend) {
        setPanelText(3, RunStatusText::recipient(address, resend));
    });
    connect(&runner, &JobRunner::lastStatusChanged, this,
            [this](bool success) { setPanelText(4, RunStatusText::lastStatus(success)); });
    connect(&runner, &JobRunner::countsChanged, this, [this](const RunCounts& shown) {
        counts.append(shown);
        setPanelText(5, RunStatusText::sent(shown));
        setPanelText(6, RunStatusText::success(shown));
        setPanelText(7, RunStatusText::failed(shown));
    });
    connect(&runner, &JobRunner::progressChanged, this, [this](int percent) { progressValues.append(percent); });
    // A clear is logged as progress 0 and empty texts on panels 3 and 4; the counts on 5 to 7
    // stay.
    connect(&runner, &JobRunner::runStatusCleared, this, [this] {
        progressValues.append(0);
        setPanelText(3, QString());
        setPanelText(4, QString());
    });
    connect(&runner, &JobRunner::mailStatus, this, [this](const QString& text) {
        mailStatuses.append(text);
        if (onMailStatus)
            onMailStatus(text);
    });
}

void FakeRunnerHost::refuseWriteBack(bool refuse)
{
    // Dropping first lets the call be repeated, since creating a trigger that exists is an error.
    Connection c(ConnStr::sysFile());
    c.execute(QStringLiteral("drop trigger if exists refuse_write_back"));
    // Resetting end_time to the zero stamp, writing the same value again and updating other
    // columns all still pass. A new real stamp aborts the statement.
    if (refuse)
        c.execute(QStringLiteral("create trigger refuse_write_back before update of end_time on mjob "
                                 "when new.end_time is not old.end_time and new.end_time <> '0000/00/00 00:00:00' "
                                 "begin select raise(abort, 'the job row cannot be written'); end"));
}

void FakeRunnerHost::setPanelText(int panel, const QString& text)
{
    // Recorded before the hook runs, so a hook that looks at lastPanel() finds this text.
    panels[panel].append(text);
    if (onPanel)
        onPanel(panel, text);
}
