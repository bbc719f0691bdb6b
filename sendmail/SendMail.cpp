/*
 * Turns the public members into one mail job for SmtpClient and makes its event-driven work look
 * like a blocking call. OpenSession(), SendMessage() and EndSession() set m_busy, hand the client
 * its task and sit in wait(), whose local event loop runs until the client's last callback has
 * stored the outcome and set m_finished. The outcome is then noted as a refusal or not, and its
 * text is scrubbed of the password before it goes out in a signal. A handler may destroy the
 * instance, so a QPointer is asked before members are touched again.
 */
#include "sendmail/SendMail.h"

#include "sendmail/MimeMessage.h"
#include "sendmail/SmtpClient.h"

#include <QEventLoop>
#include <QPointer>

namespace {

QString stripBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text.at(first) == QLatin1Char(' ') || text.at(first) == QLatin1Char('\t')))
        ++first;
    while (last > first && (text.at(last - 1) == QLatin1Char(' ') || text.at(last - 1) == QLatin1Char('\t')))
        --last;
    return text.mid(first, last - first);
}

// An address as it may appear in a message: control characters as blanks.
QString shown(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text;
}

}  // namespace

SendMail::SendMail(QObject* parent)
    : QObject(parent)
    , m_outcome(std::make_unique<SmtpOutcome>())
{
    // The client reports on this thread, once it is done with its own work of
    // the moment, so every handler may do as it likes (destroy us, too).
    m_client = std::make_unique<SmtpClient>([this](const QString& text) { emit Status(scrubbed(text)); },
                                            [this](int percent) { emit Progress(percent); },
                                            [this](const SmtpOutcome& outcome) {
                                                *m_outcome = outcome;
                                                // Set before quit(): when the client reports before
                                                // wait() has made its loop, m_loop is null and this
                                                // flag alone tells wait() not to start one.
                                                m_finished = true;
                                                if (m_loop)
                                                    m_loop->quit();
                                            });
}

SendMail::~SendMail()
{
    if (m_loop) {
        // Destroyed by a handler while a call waits: stop now, the call returns at once.
        m_client->abort();
        m_loop->quit();
    }
    // m_client is declared first and would be destroyed last, after m_outcome, which its callbacks
    // write to; so it goes here, while the other members still exist.
    m_client.reset();
}

bool SendMail::logonRefused() const
{
    return m_refusal == SmtpRefusal::Logon;
}

QString SendMail::scrubbed(const QString& text) const
{
    return withoutSecret(text, AuthUser, AuthPassword);
}

void SendMail::setCaFile(const QString& path)
{
    m_caFile = path;
}

bool SendMail::settings(SmtpSettings* out, QString* error) const
{
    if (ServerName.trimmed().isEmpty()) {
        *error = QStringLiteral("No SMTP server is set.");
        return false;
    }
    // Read again only when it changes: this runs for every message.
    if (!m_server.read || m_server.text != ServerName) {
        // The verdict is kept along with the host and port, so a name that cannot be read is not
        // parsed again for the next message either.
        m_server.valid = parseServerName(ServerName, &m_server.host, &m_server.port);
        m_server.text = ServerName;
        m_server.read = true;
    }
    if (!m_server.valid) {
        *error = QStringLiteral("The SMTP server %1 is not a host name or host:port.").arg(ServerName.trimmed());
        return false;
    }
    out->host = m_server.host;
    out->port = m_server.port;
    out->needAuth = NeedAuth;
    // Without a logon the two stay empty, so a changed AuthUser or AuthPassword does not make the
    // client take the settings for another server and reconnect.
    out->user = NeedAuth ? AuthUser : QString();
    out->password = NeedAuth ? AuthPassword : QString();
    out->caFile = m_caFile;
    out->connectTimeout = m_connectTimeout;
    out->stallTimeout = m_stallTimeout;
    return true;
}

std::optional<SmtpOutcome> SendMail::wait()
{
    const QPointer<SendMail> alive(this);
    if (!m_finished) {
        QEventLoop loop;
        m_loop = &loop;
        // Other code may tell every event loop to exit (QCoreApplication::exit);
        // the call still returns only when the attempt is over.
        while (!m_finished) {
            loop.exec();
            // When the instance is gone, its members must not be touched; only the loop and the
            // QPointer, both on this stack, are still there.
            if (!alive)
                return std::nullopt;
        }
        m_loop = nullptr;
    }
    // Taken back for the next exchange; left true, the next wait() would return at once with this
    // old outcome.
    m_finished = false;
    return std::move(*m_outcome);
}

void SendMail::noteRefusal(const SmtpOutcome& outcome)
{
    m_refusal = outcome.refusal;
    m_refusalText = outcome.refusal == SmtpRefusal::None ? QString() : scrubbed(outcome.explanation);
}

// An EndSession made by a handler while a call was in progress.
void SendMail::closeIfAsked()
{
    if (!m_closeAsked)
        return;
    m_closeAsked = false;
    EndSession();
}

