#include "sendmail/SendMail.h"

#include "sendmail/MimeMessage.h"
#include "sendmail/SmtpClient.h"

#include <QEventLoop>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

// How long destruction waits for a polite QUIT before it cuts the connection.
constexpr std::chrono::seconds kQuitGrace{3};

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

// Owns the SMTP client and the one thread it runs on; takes tasks in order.
class SendMailWorker {
public:
    struct Task {
        enum Kind { Open, Send, Close } kind = Open;
        quint64 id = 0;
        SmtpSettings settings;
        MimeMessage message;
    };
    using DoneFn = std::function<void(quint64, const SmtpOutcome&)>;

    SendMailWorker(SmtpClient::StatusFn status, SmtpClient::ProgressFn progress, DoneFn done)
        : m_done(std::move(done)), m_client(std::move(status), std::move(progress)), m_thread([this] { run(); })
    {
    }

    ~SendMailWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        {
            std::unique_lock lock(m_mutex);
            if (!m_stoppedCv.wait_for(lock, kQuitGrace, [this] { return m_stopped; })) {
                lock.unlock();
                m_client.abort();
            }
        }
        m_thread.join();
    }

    quint64 post(Task task)
    {
        std::lock_guard lock(m_mutex);
        task.id = ++m_lastId;
        const quint64 id = task.id;
        m_tasks.push_back(std::move(task));
        m_wake.notify_all();
        return id;
    }

    // Ends the current exchange and every later one at once.
    void abort() { m_client.abort(); }

private:
    void run()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
                if (m_tasks.empty())
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            SmtpOutcome outcome{true, QString()};
            switch (task.kind) {
            case Task::Open:
                outcome = m_client.open(task.settings);
                break;
            case Task::Send: {
                QByteArray data;
                QString error;
                if (task.message.compose(&data, &error))
                    outcome = m_client.send(task.settings, task.message.fromAddress, task.message.toAddress, data);
                else
                    outcome = {false, error};
                break;
            }
            case Task::Close:
                m_client.close();
                break;
            }
            outcome.connected = m_client.isConnected();
            m_done(task.id, outcome);
        }
        // A session still open when the component goes is closed politely.
        m_client.close();
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_stoppedCv.notify_all();
    }

    DoneFn m_done;
    SmtpClient m_client;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_stoppedCv;
    std::deque<Task> m_tasks;
    bool m_quit = false;
    bool m_stopped = false;
    quint64 m_lastId = 0;
    std::thread m_thread;  // last, so that it starts when everything above exists
};


SendMail::SendMail(QObject* parent) : QObject(parent)
{
    // The worker's reports come back as queued calls, delivered on this
    // object's thread in the order they were made.
    m_worker = std::make_unique<SendMailWorker>(
        [this](const QString& text) {
            QMetaObject::invokeMethod(this, [this, text] { emit Status(scrubbed(text)); },
                                      Qt::QueuedConnection);
        },
        [this](int percent) {
            QMetaObject::invokeMethod(this, [this, percent] { emit Progress(percent); }, Qt::QueuedConnection);
        },
        [this](quint64 task, const SmtpOutcome& outcome) {
            QMetaObject::invokeMethod(this, [this, task, outcome] { finished(task, outcome); },
                                      Qt::QueuedConnection);
        });
}

SendMail::~SendMail()
{
    if (m_loop) {
        // Destroyed by a handler while a call waits: stop now, the call returns at once.
        m_worker->abort();
        m_loop->quit();
    }
    m_worker.reset();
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
    if (!parseServerName(ServerName, &out->host, &out->port)) {
        *error = QStringLiteral("The SMTP server %1 is not a host name or host:port.").arg(ServerName.trimmed());
        return false;
    }
    out->needAuth = NeedAuth;
    out->user = NeedAuth ? AuthUser : QString();
    out->password = NeedAuth ? AuthPassword : QString();
    out->caFile = m_caFile;
    out->connectTimeout = m_connectTimeout;
    out->stallTimeout = m_stallTimeout;
    return true;
}

SmtpOutcome SendMail::wait(quint64 task)
{
    QPointer<SendMail> alive(this);
    QEventLoop loop;
    m_loop = &loop;
    m_waitingFor = task;
    m_outcome.reset();
    // Other code may tell every event loop to exit (QCoreApplication::exit);
    // the call still returns only when the attempt is over.
    while (!m_outcome) {
        loop.exec();
        if (!alive)
            return {false, QStringLiteral("The mail component was closed."), false};
    }
    m_loop = nullptr;
    return *m_outcome;
}

