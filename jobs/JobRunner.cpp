#include "jobs/JobRunner.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "jobs/JobStore.h"
#include "jobs/MailTransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
        throw AppError(13, kSource,
                       QStringLiteral("The job's %1 \"%2\" is not a whole number.").arg(caption, row.sub(item)));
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
        QTimer::singleShot(static_cast<int>(milliseconds - clock.elapsed()), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}
}

namespace RunStatusText {
QString connecting(const QString& server, bool resend)
{
    return (resend ? QStringLiteral("Resend fail emails, connecting to ") : QStringLiteral("Connecting to ")) + server
        + QStringLiteral(" ... ");
}

QString recipient(const QString& address, bool resend)
{
    return (resend ? QStringLiteral(" Resend to ") : QStringLiteral(" Send to ")) + address;
}

QString lastStatus(bool success)
{
    return success ? QStringLiteral("Last Status : Success") : QStringLiteral("Last Status : Failed");
}

QString sent(const RunCounts& counts)
{
    return QStringLiteral("Sent:") + QString::number(counts.sent);
}

QString success(const RunCounts& counts)
{
    return QStringLiteral("Success:") + QString::number(counts.success);
}

QString failed(const RunCounts& counts)
{
    return QStringLiteral("Failed:") + QString::number(counts.failed);
}
}

JobRunner::JobRunner(MailTransport& transport, SettingsSource settings, QObject* parent)
    : QObject(parent)
    , m_mail(transport)
    , m_settingsSource(settings ? std::move(settings)
                                : SettingsSource([] { return Settings::load(Settings::Password::OnlyForLogon); }))
{
    m_mail.onStatus = [this](const QString& text) { emit mailStatus(text); };
    connect(&MailStoreEvents::instance(), &MailStoreEvents::saved, this, [this](qint64 msgid) {
        if (isRunning() && msgid == m_msgid)
            m_messageSaved = true;
    });
}

bool JobRunner::stopRequested() const
{
    return m_stopFlag || m_closeRequested || !m_mail.available();
}

void JobRunner::RunJob(qint64 jobid, bool bResend, int nPass)
{
    const bool command = nPass == 0;
    if (command) {
        // A run is one at a time; the running state disables the commands anyway.
        if (isRunning() || jobid <= 0)
            return;
        std::optional<JobRow> row;
        try {
            row = JobStore::find(jobid);
        } catch (const AppError& e) {
            showErrorBox(e);
            return;
        }
        if (!row)
            return;
        m_row = *row;
        m_closeRequested = false;
    }
    ui().setBusy(true);

    // Reading the settings may wait for the keyring while the window stays
    // live: the run counts as going on, so neither a second Start nor a close
    // meets it half-begun.
    ++m_depth;
    if (readStartConditions(m_row.jobid()))
        runPass(bResend, nPass);
    --m_depth;
    ui().setBusy(false);
    if (m_depth == 0)
        emit runEnded();
}

bool JobRunner::readStartConditions(qint64 jobid)
{
    m_settings = m_settingsSource();
    if (m_closeRequested)
        return false;
    if (m_settings.smtp.isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter a SMTP server in the Options Window and send again !"));
        emit optionsWanted();
        return false;
    }
    if (m_settings.login && !m_settings.passwordFailure.isEmpty()) {
        // Never log on with a password that could not be read.
        ui().msgBox(QStringLiteral("The logon password could not be read from the keyring : ")
                        + m_settings.passwordFailure + QStringLiteral(" !\r\nThe job was not sent."),
                    Ui::Ok, QString(), Ui::Exclamation);
        return false;
    }
    // The run's own message, by the job's id of it, whatever the window shows.
    try {
        readMessage();
    } catch (const AppError& e) {
        showErrorBox(e);
        return false;
    }
    emit runStarting(jobid, m_msgid);
    return CheckAttachments(m_message);
}

void JobRunner::readMessage()
{
    const std::optional<qint64> msgid = m_row.msgid();
    if (!msgid)
        throw AppError(
            13, kSource,
            QStringLiteral("The job's Email ID \"%1\" is not a whole number.").arg(m_row.sub(JobRow::EmailId)));
    MailFields message;
    MailStore::read(ConnStr::sysFile(), static_cast<qint32>(*msgid), message);
    m_message = message;
    m_msgid = *msgid;
    m_messageSaved = false;
}