bool SendMail::OpenSession()
{
    if (m_busy)
        return false;
    m_refusal = SmtpRefusal::None;
    m_refusalText.clear();
    SmtpSettings settings;
    QString error;
    if (!this->settings(&settings, &error)) {
        emit Status(error);
        return false;
    }
    const QPointer<SendMail> alive(this);
    m_busy = true;
    m_client->open(settings);
    const std::optional<SmtpOutcome> outcome = wait();
    if (!outcome)
        return false;
    // Cleared before the signal, so that a Status handler may already start the next call.
    m_busy = false;
    noteRefusal(*outcome);
    if (!outcome->ok)
        emit Status(scrubbed(QStringLiteral("Could not open the connection: %1").arg(outcome->explanation)));
    if (alive)
        closeIfAsked();
    // The outcome is a local copy and can be read even when the Status handler destroyed the
    // instance.
    return outcome->ok;
}

void SendMail::SendMessage()
{
    if (m_busy) {
        emit SendFailed(QStringLiteral("The mail component is still busy with another message; "
                                       "this message was not sent."));
        return;
    }
    m_refusal = SmtpRefusal::None;
    m_refusalText.clear();
    SmtpSettings settings;
    QString error;
    const QString from = stripBlanks(FromAddress);
    const QString to = stripBlanks(ToAddress);
    QString fromAscii;
    QString toAscii;
    // Nothing to do here: settings() has already set the error. The checks below run in order and
    // the first that fails gives the text.
    if (!this->settings(&settings, &error)) {
    } else if (from.isEmpty()) {
        error = QStringLiteral("No sender address is set.");
    } else if (!MailAddress::isSafe(from)) {
        error = QStringLiteral("The sender address cannot be used: %1").arg(shown(from));
    } else if (to.isEmpty()) {
        error = QStringLiteral("No recipient address is given.");
    } else if (!MailAddress::isSafe(to)) {
        error = QStringLiteral("The recipient address cannot be used: %1").arg(shown(to));
    } else if (!MailAddress::toAscii(from, &fromAscii)) {
        error = QStringLiteral("The sender address has characters outside ASCII before the @, which needs "
                               "SMTPUTF8: %1")
                    .arg(shown(from));
    } else if (!MailAddress::toAscii(to, &toAscii)) {
        error = QStringLiteral("The recipient address has characters outside ASCII before the @, which needs "
                               "SMTPUTF8: %1")
                    .arg(shown(to));
    } else if (ValidateAddress != 0 && !MailAddress::hasValidForm(toAscii)) {
        // Tested on the ASCII form, so a domain with other letters is judged by its xn-- name.
        error = QStringLiteral("The recipient address is not a valid e-mail address: %1").arg(shown(to));
    }
    // A handler may destroy the component; nothing is touched after that.
    const QPointer<SendMail> alive(this);
    if (!error.isEmpty()) {
        emit Status(error);
        if (alive)
            emit SendFailed(error);
        return;
    }

    // Domains go out in their IDNA form, in the envelope and in the headers.
    MimeMessage message;
    message.fromAddress = fromAscii;
    message.fromName = FromName;
    message.toAddress = toAscii;
    message.subject = SubjectText;
    message.body = BodyText;
    message.html = HtmlFormat;
    message.attachments = MimeMessage::splitAttachList(AttachList);

    m_busy = true;
    emit Progress(0);
    if (!alive)
        return;
    std::optional<SmtpOutcome> outcome;
    if (message.compose(&m_composed, &error)) {
        m_client->send(settings, fromAscii.toLatin1(), toAscii.toLatin1(), m_composed);
        outcome = wait();
        if (!outcome)
            return;
    } else {
        // An unreadable attachment takes the same way out as a refusal by the server; the client
        // was not asked for anything, so an open connection stays open.
        outcome = SmtpOutcome{false, error, m_client->isConnected()};
    }
    m_busy = false;
    noteRefusal(*outcome);
    if (outcome->ok) {
        // The client's own percentages stop at 99, since it reports only while bytes of the body
        // remain; 100 means that the server took the message.
        emit Progress(100);
        if (alive)
            emit Status(QStringLiteral("Message sent to %1.").arg(to));
        if (alive)
            emit SendSuccesful();
    } else {
        const QString explanation = scrubbed(outcome->explanation);
        emit Status(QStringLiteral("Sending to %1 failed: %2").arg(to, explanation));
        if (alive)
            emit SendFailed(explanation);
    }
    if (alive)
        closeIfAsked();
}

void SendMail::EndSession()
{
    if (m_busy) {
        // Called from a handler while a call is in progress: closes after that call.
        m_closeAsked = true;
        return;
    }
    m_busy = true;
    m_client->close();
    // An empty result means that the instance was destroyed during the wait, and m_busy went with
    // it.
    if (wait())
        m_busy = false;
}
