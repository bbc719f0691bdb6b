#include "jobs/JobRunner.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "jobs/JobList.h"
#include "sendmail/SendMail.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {
const QString kSource = QStringLiteral("RunJob");
constexpr int kReconnectEvery = 50;
constexpr int kReconnectWaitMs = 1000;

QString nowStamp()
{
    return StampText(QDateTime::currentDateTime());
}

qint64 wholeNumber(const JobRow& row, int item, const QString& caption)
{
    const std::optional<qint64> value = StrictInteger(row.sub(item));
    if (!value)
        throw AppError(13, kSource, QStringLiteral("The job's %1 \"%2\" is not a whole number.").arg(caption, row.sub(item)));
    return *value;
}

// Waits while the event loop runs, so the window stays live. A steady clock,
// so midnight or a clock change does not matter.
void waitKeepingEventsFlowing(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(milliseconds - clock.elapsed()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
}

JobRunner::JobRunner(JobRunnerHost& host, QObject* parent) : QObject(parent), m_host(host) {}

void JobRunner::requestStopAndClose()
{
    m_closeRequested = true;
}

bool JobRunner::stopRequested() const
{
    return m_host.StopFlag() || m_closeRequested || !m_mail;
}

void JobRunner::poSendMail_SendFailed(const QString& Explanation)
{
    LastError = SendFailedText(Explanation);
    LastStatus = QStringLiteral("F");
}

void JobRunner::poSendMail_Status(const QString& Status)
{
    m_host.showMailStatus(Status);
}

void JobRunner::RunJob(bool bResend, int nPass)
{
    const bool command = nPass == 0;
    if (command) {
        // A run is one at a time; the running state disables the commands anyway.
        if (isRunning())
            return;
        if (!m_host.hasJobRows())
            return;
    }
    ui().setBusy(true);
    if (command) {
        const std::optional<JobRow> selected = m_host.selectedJobRow();
        if (!selected) {
            ui().setBusy(false);
            return;
        }
        m_row = *selected;
        m_closeRequested = false;
    }

    // Reading the settings may wait for the keyring while the window stays
    // live: the run counts as going on, so neither a second Start nor a close
    // meets it half-begun.
    ++m_depth;
    const auto leave = [this] {
        --m_depth;
        ui().setBusy(false);
        if (m_depth == 0)
            emit runEnded();
    };
    const RunSettings settings = m_host.readSettings();
    if (m_closeRequested)
        return leave();
    if (settings.txtSMTP.isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter a SMTP server in the Options Window and send again !"));
        m_host.ShowOptions();
        return leave();
    }
    if (settings.chkLogin && !settings.passwordFailure.isEmpty()) {
        // Never log on with a password that could not be read.
        ui().msgBox(QStringLiteral("The logon password could not be read from the keyring : ") + settings.passwordFailure
                        + QStringLiteral(" !\r\nThe job was not sent."),
                    Ui::Ok, QString(), Ui::Exclamation);
        return leave();
    }
    SmtpHost = settings.txtSMTP;
    UseLogin = settings.chkLogin;

    if (!pairWithOwnMessage() || !CheckAttachments(m_host.messagePane()))
        return leave();

    runPass(bResend, nPass, settings);
    leave();
}

// The pane may show another job's message (the search bar can move the
// selection without loading the pane): a run always sends its own job's message.
bool JobRunner::pairWithOwnMessage()
{
    const std::optional<qint64> msgid = StrictInteger(m_row.sub(JobRow::EmailId));
    if (!msgid)
        return false;
    if (m_host.messagePane().msgid == *msgid)
        return true;
    try {
        m_host.Show_Msg(*msgid);
    } catch (const AppError& e) {
        showErrorBox(e);
        return false;
    }
    return m_host.messagePane().msgid == *msgid;
}

void JobRunner::passError(const AppError& e)
{
    m_passFailed = true;
    if (!m_errorShown) {
        m_errorShown = true;
        showErrorBox(e);
    }
}

void JobRunner::setUpComponent(const RunSettings& settings, const MessagePane& pane)
{
    SendMail& mail = *m_mail;
    m_failedConnection = connect(&mail, &SendMail::SendFailed, this, &JobRunner::poSendMail_SendFailed);
    m_statusConnection = connect(&mail, &SendMail::Status, this, &JobRunner::poSendMail_Status);
    mail.ServerName = SmtpHost;
    mail.FromAddress = MailSenderEmail;
    mail.FromName = MailSenderName;
    mail.HtmlFormat = pane.txtmFormat == QLatin1String("HTML");
    mail.ValidateAddress = settings.chkValidEmail ? 1 : 0;
    mail.AttachList = AttachPaths;
    mail.NeedAuth = UseLogin;
    if (UseLogin) {
        mail.AuthUser = settings.txtUsername;
        mail.AuthPassword = settings.txtPassword;
    }
    mail.OpenSession();
}

void JobRunner::reconnectAfterWait()
{
    if (m_mail)
        m_mail->EndSession();
    QCoreApplication::processEvents();
    waitKeepingEventsFlowing(kReconnectWaitMs);
    // A Pause pressed during the wait is not kept waiting for a new connection.
    if (!stopRequested())
        m_mail->OpenSession();
}

void JobRunner::runPass(bool bResend, int nPass, const RunSettings& settings)
{
    m_host.SetRunningState();
    m_host.clearStopFlag();
    m_passFailed = false;
    m_errorShown = false;
    m_refusal.clear();
    m_logonRefused = false;
    m_mail = m_host.poSendMail();

    qint64 listid = 0;
    qint64 resumePoint = 0;
    try {
        listid = wholeNumber(m_row, JobRow::MaillistId, QStringLiteral("Maillist ID"));
        resumePoint = wholeNumber(m_row, JobRow::LastSentId, QStringLiteral("Last Sent ID"));
    } catch (const AppError& e) {
        passError(e);
    }
    ListConnStr = ConnStr::listFile(listid);

    // What mjob says while the pass runs: a pass that dies reads as not
    // finished, and a dead resend pass keeps the word the job had.
    const QString progressIfKilled = bResend ? m_row.sub(JobRow::Progress) : QStringLiteral("Paused");
    m_savedRow = m_row;
    m_row.sub(JobRow::Progress) = QStringLiteral("Sending");
    m_row.sub(JobRow::Start) = nowStamp();
    showRow();
    RunCounts counts;
    qint64 total = 0;

    scanTokensOf(m_host.strSource());

    const MessagePane pane = m_host.messagePane();
    m_pass.MailSubject = pane.txtmmSubject;
    MailSenderName = pane.txtmSenderName;
    MailSenderEmail = pane.txtmSendermail;
    AttachPaths = AttachPathsOf(pane);

    std::unique_ptr<Connection> connection;
    std::unique_ptr<Connection> jobs;
    std::shared_ptr<Recordset> rs;
    ListCounts list;
    if (!m_passFailed) {
        try {
            connection = std::make_unique<Connection>(ListConnStr);
            total = connection
                        ->scalar(bResend ? QStringLiteral("select count(*) from email where status='F' ")
                                         : QStringLiteral("select count(*) from email "))
                        .toLongLong();
            m_row.sub(JobRow::Total) = QString::number(total);
            showRow();
            // The resume point is a mid, so the rows must come in ascending mid.
            rs = bResend ? connection->select(QStringLiteral("select * from email where status='F' order by mid"))
                         : connection->select(QStringLiteral("select * from email where mid > ? order by mid"),
                                              {resumePoint});
            for (const char* column : {"mid", "email"}) {
                if (rs->fieldIndex(QLatin1String(column)) < 0)
                    throw AppError(ErrorNumber::NoSuchField, kSource,
                                   QStringLiteral("The list database's email table has no %1 column (%2).")
                                       .arg(QLatin1String(column), connection->path()));
            }
            list = countList(*connection);
            jobs = std::make_unique<Connection>(ConnStr::sysFile());
        } catch (const AppError& e) {
            passError(e);
        }
        if (jobs)
            saveProgress(*jobs, progressIfKilled, list);
    }

    bool sessionOpened = false;
    if (!m_passFailed) {
        m_host.showProgress(0);
        m_pass.UnsubList = UnsubscribedList(settings.txtUList);
        m_host.showConnecting(SmtpHost, nPass != 0);
        if (!m_mail) {
            passError(AppError(91, kSource, QStringLiteral("The mail component is not available.")));
        } else {
            setUpComponent(settings, pane);
            sessionOpened = true;
            noteRefusal();
        }
    }

    if (!m_passFailed) {
        if (settings.chkLog) {
            m_log.OpenLog();
            m_log.WriteLog(QString());
            if (bResend)
                m_log.WriteLog(QStringLiteral("Resend Fail Email"));
            m_log.WriteLog(QStringLiteral("Job : ") + m_row.text);
            m_log.WriteLog(QStringLiteral("Email Subject : ") + m_row.sub(JobRow::Subject));
        }

        const int midColumn = rs->fieldIndex(QStringLiteral("mid"));
        const int emailColumn = rs->fieldIndex(QStringLiteral("email"));
        const int statusColumn = rs->fieldIndex(QStringLiteral("status"));
        rs->MoveFirst();
        while (!rs->eof()) {
            // A Pause pressed while a connection was being opened is seen here,
            // before the next recipient is sent.
            if (stopRequested())
                break;
            const qint64 mid = rs->value(midColumn).toLongLong();
            const QString address = NullToStr(rs->value(emailColumn));
            m_host.showRecipient(address, nPass != 0);

            ui().setBusy(true);
            LastError = QStringLiteral("");
            bool ok = false;
            if (m_refusal.isEmpty()) {
                // A message saved during the pass applies to the later recipients, all its tokens replaced.
                const QString body = m_host.strSource();
                if (body != m_scannedBody)
                    scanTokensOf(body);
                ok = SendOne(m_mail, *rs, body, m_pass, LastStatus, LastError);
                noteRefusal();
            } else {
                // The server refused this logon or its certificate once already:
                // no further attempt, the same reason for everyone left.
                LastError = m_pass.UnsubList.contains(address) ? QStringLiteral("Un-subscribed Email")
                                                                : SendFailedText(m_refusal);
                // Nothing waits on the network here: the window must still get its turn.
                QCoreApplication::processEvents();
            }
            const QString status = ok ? QStringLiteral("S") : QStringLiteral("F");
            m_host.showLastStatus(ok);
            if (ok)
                ++counts.success;
            else
                ++counts.failed;
            bool statusWritten = false;
            try {
                SetMailStatus(*connection, mid, status, LastError);
                list.change(statusColumn < 0 ? QVariant() : rs->value(statusColumn), status);
                statusWritten = true;
            } catch (const AppError& e) {
                passError(AppError(e.number(), e.source(),
                                   QStringLiteral("The result for %1 (%2) could not be written: %3")
                                       .arg(address, ok ? QStringLiteral("sent") : QStringLiteral("failed"),
                                            e.description())));
            }
            m_log.WriteLog(address + QLatin1Char('\t') + status + QLatin1Char('\t') + LastError);

            ui().setBusy(false);
            rs->MoveNext();
            counts.sent = counts.success + counts.failed;
            m_host.showProgress(total > 0 ? static_cast<int>(qMin<qint64>(100, counts.sent * 100 / total)) : 100);
            m_host.showCounts(counts);
            // The resume point never passes a recipient whose result is not in the list.
            if (!bResend && statusWritten) {
                m_row.sub(JobRow::LastSentId) = QString::number(mid);
                showRow();
            }
            saveProgress(*jobs, progressIfKilled, list);

            if (m_passFailed || stopRequested())
                break;
            if (counts.sent % kReconnectEvery == 0 && m_refusal.isEmpty()) {
                reconnectAfterWait();
                noteRefusal();
            }
        }
    }

    // Wrap-up.
    if (m_mail) {
        if (sessionOpened)
            m_mail->EndSession();
        disconnect(m_failedConnection);
        disconnect(m_statusConnection);
    }
    m_log.CloseLog();
    rs.reset();
    connection.reset();
    jobs.reset();

    recount();
    m_host.clearRunStatus();
    m_row.sub(JobRow::End) = nowStamp();

    if (!m_passFailed && (!stopRequested() || counts.sent >= total)) {
        if (!bResend)
            m_row.sub(JobRow::LastSentId) = QStringLiteral("0");
        m_row.sub(JobRow::Progress) = QStringLiteral("Complete");
    } else {
        m_row.sub(JobRow::Progress) = QStringLiteral("Paused");
    }
    showRow();

    const bool written = m_host.UpdateJobRow(m_row);
    if (!written) {
        // mjob keeps what the pass saved last; the row must say the same, or
        // the next Start would go by a resume point that mjob never got.
        m_row = m_savedRow;
        showRow();
    }
    // After a database error the window goes back to the idle state whatever happens.
    if (!written && m_passFailed)
        m_host.SetIdleState();
    m_host.markJobRow(m_row.jobid());
    m_host.lvTask_Click();

    if (!m_refusal.isEmpty()) {
        if (!m_closeRequested)
            showRefusal();
        return;
    }
    if (m_passFailed || m_closeRequested || m_row.sub(JobRow::Progress) != QLatin1String("Complete"))
        return;
    if (counts.failed == 0) {
        ui().msgBox(QStringLiteral("Job [") + m_row.text + QStringLiteral("] completed successfully."));
    } else if (nPass == 0) {
        RunJob(true, 1);
    } else if (ui().msgBox(QStringLiteral("There are ") + QString::number(counts.failed) + QStringLiteral(" fail emails.\r\n")
                               + QStringLiteral("Do you want to resend fail emails ?"),
                           Ui::YesNo, QStringLiteral("Resend fail emails "))
               == Ui::AnswerYes) {
        RunJob(true, nPass + 1);
    }
}

void JobRunner::scanTokensOf(const QString& body)
{
    m_scannedBody = body;
    m_pass.TokenFlags = Personalize::ScanTokens(body);
}

// Takes note when the server refused the logon or its certificate, which
// every later attempt would meet again.
void JobRunner::noteRefusal()
{
    if (!m_refusal.isEmpty() || !m_mail || m_mail->sessionRefusal().isEmpty())
        return;
    m_refusal = m_mail->sessionRefusal();
    m_logonRefused = m_mail->logonRefused();
}

void JobRunner::showRefusal()
{
    const QString what = m_logonRefused
        ? QStringLiteral("The SMTP server refused the logon")
        : QStringLiteral("The certificate of the SMTP server could not be verified");
    const QString fix = m_logonRefused ? QStringLiteral("the user name and password") : QStringLiteral("the SMTP server");
    ui().msgBox(what + QStringLiteral(" : ") + m_refusal + QStringLiteral("\r\nNo further connection was tried; ")
                    + QStringLiteral("the job's remaining recipients are marked as failed.\r\nPlease check ") + fix
                    + QStringLiteral(" in the Options Window, then use Resend Fail."),
                Ui::Ok, QString(), Ui::Exclamation);
}

// mjob gets the resume point and the list's counts with every status, so that
// a Start after a pass that died goes on after the last recipient handled.
void JobRunner::saveProgress(Connection& jobs, const QString& progress, const ListCounts& list)
{
    JobRow saved = m_row;
    saved.sub(JobRow::Progress) = progress;
    saved.sub(JobRow::Total) = QString::number(list.total);
    saved.sub(JobRow::Unsent) = QString::number(list.unsent);
    saved.sub(JobRow::Success) = QString::number(list.success);
    saved.sub(JobRow::Failed) = QString::number(list.failed);
    try {
        const Statement statement = jobRowUpdateStatement(saved.texts());
        jobs.execute(statement.sql, statement.params);
        m_savedRow = saved;
    } catch (const AppError& e) {
        passError(e);
    }
}

JobRunner::ListCounts JobRunner::countList(Connection& connection)
{
    ListCounts counts;
    counts.total = connection.scalar(QStringLiteral("select count(*) from email ")).toLongLong();
    counts.unsent = connection.scalar(QStringLiteral("select count(*) from email where status is null ")).toLongLong();
    counts.success = connection.scalar(QStringLiteral("select count(*) from email where status='S' ")).toLongLong();
    counts.failed = connection.scalar(QStringLiteral("select count(*) from email where status='F' ")).toLongLong();
    return counts;
}

void JobRunner::ListCounts::change(const QVariant& before, const QString& after)
{
    const auto is = [](const QVariant& value, const char* word) {
        return !value.isNull() && value.toString().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (before.isNull())
        --unsent;
    else if (is(before, "S"))
        --success;
    else if (is(before, "F"))
        --failed;
    if (after == QLatin1String("S"))
        ++success;
    else
        ++failed;
}

// Recounts the whole list into the row; what cannot be counted keeps its value.
void JobRunner::recount()
{
    try {
        Connection connection(ListConnStr);
        const ListCounts list = countList(connection);
        m_row.sub(JobRow::Total) = QString::number(list.total);
        m_row.sub(JobRow::Unsent) = QString::number(list.unsent);
        m_row.sub(JobRow::Success) = QString::number(list.success);
        m_row.sub(JobRow::Failed) = QString::number(list.failed);
    } catch (const AppError& e) {
        passError(e);
    }
}