void SendMail::finished(quint64 task, const SmtpOutcome& outcome)
{
    if (task == m_queuedClose) {
        m_queuedClose = 0;
        m_connected = false;
    }
    if (!m_loop || task != m_waitingFor)
        return;
    m_outcome = std::make_unique<SmtpOutcome>(outcome);
    // A close queued behind this task ends the connection it reports.
    m_connected = outcome.connected && m_queuedClose == 0;
    m_loop->quit();
}

bool SendMail::OpenSession()
{
    if (m_busy)
        return false;
    m_refusal = SmtpRefusal::None;
    m_refusalText.clear();
    SendMailWorker::Task task;
    task.kind = SendMailWorker::Task::Open;
    QString error;
    if (!settings(&task.settings, &error)) {
        emit Status(error);
        return false;
    }
    QPointer<SendMail> alive(this);
    m_busy = true;
    const SmtpOutcome outcome = wait(m_worker->post(std::move(task)));
    if (!alive)
        return false;
    m_busy = false;
    m_refusal = outcome.refusal;
    m_refusalText = outcome.refusal == SmtpRefusal::None ? QString() : scrubbed(outcome.explanation);
    if (!outcome.ok)
        emit Status(scrubbed(QStringLiteral("Could not open the connection: %1").arg(outcome.explanation)));
    return outcome.ok;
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
    SendMailWorker::Task task;
    task.kind = SendMailWorker::Task::Send;
    QString error;
    const QString from = stripBlanks(FromAddress);
    const QString to = stripBlanks(ToAddress);
    QString fromAscii;
    QString toAscii;
    if (!settings(&task.settings, &error)) {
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
                               "SMTPUTF8: %1").arg(shown(from));
    } else if (!MailAddress::toAscii(to, &toAscii)) {
        error = QStringLiteral("The recipient address has characters outside ASCII before the @, which needs "
                               "SMTPUTF8: %1").arg(shown(to));
    } else if (ValidateAddress != 0 && !MailAddress::hasValidForm(toAscii)) {
        error = QStringLiteral("The recipient address is not a valid e-mail address: %1").arg(shown(to));
    }
    // A handler may destroy the component; nothing is touched after that.
    QPointer<SendMail> alive(this);
    if (!error.isEmpty()) {
        emit Status(error);
        if (alive)
            emit SendFailed(error);
        return;
    }
    // Domains go out in their IDNA form, in the envelope and in the headers.
    task.message.fromAddress = fromAscii;
    task.message.fromName = FromName;
    task.message.toAddress = toAscii;
    task.message.subject = SubjectText;
    task.message.body = BodyText;
    task.message.html = HtmlFormat;
    task.message.attachments = MimeMessage::splitAttachList(AttachList);

    m_busy = true;
    // Over a kept connection the worker has nothing to report until the end,
    // so these come from here and a message costs one hand-over each way.
    if (m_connected)
        emit Status(QStringLiteral("Sending the message to %1 ...").arg(to));
    if (alive)
        emit Progress(0);
    if (!alive)
        return;
    const SmtpOutcome outcome = wait(m_worker->post(std::move(task)));
    if (!alive)
        return;
    m_busy = false;
    m_refusal = outcome.refusal;
    m_refusalText = outcome.refusal == SmtpRefusal::None ? QString() : scrubbed(outcome.explanation);
    if (outcome.ok) {
        emit Progress(100);
        if (alive)
            emit Status(QStringLiteral("Message sent to %1.").arg(to));
        if (alive)
            emit SendSuccesful();
    } else {
        const QString explanation = scrubbed(outcome.explanation);
        emit Status(QStringLiteral("Sending to %1 failed: %2").arg(to, explanation));
        if (alive)
            emit SendFailed(explanation);
    }
}

void SendMail::EndSession()
{
    SendMailWorker::Task task;
    task.kind = SendMailWorker::Task::Close;
    if (m_busy) {
        // Called from a handler while a call is in progress: closes after that call.
        m_queuedClose = m_worker->post(std::move(task));
        return;
    }
    m_busy = true;
    QPointer<SendMail> alive(this);
    wait(m_worker->post(std::move(task)));
    if (alive)
        m_busy = false;
}
