#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The test SMTP server (smtp_server.py, python3-aiosmtpd under Debian's own
// python3) on 127.0.0.1 at a free port, in a folder of its own that holds the
// messages it received and its counters. Stopped when the object goes.
//
//     TestSmtpServer server;
//     TestSmtpServer::Options options;
//     options.refuseRcpt = QStringLiteral("^nobody@");
//     QVERIFY2(server.start(options), qPrintable(server.errorString()));
//     mail.ServerName = server.hostPort();
//     ...
//     QCOMPARE(server.connectionCount(), 1);
//     const QJsonObject m = server.parsedMessage(0);  // see parse_mail.py
class TestSmtpServer {
public:
    struct Options {
        bool starttls = false;  // offer STARTTLS (certificate: caFile())
        bool implicitTls = false;  // TLS from the first byte
        QString authUser;  // not empty: AUTH required, only over TLS
        QString authPassword;
        bool authInClear = false;  // offer AUTH without TLS too
        QString refuseMail;  // senders matching this regular expression get 550 to MAIL FROM
        QString refuseRcpt;  // recipients matching this regular expression get 550
        QString tempfailRcpt;  // ... get 451
        QString refuseData;  // ... make the DATA command get 554
        QString refuseMessage;  // ... make the message get 550 after its data
        QString closeRcpt;  // ... get 421, and the server closes the connection
        bool pipelining = false;  // offer PIPELINING
        QString stall;  // never answer at: greeting, ehlo, mail, rcpt, data, quit
        bool dropInData = false;  // cut the connection in the middle of the message data
        bool refuseAuth = false;  // every AUTH gets 535, repeating the client's last line
        QString authMechanism;  // "PLAIN" or "LOGIN": offer only that one
        bool requireFqdnHelo = false;  // refuse EHLO/HELO without a dotted name or an address literal
        quint16 port = 0;  // 0: a free port
    };

    TestSmtpServer() = default;
    ~TestSmtpServer();
    TestSmtpServer(const TestSmtpServer&) = delete;
    TestSmtpServer& operator=(const TestSmtpServer&) = delete;

    // Starts the server and waits until it listens; false with errorString() otherwise.
    bool start(const Options& options);
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString hostPort() const { return host() + QLatin1Char(':') + QString::number(m_port); }
    QString folder() const { return m_dir.path(); }
    // The test certificate authority, for a client to trust (with starttls or implicitTls).
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

    // Changes the behaviour for later commands; keys as in smtp_server.py's
    // control.json ("refuse_rcpt", "tempfail_rcpt", "pipelining", "stall", "drop_in_data", ...).
    void setControl(const QJsonObject& control);

    QJsonObject stats() const;
    int connectionCount() const;
    int messageCount() const;
    int commandCount(const QString& verb) const;  // e.g. "AUTH", "QUIT", "MAIL"
    int authAttempts() const;
    QStringList heloNames() const;  // what every EHLO or HELO gave, in order
    int authSuccesses() const;

    QStringList messageFiles() const;  // the .eml files, in order of arrival
    QByteArray message(int index) const;  // 0-based, bytes as received
    QJsonObject envelope(int index) const;  // mail_from, rcpt_tos, connection, tls, auth_user
    QJsonObject parsedMessage(int index) const;

    // parse_mail.py's reading of a message file; empty with *error on failure.
    static QJsonObject parseMail(const QString& emlPath, QString* error = nullptr);
    // PP_SYSTEM_PYTHON, else /usr/bin/python3.
    static QString python();
    // PP_TEST_SUPPORT_DIR, else this source file's folder.
    static QString supportDir();

private:
    QString messageBase(int index) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