void JobRunner::passError(const AppError& e)
{
    m_passFailed = true;
    if (!m_errorShown) {
        m_errorShown = true;
        showErrorBox(e);
    }
}

void JobRunner::runPass(bool bResend, int nPass)
{
    Pass pass;
    pass.resend = bResend;
    pass.number = nPass;
    beginPass(pass);
    if (!m_passFailed)
        openList(pass);
    if (!m_passFailed)
        connectToServer(pass);
    if (!m_passFailed) {
        openLog(pass);
        sendRecipients(pass);
    }
    wrapUp(pass);
    followUp(pass);
}

void JobRunner::beginPass(Pass& pass)
{
    emit runningStateChanged(true);
    m_stopFlag = false;
    m_passFailed = false;
    m_errorShown = false;
    m_refusal.clear();
    m_logonRefused = false;
    try {
        pass.listid = wholeNumber(m_row, JobRow::MaillistId, QStringLiteral("Maillist ID"));
        pass.resumePoint = wholeNumber(m_row, JobRow::LastSentId, QStringLiteral("Last Sent ID"));
    } catch (const AppError& e) {
        passError(e);
    }
    // What mjob says while the pass runs: a pass that dies reads as not
    // finished, and a dead resend pass keeps the word the job had.
    pass.progressIfKilled = pass.resend ? m_row.sub(JobRow::Progress) : QStringLiteral("Paused");
    m_savedRow = m_row;
    m_row.sub(JobRow::Progress) = QStringLiteral("Sending");
    m_row.sub(JobRow::Start) = nowStamp();
    showRow();
    scanTokensOf(m_message.source);
    m_pass.MailSubject = m_message.subject;
}

void JobRunner::openList(Pass& pass)
{
    // A list of millions is counted in slices, the window answering between them.
    const auto answer = [] { QCoreApplication::processEvents(); };
    try {
        pass.listDb = std::make_unique<Connection>(ConnStr::listFile(pass.listid));
        pass.list = RecipientStatements::counts(*pass.listDb, answer);
        pass.total = pass.resend ? pass.list.failed : pass.list.total;
        m_row.sub(JobRow::Total) = QString::number(pass.total);
        showRow();
        pass.recipients = std::make_unique<RecipientStatements::PassRecipients>(*pass.listDb, pass.resend,
                                                                                pass.resumePoint);
        pass.jobsDb = std::make_unique<Connection>(ConnStr::sysFile());
    } catch (const AppError& e) {
        passError(e);
    }
    if (pass.jobsDb)
        saveProgress(pass);
}

void JobRunner::connectToServer(Pass& pass)
{
    emit progressChanged(0);
    m_pass.UnsubList = UnsubscribedList(m_settings.unsubscribed);
    emit connecting(m_settings.smtp, pass.number != 0);
    if (!m_mail.available()) {
        passError(AppError(91, kSource, QStringLiteral("The mail component is not available.")));
        return;
    }
    MailSetup setup;
    setup.server = m_settings.smtp;
    setup.fromAddress = m_message.senderemail;
    setup.fromName = m_message.sendername;
    setup.html = m_message.format == QLatin1String("HTML");
    setup.validateAddress = m_settings.validateEmail;
    setup.attachList = AttachPathsOf(m_message);
    setup.needAuth = m_settings.login;
    if (m_settings.login) {
        setup.user = m_settings.username;
        setup.password = m_settings.password;
    }
    m_mail.setUp(setup);
    m_mail.openSession();
    pass.sessionOpened = true;
    noteRefusal();
}

void JobRunner::openLog(const Pass& pass)
{
    if (!m_settings.log)
        return;
    m_log.OpenLog();
    m_log.WriteLog(QString());
    if (pass.resend)
        m_log.WriteLog(QStringLiteral("Resend Fail Email"));
    m_log.WriteLog(QStringLiteral("Job : ") + m_row.text);
    m_log.WriteLog(QStringLiteral("Email Subject : ") + m_row.sub(JobRow::Subject));
}

