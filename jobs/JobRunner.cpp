#include "jobs/JobRunner.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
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

    const RunSettings settings = m_host.readSettings();
    if (settings.txtSMTP.isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter a SMTP server in the Options Window and send again !"));
        m_host.ShowOptions();
        ui().setBusy(false);
        return;
    }
    SmtpHost = settings.txtSMTP;
    UseLogin = settings.chkLogin;

    if (!pairWithOwnMessage() || !CheckAttachments(m_host.messagePane())) {
        ui().setBusy(false);
        return;
    }

    ++m_depth;
    runPass(bResend, nPass, settings);
    --m_depth;
    ui().setBusy(false);
    if (m_depth == 0)
        emit runEnded();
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
    if (m_mail && !m_closeRequested)
        m_mail->OpenSession();
}

void JobRunner::runPass(bool bResend, int nPass, const RunSettings& settings)
{
    m_host.SetRunningState();
    m_host.clearStopFlag();
    m_passFailed = false;
    m_errorShown = false;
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

    m_row.sub(JobRow::Progress) = QStringLiteral("Sending");
    m_row.sub(JobRow::Start) = nowStamp();
    showRow();
    int success = 0;
    int failure = 0;
    qint64 total = 0;

    m_pass.TokenFlags = Personalize::ScanTokens(m_host.strSource());

    const MessagePane pane = m_host.messagePane();
    m_pass.MailSubject = pane.txtmmSubject;
    MailSenderName = pane.txtmSenderName;
    MailSenderEmail = pane.txtmSendermail;
    AttachPaths = AttachPathsOf(pane);

    std::unique_ptr<Connection> connection;
    std::shared_ptr<Recordset> rs;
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
        } catch (const AppError& e) {
            passError(e);
        }
    }

    bool sessionOpened = false;
    if (!m_passFailed) {
        m_host.setProgressValue(0);
        m_pass.UnsubList = UnsubscribedList(settings.txtUList);
        m_host.setPanelText(3, (nPass != 0 ? QStringLiteral("Resend fail emails, connecting to ")
                                           : QStringLiteral("Connecting to "))
                                   + SmtpHost + QStringLiteral(" ... "));
        if (!m_mail) {
            passError(AppError(91, kSource, QStringLiteral("The mail component is not available.")));
        } else {
            setUpComponent(settings, pane);
            sessionOpened = true;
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
        rs->MoveFirst();
        while (!rs->eof()) {
            if (m_closeRequested || !m_mail)
                break;
            const qint64 mid = rs->value(midColumn).toLongLong();
            const QString address = NullToStr(rs->value(emailColumn));
            m_host.setPanelText(3, (nPass != 0 ? QStringLiteral(" Resend to ") : QStringLiteral(" Send to ")) + address);

            ui().setBusy(true);
            LastError = QStringLiteral("");
            const bool ok = SendOne(m_mail, *rs, m_host.strSource(), m_pass, LastStatus, LastError);
            const QString status = ok ? QStringLiteral("S") : QStringLiteral("F");
            m_host.setPanelText(4, ok ? QStringLiteral("Last Status : Success") : QStringLiteral("Last Status : Failed"));
            if (ok)
                ++success;
            else
                ++failure;
            try {
                SetMailStatus(*connection, mid, status, LastError);
            } catch (const AppError& e) {
                passError(e);
            }
            m_log.WriteLog(address + QLatin1Char('\t') + status + QLatin1Char('\t') + LastError);

            ui().setBusy(false);
            rs->MoveNext();
            const int sent = success + failure;
            m_host.setProgressValue(total > 0 ? static_cast<int>(qMin<qint64>(100, sent * 100 / total)) : 100);
            m_host.setPanelText(5, QStringLiteral("Sent:") + QString::number(sent));
            m_host.setPanelText(6, QStringLiteral("Success:") + QString::number(success));
            m_host.setPanelText(7, QStringLiteral("Failed:") + QString::number(failure));
            if (!bResend) {
                m_row.sub(JobRow::LastSentId) = QString::number(mid);
                showRow();
            }

            if (m_passFailed || stopRequested())
                break;
            if (sent % kReconnectEvery == 0)
                reconnectAfterWait();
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

    recount();
    m_host.setProgressValue(0);
    m_host.setPanelText(3, QString());
    m_host.setPanelText(4, QString());
    m_row.sub(JobRow::End) = nowStamp();

    const int sent = success + failure;
    if (!m_passFailed && (!stopRequested() || sent >= total)) {
        if (!bResend)
            m_row.sub(JobRow::LastSentId) = QStringLiteral("0");
        m_row.sub(JobRow::Progress) = QStringLiteral("Complete");
    } else {
        m_row.sub(JobRow::Progress) = QStringLiteral("Paused");
    }
    showRow();

    const bool written = m_host.UpdateJobRow(m_row);
    // After a database error the window goes back to the idle state whatever happens.
    if (!written && m_passFailed)
        m_host.SetIdleState();
    m_host.markJobRow(m_row.jobid());
    m_host.lvTask_Click();

    if (m_passFailed || m_closeRequested || m_row.sub(JobRow::Progress) == QLatin1String("Paused"))
        return;
    if (failure == 0) {
        ui().msgBox(QStringLiteral("Job [") + m_row.text + QStringLiteral("] completed successfully."));
    } else if (nPass == 0) {
        RunJob(true, 1);
    } else if (ui().msgBox(QStringLiteral("There are ") + QString::number(failure) + QStringLiteral(" fail emails.\r\n")
                               + QStringLiteral("Do you want to resend fail emails ?"),
                           Ui::YesNo, QStringLiteral("Resend fail emails "))
               == Ui::AnswerYes) {
        RunJob(true, nPass + 1);
    }
}

// Recounts the whole list into the row; what cannot be counted keeps its value.
void JobRunner::recount()
{
    std::unique_ptr<Connection> connection;
    try {
        connection = std::make_unique<Connection>(ListConnStr);
    } catch (const AppError& e) {
        passError(e);
        return;
    }
    const std::array<std::pair<int, QString>, 4> counts{{
        {JobRow::Total, QStringLiteral("select count(*) from email ")},
        {JobRow::Unsent, QStringLiteral("select count(*) from email where status is null ")},
        {JobRow::Success, QStringLiteral("select count(*) from email where status='S' ")},
        {JobRow::Failed, QStringLiteral("select count(*) from email where status='F' ")},
    }};
    for (const auto& [item, sql] : counts) {
        try {
            m_row.sub(item) = QString::number(connection->scalar(sql).toLongLong());
        } catch (const AppError& e) {
            passError(e);
        }
    }
}
