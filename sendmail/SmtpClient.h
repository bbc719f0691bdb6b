#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>

// Where and how to reach the server; taken from the component for every exchange.
struct SmtpSettings {
    QString host;  // name or address, IPv6 without brackets
    int port = 25;
    bool needAuth = false;
    QString user;
    QString password;
    QString caFile;           // empty: the system's certificate store
    int connectTimeout = 30;  // seconds
    int stallTimeout = 60;    // seconds without an answer or progress

    QString serverText() const;  // "host:port" for status texts
};

// Splits "host" or "host:port" ("[v6]" or "[v6]:port" for IPv6); false when
// the text names no usable server.
bool parseServerName(const QString& text, QString* host, int* port);

// Failures after which no further connection should be tried with the same
// settings: every attempt would be refused the same way, and servers lock an
// account that keeps failing to log on.
enum class SmtpRefusal {
    None,
    Logon,        // the server refused the user name or password
    Certificate,  // the server's certificate could not be verified
};

struct SmtpOutcome {
    bool ok = false;
    QString explanation;     // the server's reply, or the network, TLS or time-out cause
    bool connected = false;  // a connection is kept for the next exchange
    SmtpRefusal refusal = SmtpRefusal::None;
};

// The text with the password taken out, in clear and in the forms AUTH sends
// it in (base64 of the PLAIN message, of the LOGIN password), even inside a
// longer base64 word that a server repeats.
QString withoutSecret(QString text, const QString& user, const QString& password);

// The name EHLO gives for a connection whose local end is `localAddress`: the
// machine's fully qualified name when it has one, else the address literal
// ("[192.0.2.1]", "[IPv6:2001:db8::1]").
QByteArray ehloNameFor(const QByteArray& fullyQualifiedName, const QString& localAddress);

// The SMTP dialogue through libcurl. One easy handle, reused for every
// exchange, keeps its connection alive between messages; a multi handle runs
// it so that abort() can end a wait at once. Used on one thread only, except
// abort().
class SmtpClient {
public:
    using StatusFn = std::function<void(const QString&)>;
    using ProgressFn = std::function<void(int)>;

    SmtpClient(StatusFn status, ProgressFn progress);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Connects, greets, starts TLS and logs on, and keeps the connection.
    SmtpOutcome open(const SmtpSettings& settings);
    // One message over the kept connection, or over a new one when there is none.
    SmtpOutcome send(const SmtpSettings& settings, const QString& from, const QString& to,
                     const QByteArray& message);
    // QUIT and close whatever connection is kept.
    void close();
    bool isConnected() const { return m_connected; }

    // Thread-safe: the current exchange and every later one stop at once.
    void abort();

private:
    SmtpOutcome perform(const SmtpSettings& settings);
    void prepare(const SmtpSettings& settings);
    QString explain(CURLcode code) const;
    QByteArray greetingName(const SmtpSettings& settings) const;

    static int debugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    static size_t readCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t discardCallback(char* data, size_t size, size_t count, void* self);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);
    void onServerLine(const QByteArray& line);
    void onCommand(const QByteArray& line);

    StatusFn m_status;
    ProgressFn m_progress;
    std::mutex m_multiMutex;  // guards m_multi against abort() from another thread
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_recipients = nullptr;
    std::atomic<bool> m_aborted{false};
    // curl's sockets, so that abort() can shut them: that ends even the
    // waits curl makes without calling back (a QUIT on close, say).
    std::mutex m_socketMutex;
    std::set<curl_socket_t> m_sockets;
    bool m_connected = false;
    QString m_caFile;
    QByteArray m_ehlo;  // the greeting of the kept connection

    // The current exchange.
    SmtpSettings m_settings;
    QString m_to;
    QByteArray m_body;
    qsizetype m_bodyPos = 0;
    int m_lastPercent = -1;
    bool m_connecting = false;  // this exchange makes a new connection
    QList<QByteArray> m_reply;  // the server's latest reply, line by line
    bool m_replyComplete = true;
    QList<QByteArray> m_refusal;  // the latest 4xx or 5xx reply the server did not take back
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};