void JobRunner::sendRecipients(Pass& pass)
{
    // A Pause pressed while a connection was being opened is seen before the
    // next recipient is sent.
    while (!stopRequested()) {
        const RecipientStatements::PassRecipient* recipient = nullptr;
        try {
            recipient = pass.recipients->next();
        } catch (const AppError& e) {
            passError(e);
        }
        if (!recipient)
            break;
        sendRecipient(pass, *recipient);
        if (m_passFailed || stopRequested())
            break;
        if (pass.counts.sent % kReconnectEvery == 0 && m_refusal.isEmpty()) {
            reconnectAfterWait();
            noteRefusal();
        }
    }
}

void JobRunner::sendRecipient(Pass& pass, const RecipientStatements::PassRecipient& recipient)
{
    const qint64 mid = recipient.mid;
    const QString address = NullToStr(recipient.email);
    emit recipientStarted(address, pass.number != 0);

    ui().setBusy(true);
    LastError = QStringLiteral("");
    bool ok = false;
    if (m_refusal.isEmpty()) {
        // A message saved during the pass applies to the later recipients, all its tokens replaced.
        if (m_messageSaved) {
            m_messageSaved = false;
            MailFields saved;
            try {
                MailStore::read(ConnStr::sysFile(), static_cast<qint32>(m_msgid), saved);
                m_message.source = saved.source;
                scanTokensOf(m_message.source);
            } catch (const AppError&) {
                // The body read last stays, with its tokens.
            }
        }
        ok = SendOne(m_mail, recipient, m_message.source, m_pass, LastStatus, LastError);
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
    emit lastStatusChanged(ok);
    if (ok)
        ++pass.counts.success;
    else
        ++pass.counts.failed;
    bool statusWritten = false;
    try {
        RecipientStatements::SetMailStatus(*pass.listDb, mid, status, LastError);
        pass.list.change(recipient.status, status);
        statusWritten = true;
    } catch (const AppError& e) {
        passError(AppError(e.number(), e.source(),
                           QStringLiteral("The result for %1 (%2) could not be written: %3")
                               .arg(address, ok ? QStringLiteral("sent") : QStringLiteral("failed"), e.description())));
    }
    m_log.WriteLog(address + QLatin1Char('\t') + status + QLatin1Char('\t') + LastError);

    ui().setBusy(false);
    pass.counts.sent = pass.counts.success + pass.counts.failed;
    emit progressChanged(pass.total > 0 ? static_cast<int>(qMin<qint64>(100, pass.counts.sent * 100 / pass.total))
                                        : 100);
    emit countsChanged(pass.counts);
    // The resume point never passes a recipient whose result is not in the list.
    if (!pass.resend && statusWritten) {
        m_row.sub(JobRow::LastSentId) = QString::number(mid);
        showRow();
    }
    saveProgress(pass);
}

bool JobRunner::reconnectAfterWait()
{
    m_mail.endSession();
    QCoreApplication::processEvents();
    waitKeepingEventsFlowing(kReconnectWaitMs);
    // A Pause pressed during the wait is not kept waiting for a new connection.
    if (stopRequested())
        return false;
    m_mail.openSession();
    return true;
}

void JobRunner::wrapUp(Pass& pass)
{
    if (pass.sessionOpened && m_mail.available())
        m_mail.endSession();
    m_log.CloseLog();
    pass.recipients.reset();
    pass.listDb.reset();
    pass.jobsDb.reset();

    recount(pass);
    emit runStatusCleared();
    m_row.sub(JobRow::End) = nowStamp();
    if (!m_passFailed && (!stopRequested() || pass.counts.sent >= pass.total)) {
        if (!pass.resend)
            m_row.sub(JobRow::LastSentId) = QStringLiteral("0");
        m_row.sub(JobRow::Progress) = QStringLiteral("Complete");
    } else {
        // A resend pass that stops leaves the job as its last normal pass did: its
        // "Paused" would send a completed job's whole list again at the next Start.
        m_row.sub(JobRow::Progress) = pass.resend ? pass.progressIfKilled : QStringLiteral("Paused");
    }
    showRow();
    writeBack();
}

// The row goes to mjob and the window back to its idle state; a failed write is
// told, and the window stays running unless the pass failed already.
void JobRunner::writeBack()
{
    bool written = false;
    try {
        JobStore::write(m_row);
        written = true;
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
    if (!written) {
        // mjob keeps what the pass saved last; the row must say the same, or
        // the next Start would go by a resume point that mjob never got.
        m_row = m_savedRow;
        showRow();
    }
    if (written || m_passFailed)
        emit runningStateChanged(false);
    emit passEnded(m_row.jobid());
}

void JobRunner::followUp(const Pass& pass)
{
    if (!m_refusal.isEmpty()) {
        if (!m_closeRequested)
            showRefusal();
        return;
    }
    if (m_passFailed || m_closeRequested || m_row.sub(JobRow::Progress) != QLatin1String("Complete"))
        return;
    if (pass.counts.failed == 0) {
        ui().msgBox(QStringLiteral("Job [") + m_row.text + QStringLiteral("] completed successfully."));
    } else if (pass.number == 0) {
        RunJob(m_row.jobid(), true, 1);
    } else if (ui().msgBox(QStringLiteral("There are ") + QString::number(pass.counts.failed)
                               + QStringLiteral(" fail emails.\r\n")
                               + QStringLiteral("Do you want to resend fail emails ?"),
                           Ui::YesNo, QStringLiteral("Resend fail emails "))
               == Ui::AnswerYes) {
        RunJob(m_row.jobid(), true, pass.number + 1);
    }
}

void JobRunner::scanTokensOf(const QString& body)
{
    m_pass.TokenFlags = Personalize::ScanTokens(body);
}

// Takes note when the server refused the logon or its certificate, which
// every later attempt would meet again.
void JobRunner::noteRefusal()
{
    if (!m_refusal.isEmpty() || !m_mail.available() || m_mail.sessionRefusal().isEmpty())
        return;
    m_refusal = m_mail.sessionRefusal();
    m_logonRefused = m_mail.logonRefused();
}

void JobRunner::showRefusal()
{
    const QString what = m_logonRefused ? QStringLiteral("The SMTP server refused the logon")
                                        : QStringLiteral("The certificate of the SMTP server could not be verified");
    const QString fix = m_logonRefused ? QStringLiteral("the user name and password")
                                       : QStringLiteral("the SMTP server");
    ui().msgBox(what + QStringLiteral(" : ") + m_refusal + QStringLiteral("\r\nNo further connection was tried; ")
                    + QStringLiteral("the job's remaining recipients are marked as failed.\r\nPlease check ") + fix
                    + QStringLiteral(" in the Options Window, then use Resend Fail."),
                Ui::Ok, QString(), Ui::Exclamation);
}

// mjob gets the resume point and the list's counts with every status, so that
// a Start after a pass that died goes on after the last recipient handled.
void JobRunner::saveProgress(Pass& pass)
{
    JobRow saved = m_row;
    saved.sub(JobRow::Progress) = pass.progressIfKilled;
    saved.sub(JobRow::Total) = QString::number(pass.list.total);
    saved.sub(JobRow::Unsent) = QString::number(pass.list.unsent);
    saved.sub(JobRow::Success) = QString::number(pass.list.success);
    saved.sub(JobRow::Failed) = QString::number(pass.list.failed);
    try {
        JobStore::write(*pass.jobsDb, saved);
        m_savedRow = saved;
    } catch (const AppError& e) {
        passError(e);
    }
}

// Recounts the whole list into the row; what cannot be counted keeps its value.
void JobRunner::recount(Pass& pass)
{
    try {
        Connection connection(ConnStr::listFile(pass.listid));
        const RecipientStatements::Counts list = RecipientStatements::counts(connection,
                                                                             [] { QCoreApplication::processEvents(); });
        m_row.sub(JobRow::Total) = QString::number(list.total);
        m_row.sub(JobRow::Unsent) = QString::number(list.unsent);
        m_row.sub(JobRow::Success) = QString::number(list.success);
        m_row.sub(JobRow::Failed) = QString::number(list.failed);
    } catch (const AppError& e) {
        passError(e);
    }
}
