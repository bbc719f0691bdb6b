#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

// Where and how to reach the server; taken from the component for every exchange.
struct SmtpSettings {
    QString host;  // name or address, IPv6 without brackets
    int port = 25;
    bool needAuth = false;
    QString user;
    QString password;
    QString caFile;  // empty: the system's certificate store
    int connectTimeout = 30;  // seconds
    int stallTimeout = 60;  // seconds without an answer or progress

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
    Logon,  // the server refused the user name or password
    Certificate,  // the server's certificate could not be verified
};

struct SmtpOutcome {
    bool ok = false;
    QString explanation;  // the server's reply, or the network, TLS or time-out cause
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

// The SMTP dialogue, on the thread that owns the client and driven by its
// event loop: nothing here blocks but the destructor's short farewell.
//
// libcurl makes each connection (TCP, implicit TLS or STARTTLS, greeting,
// EHLO) through its multi interface, watched by socket notifiers and a timer.
// The logon and the mail transactions are ours, over that connection, so that
// a refused sender, recipient or message fails that message alone and leaves
// the session open (RSET), and a refused logon is followed by QUIT. Commands
// are pipelined (RFC 2920) when the server offers it.
//
// Each of open(), send() and close() starts one exchange and reports its end
// once through `done`; status and progress texts come before it. Reports are
// made only when the client has finished its own work of the moment, so a
// handler may destroy it.
class SmtpClient : public QObject {
    Q_OBJECT

public:
    using StatusFn = std::function<void(const QString&)>;
    using ProgressFn = std::function<void(int)>;
    using DoneFn = std::function<void(const SmtpOutcome&)>;

    SmtpClient(StatusFn status, ProgressFn progress, DoneFn done);
    // An idle kept connection says QUIT first, waiting a few seconds at most;
    // one in the middle of an exchange is cut.
    ~SmtpClient() override;
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Connects, greets, starts TLS and logs on, and keeps the connection.
    void open(const SmtpSettings& settings);
    // One message over the kept connection, or over a new one when there is
    // none or it turns out closed. `from` and `to` are ASCII addresses, the
    // message has CR LF line ends.
    void send(const SmtpSettings& settings, const QByteArray& from, const QByteArray& to, const QByteArray& message);
    // QUIT and close whatever connection is kept.
    void close();
    // Ends the current exchange and the connection at once, without a report.
    void abort();

    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_op != Op::None; }

private:
    enum class Op { None, Open, Send, Close };
    // What a reply the server still owes us answers.
    enum class Step { AuthLogin, AuthCram, AuthFinal, Mail, Rcpt, Data, Body, Discard, Rset, Quit };
    // What follows the server's answer to QUIT.
    enum class AfterQuit { Close, Fail, Reconnect };
    struct Report {
        enum Kind { Status, Progress, Done } kind = Status;
        QString text;
        int percent = 0;
        SmtpOutcome outcome;
    };
    struct CurlWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    bool begin(Op op, const SmtpSettings& settings);

    // Connecting, through curl.
    struct NameLookup;
    void startConnect();
    void nameFound(QByteArray name);
    void dropLookup();
    void connectThroughCurl();
    void prepareHandle();
    void curlSocket(curl_socket_t socket, int what);
    void curlAction(curl_socket_t socket, int events);
    void curlFinished(CURLcode result);
    void dropCurlWatches();
    QString explain(CURLcode code) const;
    void onServerLine(const QByteArray& line);
    void onCommand(const QByteArray& line);
    static int debugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int timerCallback(CURLM* multi, long milliseconds, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);

    // The dialogue over the connection.
    void connectionReady();
    void startLogon();
    void startTransaction();
    void sendBody();
    void sendReset();
    void sendQuit(AfterQuit then);
    void afterQuit();
    void command(std::initializer_list<QByteArrayView> parts, Step expect);
    void writeOut();
    void readIn();
    void takeReplies();
    void onReply(Step step, int code, QByteArrayView reply);
    void onLogonReply(Step step, int code, QByteArrayView reply);
    void onTransactionReply(Step step, int code, QByteArrayView reply);
    void lostConnection(const QString& why);
    void noProgress();
    void quitBeforeClosing(int milliseconds);

    // The end of an exchange.
    void succeed();
    void fail(const QString& explanation, SmtpRefusal refusal = SmtpRefusal::None);
    void finish(SmtpOutcome outcome);
    void dropConnection();
    void status(const QString& text);
    void report();

    bool sameServer(const SmtpSettings& settings) const;

    StatusFn m_status;
    ProgressFn m_progress;
    DoneFn m_done;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    bool m_handleAdded = false;  // m_easy is in m_multi: connecting, or holding the connection
    std::map<curl_socket_t, CurlWatch> m_curlWatches;
    QTimer m_curlTimer;
    std::shared_ptr<NameLookup> m_lookup;  // the greeting name being looked up
    QSocketNotifier* m_lookupDone = nullptr;
    QTimer m_lookupTimer;
    QString m_caFile;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    // What the connecting dialogue showed (curl's debug callback).
    QList<QByteArray> m_reply;  // the server's latest reply, line by line
    bool m_replyComplete = true;
    QList<QByteArray> m_refusal;  // the latest 4xx or 5xx reply the server did not take back
    QByteArray m_lastVerb;
    bool m_tlsStarted = false;  // the server took STARTTLS
    QList<QByteArray> m_extensions;  // the lines of the last EHLO reply

    // The connection, once made.
    bool m_connected = false;  // greeted (and logged on): ready for a transaction
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    bool m_tls = false;  // over TLS, which may hold bytes the socket no longer shows
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    SmtpSettings m_server;  // what the connection was made with
    QByteArray m_ehlo;
    bool m_pipelining = false;
    bool m_sizeOffered = false;
    bool m_authOffered = false;
    QList<QByteArray> m_authMechanisms;
    QByteArray m_in;
    qsizetype m_inPos = 0;  // first byte not yet taken
    qsizetype m_replyPos = 0;  // first byte of the reply being read
    QByteArray m_out;
    qsizetype m_outPos = 0;
    qsizetype m_bodyEnd = -1;  // in m_out while the message is written, for the progress
    bool m_outHoldsSecret = false;
    int m_lastPercent = -1;
    Step m_expected[8] = {};
    int m_expectedCount = 0;
    QElapsedTimer m_sinceProgress;
    QTimer m_watchdog;

    // The current exchange.
    Op m_op = Op::None;
    SmtpSettings m_settings;
    QByteArray m_from;
    QByteArray m_to;
    QByteArray m_message;
    bool m_keptConnection = false;  // it began on a connection kept from before
    bool m_accepted = false;  // the server took a command of this transaction
    bool m_retried = false;
    QString m_failure;  // the first refusal of the transaction
    SmtpRefusal m_failureKind = SmtpRefusal::None;
    AfterQuit m_afterQuit = AfterQuit::Close;

    std::vector<Report> m_reports;
    bool m_reporting = false;
};
