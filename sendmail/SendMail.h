#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QEventLoop;
class SmtpClient;
enum class SmtpRefusal;
struct SmtpOutcome;
struct SmtpSettings;

// The mail component: sends one message at a time to an SMTP server.
//
// Set the members, then call SendMessage() once per message; OpenSession()
// and EndSession() bracket a run of messages over one connection.
// SendMessage() connects by itself when no connection is open and keeps the
// connection for the next message until EndSession(). A refused sender,
// recipient or message fails that message alone and the session goes on; a
// failure that leaves the session unusable (a time-out, a dropped connection,
// a server closing with 421) makes the next message connect again. Members
// keep their values until they are changed.
//
// The SMTP exchange runs on the caller's thread, driven by its event loop
// while the calls wait in a local event loop, so the caller's window stays
// live. Every event reaches its connected handlers on the caller's thread
// before the call returns: Status while it works, then SendFailed or
// SendSuccesful.
//
// A SendMessage() made while another call of the same instance is still
// waiting (from a handler run by the local loop) is refused with SendFailed;
// OpenSession() there returns false; EndSession() there closes the session
// once the current call is over. Destroying the instance during a call ends
// the exchange at once and the call returns without further events;
// destroying it with a connection open says QUIT first (waiting a few
// seconds at most).
class SendMail : public QObject {
    Q_OBJECT

public:
    explicit SendMail(QObject* parent = nullptr);
    ~SendMail() override;

    QString ServerName;  // "host" or "host:port", port 25 when none; 465 means implicit TLS
    QString FromAddress;
    QString FromName;
    bool HtmlFormat = false;  // body is HTML, else plain text
    int ValidateAddress = 0;  // 1: ToAddress must have the form of an address
    QString AttachList;  // file paths joined by ";", "" for none
    bool NeedAuth = false;  // log on with AuthUser and AuthPassword (only over TLS)
    QString AuthUser;
    QString AuthPassword;
    QString ToAddress;
    QString SubjectText;
    QString BodyText;

    // Connects, greets, starts TLS and logs on; true when the connection stands.
    bool OpenSession();
    // Sends one message; raises SendSuccesful or SendFailed before it returns.
    void SendMessage();
    // Says QUIT and closes the connection.
    void EndSession();

    // Certificates to trust instead of the system's store (a PEM file), for
    // servers with a private certificate authority.
    void setCaFile(const QString& path);
    QString caFile() const { return m_caFile; }
    // Seconds allowed to connect, and to wait for an answer or for progress.
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    void setStallTimeout(int seconds) { m_stallTimeout = seconds; }
    int connectTimeout() const { return m_connectTimeout; }
    int stallTimeout() const { return m_stallTimeout; }
    bool isBusy() const { return m_busy; }
    // Why the last OpenSession() or SendMessage() failed when trying again
    // with the same settings would fail the same way (a refused logon, a
    // certificate that cannot be verified); empty otherwise. Never holds the password.
    QString sessionRefusal() const { return m_refusalText; }
    bool logonRefused() const;

signals:
    void Progress(int lPercentCompete);
    void SendFailed(const QString& Explanation);
    void SendSuccesful();
    void Status(const QString& status);

private:
    bool settings(SmtpSettings* out, QString* error) const;
    // Waits until the client reports the end of the exchange it was given;
    // empty when this instance was destroyed meanwhile.
    std::optional<SmtpOutcome> wait();
    void noteRefusal(const SmtpOutcome& outcome);
    void closeIfAsked();
    QString scrubbed(const QString& text) const;

    std::unique_ptr<SmtpClient> m_client;
    QEventLoop* m_loop = nullptr;
    std::unique_ptr<SmtpOutcome> m_outcome;  // the client's last report
    bool m_finished = false;  // ... not yet taken by wait()
    bool m_busy = false;  // a call of this instance is in progress
    bool m_closeAsked = false;  // an EndSession made during a call, not yet done
    QByteArray m_composed;  // the message being sent; its buffer serves every message
    mutable struct {
        bool read = false;
        QString text;  // ServerName as it was read
        bool valid = false;
        QString host;
        int port = 25;
    } m_server;
    QString m_caFile;
    int m_connectTimeout = 30;
    int m_stallTimeout = 60;
    SmtpRefusal m_refusal{};
    QString m_refusalText;
};
