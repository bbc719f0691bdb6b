/*
 * Speaks SMTP over one connection, driven by the caller's event loop. curl opens the connection up
 * to EHLO and STARTTLS while the debug callback collects the server's replies; curlFinished() then
 * takes the socket over for logon, messages and QUIT. command() queues bytes in m_out and the
 * awaited Step in m_expected, writeOut() sends them, readIn() and takeReplies() match a reply to
 * the oldest Step, and the reply handlers queue what comes next. An exchange ends in finish().
 * Status, progress and outcome wait in m_reports until report(), called last, hands them to the
 * callbacks.
 */
#include "sendmail/SmtpClient.h"

#include <QDeadlineTimer>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What one write hands to curl; a TLS write that must wait is repeated with the same bytes.
constexpr qsizetype kWriteChunk = 64 * 1024;
// A reply longer than this is no SMTP reply.
constexpr qsizetype kReplyLimit = 64 * 1024;
// How long destruction waits for the answer to its QUIT.
constexpr int kQuitGraceMs = 3000;

// curl_global_init() sets up state for the whole process, so the flag lets every client call this
// while the set-up runs a single time.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::atomic<bool> fullyQualifiedNameFound{false};

// This machine's fully qualified name, "" when it has none (a bare name like
// "vm" is refused by servers that want a qualified one). Found once; the
// first time may ask the DNS.
QByteArray fullyQualifiedName()
{
    static const QByteArray name = [] {
        static const QRegularExpression hostName(QRegularExpression::anchoredPattern(
            QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+")));
        char machine[256] = {};
        // The last byte of the zeroed buffer is held back: gethostname() may cut a long name
        // without ending it, and the text then still ends there.
        if (gethostname(machine, sizeof machine - 1) != 0)
            return QByteArray();
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        QByteArray candidate = machine;
        if (getaddrinfo(machine, nullptr, &hints, &found) == 0) {
            if (found && found->ai_canonname)
                candidate = found->ai_canonname;
            freeaddrinfo(found);
        }
        const QString text = QString::fromLatin1(candidate);
        // The pattern asks for at least one dot, so "vm" fails and "vm.example.org" passes.
        // "localhost.localdomain" would pass too, but says nothing about this machine, hence the
        // test of the prefix.
        if (!hostName.match(text).hasMatch() || text.startsWith(QLatin1String("localhost"), Qt::CaseInsensitive))
            return QByteArray();
        return candidate;
    }();
    // Set only after the static name is made. Whoever reads true can call fullyQualifiedName()
    // without waiting for the DNS or for another thread that is still finding the name.
    fullyQualifiedNameFound = true;
    return name;
}

// The address this machine's end of a connection to host:port will have.
QString localAddressTowards(const SmtpSettings& s)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(s.host.toUtf8().constData(), QByteArray::number(s.port).constData(), &hints, &found) != 0)
        return QString();
    QString address;
    // The first address that gives a route wins; one whose family this machine cannot use fails in
    // socket() or connect(), and the next is tried.
    for (addrinfo* a = found; a && address.isEmpty(); a = a->ai_next) {
        // A datagram socket "connected" sends nothing; it only picks the route.
        const int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* where = local.ss_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
            if (inet_ntop(local.ss_family, where, text, sizeof text))
                address = QString::fromLatin1(text);
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return address;
}

// The local address is looked for only when there is no qualified name, since that means resolving
// the server's name. This may block, and it runs on the lookup thread as well as on the caller's,
// so it uses nothing of the client.
QByteArray greetingNameFor(const SmtpSettings& s)
{
    const QByteArray name = fullyQualifiedName();
    return ehloNameFor(name, name.isEmpty() ? localAddressTowards(s) : QString());
}

// Whether finding the greeting name may wait for the DNS: unless this
// machine's name is known, it may, and without one so may the server's.
bool greetingNeedsLookup(const SmtpSettings& s)
{
    if (!fullyQualifiedNameFound)
        return true;
    if (!fullyQualifiedName().isEmpty())
        return false;
    // Large enough for both families: inet_pton() writes 4 bytes for IPv4 and 16 for IPv6. The
    // value is not used, only whether the host is a numeric address, which needs no DNS.
    in6_addr address;
    const QByteArray host = s.host.toLatin1();
    return inet_pton(AF_INET, host.constData(), &address) != 1 && inet_pton(AF_INET6, host.constData(), &address) != 1;
}

QByteArray urlFor(const SmtpSettings& s, const QByteArray& ehlo)
{
    const QByteArray scheme = s.port == 465 ? "smtps://" : "smtp://";
    const QByteArray host = s.host.contains(QLatin1Char(':')) ? "[" + s.host.toUtf8() + "]" : s.host.toUtf8();
    // The path is what curl greets with; brackets and colons of a literal are escaped for the URL.
    return scheme + host + ":" + QByteArray::number(s.port) + "/" + ehlo.toPercentEncoding();
}

// Reads the first three digits alone: "250-SIZE" goes 2, 25, 250. Anything shorter or not numeric
// gives 0, which takeReplies() refuses as it does every code below 100.
int replyCode(QByteArrayView line)
{
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// A reply as one text: its code, then the text of its lines.
QString replyText(QByteArrayView reply)
{
    // The code is taken once, from the first line, and then cut from each line with its separator:
    // "550-No such\r\n550 user here" becomes "550 No such user here".
    QString text = QString::fromLatin1(reply.first(qMin<qsizetype>(3, reply.size())).toByteArray());
    for (qsizetype pos = 0; pos < reply.size();) {
        qsizetype end = reply.indexOf('\n', pos);
        if (end < 0)
            end = reply.size();
        const QString line = QString::fromUtf8(reply.sliced(pos, end - pos).toByteArray()).mid(4).trimmed();
        text += QLatin1Char(' ') + line;
        pos = end + 1;
    }
    return text;
}

}  // namespace

// Without a name, the greeting is an address literal in brackets. A colon marks IPv6, which needs
// its tag: "::1" gives "[IPv6:::1]". With no address either, the loopback literal is left.
QByteArray ehloNameFor(const QByteArray& fullyQualifiedName, const QString& localAddress)
{
    if (!fullyQualifiedName.isEmpty())
        return fullyQualifiedName;
    if (localAddress.contains(QLatin1Char(':')))
        return "[IPv6:" + localAddress.toLatin1() + "]";
    if (!localAddress.isEmpty())
        return "[" + localAddress.toLatin1() + "]";
    return "[127.0.0.1]";
}

QString withoutSecret(QString text, const QString& user, const QString& password)
{
    if (password.isEmpty() || text.isEmpty())
        return text;
    const QString mask = QStringLiteral("********");
    const QByteArray secret = password.toUtf8();
    // Whole encodings first, then any base64 word that decodes to something
    // holding the password or a PLAIN logon of this user.
    const QByteArray plainLogon = QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0');
    // The three forms in which a logon can show: PLAIN without and with the user as the identity
    // to act for, and the password alone, as LOGIN sends it.
    for (const QByteArray& encoded :
         {(plainLogon + secret).toBase64(), (user.toUtf8() + plainLogon + secret).toBase64(), secret.toBase64()})
        text.replace(QString::fromLatin1(encoded), mask);
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9+/]{4,}={0,2}"));
    QString cleaned;
    qsizetype last = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray decoded = QByteArray::fromBase64(m.captured().toLatin1());
        // With an empty user, plainLogon would be two zero bytes, which unrelated data can hold,
        // so that test then counts for nothing.
        if (!decoded.contains(secret) && (user.isEmpty() || !decoded.contains(plainLogon)))
            continue;
        cleaned += QStringView(text).mid(last, m.capturedStart() - last);
        cleaned += mask;
        last = m.capturedEnd();
    }
    // last is the end of the latest masked word, so 0 means that nothing was masked and the text
    // stands as it is.
    if (last > 0) {
        cleaned += QStringView(text).mid(last);
        text = cleaned;
    }
    // The plain password comes last. Replaced earlier, a short one could hit letters inside a
    // base64 word and break it up, and the word would no longer decode to something recognizable.
    text.replace(password, mask);
    return text;
}

QString SmtpSettings::serverText() const
{
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

bool parseServerName(const QString& text, QString* host, int* port)
{
    // Host names, IPv4 and bracketed IPv6 addresses; nothing that could
    // change the meaning of the URL handed to curl.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:\\[([0-9A-Fa-f:.]+)\\]|([^\\s/\\\\@?#:\\[\\]%]+))(?::([0-9]{1,5}))?")));
    // Group 1 is a bracketed IPv6 address, group 2 any other host, group 3 the port:
    // "mail.example.org:587" fills 2 and 3. A bare "::1" does not match, as group 2 takes no colon
    // and the last part would be unclear.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    *host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    *port = 25;
    if (!m.captured(3).isEmpty()) {
        *port = m.captured(3).toInt();
        // Five digits reach 99999, so the number fits an int but not always a port. The host and
        // port are already written when this returns false; callers go by the result alone.
        if (*port < 1 || *port > 65535)
            return false;
    }
    return true;
}

SmtpClient::SmtpClient(StatusFn status, ProgressFn progress, DoneFn done)
    : m_status(std::move(status))
    , m_progress(std::move(progress))
    , m_done(std::move(done))
{
    initCurlOnce();
    m_multi = curl_multi_init();
    // A session is one connection.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 1L);
    // curl does no waiting of its own here: through these two callbacks it says which sockets and
    // which time-out it wants watched, and the notifiers and m_curlTimer bring it back through
    // curlAction().
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &SmtpClient::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &SmtpClient::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_curlTimer.setSingleShot(true);
    // Here and in the other handlers report() comes last. It runs the owner's callbacks, which may
    // destroy this client, so no member may be used after it.
    connect(&m_curlTimer, &QTimer::timeout, this, [this] {
        curlAction(CURL_SOCKET_TIMEOUT, 0);
        report();
    });
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        noProgress();
        report();
    });
    // Runs out when the lookup of the greeting name takes too long; with neither name nor address,
    // ehloNameFor() gives the loopback literal.
    m_lookupTimer.setSingleShot(true);
    connect(&m_lookupTimer, &QTimer::timeout, this, [this] {
        nameFound(ehloNameFor(QByteArray(), QString()));
        report();
    });
}

SmtpClient::~SmtpClient()
{
    // QUIT is said only in an idle session. During an exchange its answer could not be told from
    // the replies still due, so the connection is just dropped. With a stall time-out of 60
    // seconds the wait is min(3000, 60000) = 3000 ms.
    if (m_connected && m_op == Op::None)
        quitBeforeClosing(qMin(kQuitGraceMs, m_server.stallTimeout * 1000));
    m_reports.clear();
    // The order matters to curl: the easy handle leaves the multi handle first, then it is freed,
    // and the multi handle goes last.
    dropConnection();
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

// Compares what the connection was made, checked and logged on with. The time-outs are left out:
// they change nothing about an open connection, so new ones do not cost a reconnect.
bool SmtpClient::sameServer(const SmtpSettings& s) const
{
    return s.host == m_server.host && s.port == m_server.port && s.needAuth == m_server.needAuth
        && s.user == m_server.user && s.password == m_server.password && s.caFile == m_server.caFile;
}

void SmtpClient::open(const SmtpSettings& settings)
{
    if (begin(Op::Open, settings))
        succeed();
    report();
}

void SmtpClient::send(const SmtpSettings& settings, const QByteArray& from, const QByteArray& to,
                      const QByteArray& message)
{
    m_from = from;
    m_to = to;
    // Shares the caller's bytes instead of copying them. finish() lets go of them, after which the
    // caller can refill its buffer in place.
    m_message = message;
    if (begin(Op::Send, settings))
        startTransaction();
    report();
}

// Starts an exchange: true when the kept connection serves it; otherwise a new
// connection is on its way (after a QUIT to one made with other settings), and
// the exchange goes on once it stands.
bool SmtpClient::begin(Op op, const SmtpSettings& settings)
{
    m_op = op;
    m_settings = settings;
    // m_retried and m_keptConnection together allow one replacement per message: only a connection
    // kept from before may be replaced, and only once.
    m_retried = false;
    m_keptConnection = m_connected && sameServer(settings);
    if (m_keptConnection)
        return true;
    // The QUIT still goes to the old server: m_server keeps its settings until startConnect()
    // takes over m_settings.
    if (m_connected)
        sendQuit(AfterQuit::Reconnect);
    else
        startConnect();
    return false;
}

void SmtpClient::close()
{
    m_op = Op::Close;
    if (m_connected) {
        status(QStringLiteral("Closing the connection to %1 ...").arg(m_server.serverText()));
        sendQuit(AfterQuit::Close);
    } else {
        // Nothing to say goodbye to. This clears what an unfinished attempt may have left, and the
        // exchange succeeds without a status text.
        dropConnection();
        succeed();
    }
    report();
}

// Ends without a Done report, unlike the other ways out: the caller is going away and has to wake
// its own waiting loop.
void SmtpClient::abort()
{
    m_op = Op::None;
    m_reports.clear();
    dropConnection();
}

// --- Connecting, through curl ----------------------------------------------

void SmtpClient::prepareHandle()
{
    if (m_easy && m_settings.caFile != m_caFile) {
        // The trusted certificates are part of what a connection is checked with.
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    // Options that stay the same are set once per handle; those that follow the settings are set
    // below before every connection.
    if (!m_easy) {
        m_easy = curl_easy_init();
        m_caFile = m_settings.caFile;
        CURL* h = m_easy;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
        // curl makes the connection up to EHLO (and STARTTLS); the rest is ours.
        curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
        // The debug callback is how we see the server's replies while curl
        // connects. It receives curl's commands too: those are only looked at
        // for their first word.
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &SmtpClient::debugCallback);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &SmtpClient::openSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        // Both checks belong together: the first asks for a chain to a trusted authority, the
        // second for a certificate issued to this host name.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.toLocal8Bit().constData());
    }
    CURL* h = m_easy;
    // curl calls the debug callback only while this is on; curlFinished() turns it off once the
    // connection stands. The URL passed next may be a temporary, because curl copies strings.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_URL, urlFor(m_settings, m_ehlo).constData());
    // A password goes only over TLS: with a logon the connection must be
    // encrypted, otherwise TLS is used whenever the server offers it. curl
    // never gets the password: the logon is ours.
    curl_easy_setopt(h, CURLOPT_USE_SSL, m_settings.needAuth ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(m_settings.connectTimeout));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_settings.stallTimeout));
}

// The greeting name, looked up on a thread of its own when that may ask the
// DNS, which can keep a caller waiting for many seconds; the thread says it is
// done through a pipe that a socket notifier watches.
struct SmtpClient::NameLookup {
    // -1 means not opened. The client and the thread share this object, and the last to let go
    // closes the pipe. A lookup that was given up therefore still writes to its own pipe and not
    // to a descriptor that has since been reused.
    int pipe[2] = {-1, -1};
    std::atomic<bool> done{false};
    QByteArray name;
    ~NameLookup()
    {
        for (int fd : pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

void SmtpClient::startConnect()
{
    // A handle still in the multi handle belongs to an earlier connection and cannot be added a
    // second time.
    if (m_handleAdded)
        dropConnection();
    // From here on m_server names the server of this connection, for texts, logon and later
    // comparisons, while m_settings may already change with the next exchange.
    m_server = m_settings;
    status(QStringLiteral("Connecting to %1 ...").arg(m_settings.serverText()));
    std::shared_ptr<NameLookup> lookup;
    if (greetingNeedsLookup(m_settings)) {
        lookup = std::make_shared<NameLookup>();
        // Without a pipe the thread could not report back, so the name is then looked up right
        // here, at the price of a possible wait.
        if (::pipe2(lookup->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            lookup.reset();
    }
    if (!lookup) {
        m_ehlo = greetingNameFor(m_settings);
        connectThroughCurl();
        return;
    }
    m_lookup = lookup;
    m_lookupDone = new QSocketNotifier(lookup->pipe[0], QSocketNotifier::Read, this);
    connect(m_lookupDone, &QSocketNotifier::activated, this, [this] {
        if (m_lookup && m_lookup->done)
            nameFound(m_lookup->name);
        report();
    });
    // A lookup that takes longer than a connection may is given up: the
    // connection goes on with the loopback literal, as when nothing is known.
    m_lookupTimer.start(m_settings.connectTimeout * 1000);
    // The thread is detached and gets copies of all it uses, never the client, which may be gone
    // before the DNS answers. A name found too late still serves later connections, because
    // fullyQualifiedName() keeps it.
    std::thread([lookup, settings = m_settings] {
        lookup->name = greetingNameFor(settings);
        // Set after the name is written: the client reads the name only once it sees this flag, so
        // the other order would let it read a half-written one.
        lookup->done = true;
        const char done = 1;
        [[maybe_unused]] const ssize_t written = ::write(lookup->pipe[1], &done, 1);
    }).detach();
}

void SmtpClient::dropLookup()
{
    m_lookupTimer.stop();
    if (m_lookupDone) {
        // Disabled at once, as the pipe may close below, but deleted later, because this can run
        // inside the notifier's own signal.
        m_lookupDone->setEnabled(false);
        m_lookupDone->deleteLater();
        m_lookupDone = nullptr;
    }
    m_lookup.reset();
}

void SmtpClient::nameFound(QByteArray name)
{
    // Taken by value: dropping the lookup may free the name it was given.
    dropLookup();
    m_ehlo = name;
    connectThroughCurl();
}

void SmtpClient::connectThroughCurl()
{
    prepareHandle();
    m_reply.clear();
    // Makes the first line, the server's greeting, start a new reply. All that the debug callback
    // collects is reset here, or an earlier attempt's refusal could explain this one's failure.
    m_replyComplete = true;
    m_refusal.clear();
    m_lastVerb.clear();
    m_tlsStarted = false;
    m_extensions.clear();
    m_errorBuffer[0] = '\0';
    // A timer that curl sets during this call fires only from the event loop, when m_handleAdded
    // is already true; curlAction() ignores calls without that flag.
    const CURLMcode added = curl_multi_add_handle(m_multi, m_easy);
    if (added != CURLM_OK) {
        fail(QString::fromUtf8(curl_multi_strerror(added)));
        return;
    }
    // curl asks for a time-out of 0 at once, and goes on from there.
    m_handleAdded = true;
}

int SmtpClient::socketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<SmtpClient*>(self)->curlSocket(socket, what);
    return 0;
}

int SmtpClient::timerCallback(CURLM*, long milliseconds, void* self)
{
    QTimer& timer = static_cast<SmtpClient*>(self)->m_curlTimer;
    // A negative value means that curl wants no timer. The cap of one day, 86,400,000 ms, keeps
    // the value within an int, where a larger long could overflow.
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(int(qMin<long>(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

void SmtpClient::curlSocket(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_curlWatches.find(socket);
        if (found == m_curlWatches.end())
            return;
        for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
            if (notifier) {
                // curl may call this from within the notifier's own signal, so the notifier is
                // silenced now and deleted once control is back in the event loop.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_curlWatches.erase(found);
        return;
    }
    // Creates an empty entry for a socket that curl names for the first time.
    CurlWatch& watch = m_curlWatches[socket];
    // A notifier is made when its direction is first wanted and afterwards only switched on and
    // off, as curl changes its mind often during a TLS handshake.
    const auto watchFor = [this, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type, int event,
                                         bool wanted) {
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] {
                curlAction(socket, event);
                report();
            });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    };
    // CURL_POLL_INOUT is 3, the bits of CURL_POLL_IN (1) and CURL_POLL_OUT (2) together, so
    // testing single bits covers all combinations.
    watchFor(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
    watchFor(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void SmtpClient::dropCurlWatches()
{
    for (auto& [socket, watch] : m_curlWatches) {
        for (QSocketNotifier* notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
    m_curlWatches.clear();
}

void SmtpClient::curlAction(curl_socket_t socket, int events)
{
    // Once curlFinished() has taken the socket over, curl must not be driven any more; a late
    // timer or notifier ends here.
    if (!m_handleAdded || m_socket != CURL_SOCKET_BAD)
        return;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
            curlFinished(msg->data.result);
            // No further look at the messages: curlFinished() may have removed the handle they
            // speak of.
            return;
        }
    }
}

void SmtpClient::curlFinished(CURLcode result)
{
    m_curlTimer.stop();
    // curl is done with its sockets; the connection's own notifiers take over.
    dropCurlWatches();
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 0L);
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (result == CURLE_OK)
        curl_easy_getinfo(m_easy, CURLINFO_ACTIVESOCKET, &socket);
    // Also reached when curl reports success but has no socket left to give, because the server
    // closed in the meantime.
    if (socket == CURL_SOCKET_BAD) {
        const QString why = result == CURLE_OK
            ? QStringLiteral("The connection to %1 was lost.").arg(m_server.serverText())
            : explain(result);
        dropConnection();
        // Only a failed certificate check is marked as a refusal. Other failures, such as a
        // time-out, may pass, so the owner may well try again.
        fail(why, result == CURLE_PEER_FAILED_VERIFICATION ? SmtpRefusal::Certificate : SmtpRefusal::None);
        return;
    }
    m_socket = socket;
    // Either the port meant TLS from the start or the server agreed to STARTTLS. readIn() needs to
    // know, because TLS can hold bytes back inside curl.
    m_tls = m_server.port == 465 || m_tlsStarted;
    m_readable = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, [this] {
        readIn();
        report();
    });
    m_writable = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    // A socket can be written to nearly all the time, so this notifier would wake the loop without
    // end; writeOut() turns it on only while bytes are stuck.
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, [this] {
        writeOut();
        report();
    });
    // Looks eight times per stall time-out, but between every 100 ms and every second: 60 seconds
    // give 7500, cut to 1000 ms; 2 seconds give 250 ms.
    m_watchdog.start(qBound(100, m_server.stallTimeout * 1000 / 8, 1000));
    m_sinceProgress.start();

    m_pipelining = false;
    m_sizeOffered = false;
    m_authOffered = false;
    m_authMechanisms.clear();
    // Starts at 1 because the first line of the EHLO reply holds the server's name, not an
    // extension.
    for (qsizetype i = 1; i < m_extensions.size(); ++i) {
        const QByteArray keyword = m_extensions.at(i).mid(4).trimmed().toUpper();
        const QList<QByteArray> words = keyword.split(' ');
        if (keyword == "PIPELINING")
            m_pipelining = true;
        else if (words.first() == "SIZE")
            m_sizeOffered = true;
        else if (words.first() == "AUTH" || keyword.startsWith("AUTH=")) {
            m_authOffered = true;
            // Some servers announce "AUTH=LOGIN PLAIN" next to or instead of "AUTH LOGIN PLAIN".
            // Both give LOGIN and PLAIN; a method listed twice does no harm, as the list is only
            // searched.
            m_authMechanisms += keyword.startsWith("AUTH=") ? keyword.mid(5).split(' ') : words.mid(1);
        }
    }
    // A server that offers no logon takes mail without one.
    if (m_server.needAuth && m_authOffered)
        startLogon();
    else
        connectionReady();
}

QString SmtpClient::explain(CURLcode code) const
{
    if (!m_refusal.isEmpty())
        return replyText(m_refusal.join('\n'));  // the server's own reply
    // curl's error buffer holds the details of this attempt; when it is empty, the general text
    // for the code stands in.
    const QString detail = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                                            : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        if (m_settings.needAuth)
            return QStringLiteral("%1 offers no encryption (STARTTLS), and the password is sent only over an "
                                  "encrypted connection: %2")
                .arg(m_settings.serverText(), detail);
        return detail;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("No answer from %1 in time: %2").arg(m_settings.serverText(), detail);
    default: return detail;
    }
}

int SmtpClient::debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    auto* client = static_cast<SmtpClient*>(self);
    const char* const end = data + size;
    // curl's data has no closing zero and may hold several lines, so it is cut at line feeds
    // within its size, and a last line without one ends at the end.
    for (const char* line = data; line < end;) {
        const char* next = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        next = next ? next + 1 : end;
        qsizetype length = next - line;
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            --length;
        if (length > 0) {
            if (type == CURLINFO_HEADER_IN)
                client->onServerLine(QByteArray(line, length));
            else
                client->onCommand(QByteArray(line, std::min<qsizetype>(length, 16)));
        }
        line = next;
    }
    return 0;
}

void SmtpClient::onServerLine(const QByteArray& line)
{
    // A reply is lines "250-..." ending with "250 ..."; the next line starts a new one.
    if (m_replyComplete)
        m_reply.clear();
    m_reply.append(line);
    // "250-SIZE" goes on; "250 OK" and a bare "250" end the reply.
    m_replyComplete = !(line.size() > 3 && line.at(3) == '-');
    if (!m_replyComplete)
        return;
    const int code = replyCode(m_reply.first());
    // Only the server's 220 makes the connection encrypted; the command alone may still be
    // refused.
    if (m_lastVerb == "STARTTLS" && code == 220)
        m_tlsStarted = true;
    // curl greets again after STARTTLS, and that reply replaces the first, so the extensions used
    // later are those offered under TLS. A HELO empties the list, as it offers none.
    if (m_lastVerb == "EHLO" || m_lastVerb == "HELO")
        m_extensions = code == 250 && m_lastVerb == "EHLO" ? m_reply : QList<QByteArray>();
    // A later positive reply means curl went on (HELO after a refused EHLO).
    if (code >= 400)
        m_refusal = m_reply;
    else
        m_refusal.clear();
}

void SmtpClient::onCommand(const QByteArray& line)
{
    // Only the command word.
    const qsizetype blank = line.indexOf(' ');
    m_lastVerb = (blank < 0 ? line : line.left(blank)).toUpper();
    if (m_lastVerb == "STARTTLS")
        status(QStringLiteral("Starting TLS with %1 ...").arg(m_server.serverText()));
}

curl_socket_t SmtpClient::openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    // Not inherited by programs the desktop starts for the user.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// --- The dialogue over the connection --------------------------------------

void SmtpClient::connectionReady()
{
    // Reached when no logon is needed or when it was accepted. A waiting message goes on from
    // here; an OpenSession() has what it wanted and ends.
    m_connected = true;
    if (m_op == Op::Send) {
        startTransaction();
        return;
    }
    if (m_op == Op::Open)
        status(QStringLiteral("Connected to %1.").arg(m_server.serverText()));
    succeed();
}

void SmtpClient::startLogon()
{
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    const auto offered = [this](const char* mechanism) { return m_authMechanisms.contains(mechanism); };
    // The reason is stored and QUIT is said first; afterQuit() then reports the failure.
    if (!offered("PLAIN") && !offered("LOGIN") && !offered("CRAM-MD5")) {
        m_failure = QStringLiteral("%1 offers no logon method this program knows (AUTH %2).")
                        .arg(m_server.serverText(), QString::fromLatin1(m_authMechanisms.join(' ')));
        m_failureKind = SmtpRefusal::Logon;
        sendQuit(AfterQuit::Fail);
        return;
    }
    status(QStringLiteral("Logging on to %1 as %2 ...").arg(m_server.serverText(), m_server.user));
    // Must be set before the bytes are written, as writeOut() looks at it when all is sent and
    // then overwrites the buffer with zeros.
    m_outHoldsSecret = true;
    // PLAIN comes first because it takes a single exchange: zero byte, user, zero byte, password,
    // all in base64. LOGIN sends the name with the command and waits to be asked for the password;
    // CRAM-MD5 has to wait for the server's challenge.
    if (offered("PLAIN"))
        command({"AUTH PLAIN ", (QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64()},
                Step::AuthFinal);
    else if (offered("LOGIN"))
        command({"AUTH LOGIN ", user.toBase64()}, Step::AuthLogin);
    else
        command({"AUTH CRAM-MD5"}, Step::AuthCram);
    writeOut();
}

void SmtpClient::startTransaction()
{
    m_accepted = false;
    // A failure left from an earlier message in this session would otherwise make
    // onTransactionReply() discard this one.
    m_failure.clear();
    m_failureKind = SmtpRefusal::None;
    status(QStringLiteral("Sending the message to %1 ...").arg(QString::fromLatin1(m_to)));
    char size[32];
    // Tells the server the size in advance, as " SIZE=1234", so it can refuse before the body is
    // sent. When it does not offer SIZE the length is 0, and the unset buffer is not read.
    const int sizeLength = m_sizeOffered ? std::snprintf(size, sizeof size, " SIZE=%lld", qint64(m_message.size())) : 0;
    command({"MAIL FROM:<", m_from, ">", QByteArrayView(size, sizeLength)}, Step::Mail);
    if (m_pipelining) {
        // RFC 2920: the three go out together; their replies come in order.
        command({"RCPT TO:<", m_to, ">"}, Step::Rcpt);
        command({"DATA"}, Step::Data);
    }
    writeOut();
}

void SmtpClient::sendBody()
{
    // Dot-stuffed, and ended by a line with a dot alone (RFC 5321 4.5.2).
    const char* p = m_message.constData();
    const char* const end = p + m_message.size();
    // Room for the body, some added dots and the end mark, so that the appends below rarely need
    // to move a large buffer.
    m_out.reserve(m_out.size() + m_message.size() + m_message.size() / 16 + 8);
    const char* span = p;
    // The first line has no line feed before it, so the loop below would miss a dot there.
    if (p < end && *p == '.')
        m_out.append('.');
    // Copies in stretches that end where a dot has to be added. In "a\r\n.b\r\n" the line feed at
    // 2 puts p on the dot: "a\r\n" and a dot are appended, span moves to 3, and the rest follows
    // after the loop, giving "a\r\n..b\r\n".
    while (const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
        p = newline + 1;
        if (p < end && *p == '.') {
            m_out.append(span, p - span);
            m_out.append('.');
            span = p;
        }
    }
    m_out.append(span, end - span);
    // The closing dot has to stand on a line of its own. An empty message needs no line end, since
    // the dot then directly follows the DATA line.
    if (!m_message.isEmpty() && !m_message.endsWith("\r\n"))
        m_out.append("\r\n");
    // Marks the end of the body within m_out; writeOut() measures progress against it and leaves
    // the closing dot out.
    m_bodyEnd = m_out.size();
    m_lastPercent = 0;
    command({"."}, Step::Body);
    writeOut();
}

// The message is reported as failed only when RSET is answered, so m_failure must be set before
// this is called.
void SmtpClient::sendReset()
{
    command({"RSET"}, Step::Rset);
    writeOut();
}

// The choice made here is carried out by afterQuit(), whether the server answers, closes or stays
// silent.
void SmtpClient::sendQuit(AfterQuit then)
{
    m_afterQuit = then;
    command({"QUIT"}, Step::Quit);
    writeOut();
}

void SmtpClient::command(std::initializer_list<QByteArrayView> parts, Step expect)
{
    for (QByteArrayView part : parts)
        m_out.append(part);
    m_out.append("\r\n");
    Q_ASSERT(m_expectedCount < int(std::size(m_expected)));
    // A reply does not say which command it answers; the order is the only link. So each command
    // that is queued adds exactly one Step, and three of them wait at once in a pipelined
    // transaction.
    m_expected[m_expectedCount++] = expect;
    m_sinceProgress.restart();
}

void SmtpClient::writeOut()
{
    while (m_socket != CURL_SOCKET_BAD && m_outPos < m_out.size()) {
        size_t sent = 0;
        const size_t chunk = size_t(qMin(kWriteChunk, m_out.size() - m_outPos));
        const CURLcode result = curl_easy_send(m_easy, m_out.constData() + m_outPos, chunk, &sent);
        // The socket is full. m_outPos stays, and the notifier brings us back to the same bytes
        // when there is room.
        if (result == CURLE_AGAIN) {
            m_writable->setEnabled(true);
            return;
        }
        if (result != CURLE_OK) {
            lostConnection(QStringLiteral("The connection to %1 was lost: %2")
                               .arg(m_server.serverText(), QString::fromUtf8(curl_easy_strerror(result))));
            return;
        }
        m_outPos += qsizetype(sent);
        m_sinceProgress.restart();
        if (m_outPos < m_bodyEnd) {
            // With a body end of 200000 and 65536 bytes sent this is 32. Equal values are not
            // reported again, and outside a body m_bodyEnd is -1, so commands report nothing.
            const int percent = int(m_outPos * 100 / m_bodyEnd);
            if (percent != m_lastPercent) {
                m_lastPercent = percent;
                m_reports.push_back({Report::Progress, QString(), percent, {}});
            }
        }
    }
    if (m_socket == CURL_SOCKET_BAD)
        return;
    m_writable->setEnabled(false);
    if (m_outHoldsSecret) {
        // Shrinking the buffer does not erase it, so the logon is overwritten first.
        std::memset(m_out.data(), 0, size_t(m_out.size()));
        m_outHoldsSecret = false;
    }
    m_out.resize(0);
    m_outPos = 0;
    m_bodyEnd = -1;
}

void SmtpClient::readIn()
{
    char buffer[16384];
    while (m_socket != CURL_SOCKET_BAD) {
        size_t received = 0;
        const CURLcode result = curl_easy_recv(m_easy, buffer, sizeof buffer, &received);
        if (result == CURLE_AGAIN)
            return;
        // Success with zero bytes is how curl tells that the server closed the connection.
        if (result != CURLE_OK || received == 0) {
            lostConnection(result != CURLE_OK
                               ? QStringLiteral("The connection to %1 was lost: %2")
                                     .arg(m_server.serverText(), QString::fromUtf8(curl_easy_strerror(result)))
                               : QStringLiteral("%1 closed the connection.").arg(m_server.serverText()));
            return;
        }
        m_sinceProgress.restart();
        if (m_expectedCount == 0) {
            // Nothing was asked: a server that speaks unasked is closing the
            // session (an idle time-out, 421). The next message connects again.
            dropConnection();
            // In an idle session the drop passes in silence; only an exchange in progress has
            // someone to tell.
            if (m_op != Op::None)
                fail(QStringLiteral("%1 sent what was not asked for.").arg(m_server.serverText()));
            return;
        }
        m_in.append(buffer, qsizetype(received));
        // This may drop the connection or begin a new one. Either way m_socket is then unset and
        // the loop ends.
        takeReplies();
        // Over TLS curl may hold decrypted bytes the socket no longer shows,
        // so reading goes on until curl has none; a plain connection's unread
        // bytes wake the notifier again.
        if (!m_tls && received < sizeof buffer)
            return;
    }
}

void SmtpClient::takeReplies()
{
    while (m_socket != CURL_SOCKET_BAD) {
        const char* const data = m_in.constData();
        const char* const newline = static_cast<const char*>(
            std::memchr(data + m_inPos, '\n', size_t(m_in.size() - m_inPos)));
        if (!newline) {
            // Stops a server that sends on without ever ending a line from filling the memory.
            if (m_in.size() - m_replyPos > kReplyLimit)
                lostConnection(QStringLiteral("%1 sent a reply too long to be SMTP.").arg(m_server.serverText()));
            break;
        }
        const qsizetype lineStart = m_inPos;
        qsizetype lineEnd = newline - data;
        m_inPos = lineEnd + 1;
        if (lineEnd > lineStart && data[lineEnd - 1] == '\r')
            --lineEnd;
        const QByteArrayView line(data + lineStart, lineEnd - lineStart);
        const int code = replyCode(line);
        const char separator = line.size() > 3 ? line[3] : ' ';
        // The fourth character must be a blank or a hyphen, so "2500 x" is refused although its
        // first three digits read as 250.
        if (code < 100 || (separator != ' ' && separator != '-')) {
            lostConnection(QStringLiteral("%1 sent a line that is no SMTP reply: %2")
                               .arg(m_server.serverText(),
                                    QString::fromUtf8(line.first(qMin<qsizetype>(line.size(), 80)).toByteArray())));
            return;
        }
        if (separator == '-')
            continue;
        // The view points into m_in, which dropConnection() empties, so the handlers make their
        // text from it before they drop anything.
        const QByteArrayView reply(data + m_replyPos, lineEnd - m_replyPos);
        m_replyPos = m_inPos;
        if (m_expectedCount == 0) {
            lostConnection(QStringLiteral("%1 sent a reply to no command.").arg(m_server.serverText()));
            return;
        }
        const Step step = m_expected[0];
        // Moves the rest up, {Mail, Rcpt, Data} becoming {Rcpt, Data}. This comes before
        // onReply(), which may queue new commands behind them.
        std::copy(m_expected + 1, m_expected + m_expectedCount, m_expected);
        --m_expectedCount;
        onReply(step, code, reply);
    }
    if (m_socket != CURL_SOCKET_BAD && m_inPos == m_in.size()) {
        m_in.resize(0);
        m_inPos = 0;
        m_replyPos = 0;
    }
}

void SmtpClient::onReply(Step step, int code, QByteArrayView reply)
{
    switch (step) {
    case Step::AuthLogin:
    case Step::AuthCram:
    case Step::AuthFinal: onLogonReply(step, code, reply); break;
    // Any answer to QUIT will do, whatever its code: the connection ends in either case.
    case Step::Quit: afterQuit(); break;
    default: onTransactionReply(step, code, reply); break;
    }
}

void SmtpClient::onLogonReply(Step step, int code, QByteArrayView reply)
{
    if (code == 235) {
        connectionReady();
        return;
    }
    if (code == 334 && step != Step::AuthFinal) {
        // The challenge is the base64 text after "334 "; qMin() guards against a reply that is the
        // bare code.
        const QByteArray challenge = QByteArray::fromBase64(
            reply.sliced(qMin<qsizetype>(4, reply.size())).toByteArray().trimmed());
        const QByteArray user = m_server.user.toUtf8();
        m_outHoldsSecret = true;
        if (step == Step::AuthCram) {
            // CRAM-MD5 proves the password without sending it: the challenge is hashed with the
            // password as the key, and "user digest" goes out in base64.
            const QByteArray digest = QMessageAuthenticationCode::hash(challenge, m_server.password.toUtf8(),
                                                                       QCryptographicHash::Md5)
                                          .toHex();
            command({(user + ' ' + digest).toBase64()}, Step::AuthFinal);
        } else if (challenge.toLower().startsWith("user")) {
            // A server that did not take the name with the command asks for it.
            command({user.toBase64()}, Step::AuthLogin);
        } else {
            command({m_server.password.toUtf8().toBase64()}, Step::AuthFinal);
        }
        writeOut();
        return;
    }
    if (code == 334) {
        // A challenge where none belongs: give the logon up (RFC 4954).
        command({"*"}, Step::AuthFinal);
        writeOut();
        return;
    }
    const QString why = replyText(reply);
    // The server is closing, so QUIT would be pointless, and the reply says nothing against the
    // password: the failure is not marked as a refused logon.
    if (code == 421) {
        dropConnection();
        fail(why);
        return;
    }
    // Refused: the session ends politely, and no further attempt would do better.
    m_failure = why;
    m_failureKind = SmtpRefusal::Logon;
    sendQuit(AfterQuit::Fail);
}

void SmtpClient::onTransactionReply(Step step, int code, QByteArrayView reply)
{
    // DATA is answered by 354, an invitation to go on; the other commands succeed with a code from
    // 200 to 299.
    const bool positive = step == Step::Data ? code == 354 : code >= 200 && code < 300;
    // From the first positive reply on, lostConnection() no longer starts over by itself.
    if (positive)
        m_accepted = true;
    if (code == 421) {
        // The server closes the session. A kept session that was closing when
        // this message came (an idle time-out, too many errors) is replaced once.
        const QString why = m_failure.isEmpty() ? replyText(reply) : m_failure;
        // Only at MAIL, the first command of a message, and only on a connection kept from before;
        // on a new one a 421 is the server's answer to us.
        const bool again = step == Step::Mail && m_keptConnection && !m_retried;
        dropConnection();
        if (again) {
            m_retried = true;
            m_keptConnection = false;
            startConnect();
        } else {
            fail(why);
        }
        return;
    }
    switch (step) {
    case Step::Mail:
    case Step::Rcpt:
        // Keeps the first refusal. With pipelining, a refused MAIL makes the server refuse RCPT
        // and DATA too, and those replies would hide the cause.
        if (!positive && m_failure.isEmpty())
            m_failure = replyText(reply);
        if (m_pipelining)
            return;  // the replies to the commands sent with it follow
        if (!positive) {
            sendReset();
            return;
        }
        if (step == Step::Mail)
            command({"RCPT TO:<", m_to, ">"}, Step::Rcpt);
        else
            command({"DATA"}, Step::Data);
        writeOut();
        return;
    case Step::Data:
        // Three cases: all accepted, so the body goes; 354 although a pipelined MAIL or RCPT was
        // refused; or DATA itself refused, where an earlier reason is kept if there is one.
        if (positive && m_failure.isEmpty()) {
            sendBody();
        } else if (positive) {
            // Ready for a message that nobody would get: end it at once.
            command({"."}, Step::Discard);
            writeOut();
        } else {
            if (m_failure.isEmpty())
                m_failure = replyText(reply);
            sendReset();
        }
        return;
    case Step::Body:
        // Either way the server has done with the transaction; the session goes on.
        if (positive)
            succeed();
        else
            fail(replyText(reply));
        return;
    case Step::Discard: sendReset(); return;
    case Step::Rset:
        // A session that will not reset is in no known state.
        if (!positive)
            dropConnection();
        fail(m_failure);
        return;
    default: return;
    }
}

void SmtpClient::afterQuit()
{
    // The connection goes before the outcome is reported, so that it says "not connected".
    // m_server is left alone and still names the old server.
    dropConnection();
    switch (m_afterQuit) {
    case AfterQuit::Close:
        status(QStringLiteral("Disconnected from %1.").arg(m_server.serverText()));
        succeed();
        break;
    case AfterQuit::Fail: fail(m_failure, m_failureKind); break;
    case AfterQuit::Reconnect:
        // m_op still holds the exchange that asked for the new connection, and connectionReady()
        // takes it up again.
        m_keptConnection = false;
        startConnect();
        break;
    }
}

void SmtpClient::lostConnection(const QString& why)
{
    // Many servers close right after QUIT, or without answering it; that is the end we wanted, not
    // a failure.
    if (m_expectedCount > 0 && m_expected[0] == Step::Quit) {
        afterQuit();
        return;
    }
    // A kept connection found closed before the server took anything of this
    // message is replaced once; nothing can have been delivered.
    const bool again = m_op == Op::Send && m_keptConnection && !m_accepted && !m_retried;
    dropConnection();
    // An idle connection that goes away is no event for the owner; the next message simply
    // connects again.
    if (m_op == Op::None)
        return;
    if (again) {
        m_retried = true;
        m_keptConnection = false;
        startConnect();
        return;
    }
    fail(why);
}

void SmtpClient::noProgress()
{
    // curl keeps its own time-outs while it connects.
    if (m_op == Op::None || m_socket == CURL_SOCKET_BAD
        || m_sinceProgress.elapsed() < qint64(m_settings.stallTimeout) * 1000)
        return;
    // A server that does not answer QUIT is left after the stall time-out, and what was to follow
    // the QUIT still happens.
    if (m_expectedCount > 0 && m_expected[0] == Step::Quit) {
        afterQuit();
        return;
    }
    const char* what = "";
    // The oldest unanswered command is the one that the server is stuck on. With nothing awaited,
    // the text is that for the body.
    switch (m_expectedCount > 0 ? m_expected[0] : Step::Body) {
    case Step::AuthLogin:
    case Step::AuthCram:
    case Step::AuthFinal: what = "to AUTH"; break;
    case Step::Mail: what = "to MAIL FROM"; break;
    case Step::Rcpt: what = "to RCPT TO"; break;
    case Step::Data: what = "to DATA"; break;
    case Step::Rset: what = "to RSET"; break;
    default: what = "after the message"; break;
    }
    // Made before dropConnection(), which empties m_out. Unsent bytes mean that the server has
    // stopped reading; otherwise it owes a reply, as in "no reply to RCPT TO for 60 seconds".
    const QString why = m_outPos < m_out.size()
        ? QStringLiteral("No answer from %1 in time: it took no data for %2 seconds.")
              .arg(m_server.serverText())
              .arg(m_settings.stallTimeout)
        : QStringLiteral("No answer from %1 in time: no reply %2 for %3 seconds.")
              .arg(m_server.serverText(), QLatin1String(what))
              .arg(m_settings.stallTimeout);
    dropConnection();
    fail(why);
}

// Said when the client goes with a session open; waits a little for the answer.
void SmtpClient::quitBeforeClosing(int milliseconds)
{
    if (m_socket == CURL_SOCKET_BAD)
        return;
    // One deadline for writing and reading together. Waiting is done with poll(), not the event
    // loop, because no handler may run on an object that is being destroyed.
    const QDeadlineTimer deadline(milliseconds);
    const auto waitFor = [this, &deadline](short events) {
        pollfd fd{int(m_socket), events, 0};
        return ::poll(&fd, 1, int(deadline.remainingTime())) > 0;
    };
    QByteArrayView quit("QUIT\r\n");
    while (!quit.isEmpty()) {
        size_t sent = 0;
        const CURLcode result = curl_easy_send(m_easy, quit.data(), size_t(quit.size()), &sent);
        // A full socket is tried again if it has room before the deadline; a time-out or any other
        // error ends the goodbye.
        if (result == CURLE_AGAIN ? !waitFor(POLLOUT) : result != CURLE_OK)
            return;
        quit = quit.sliced(qsizetype(sent));
    }
    char buffer[512];
    for (;;) {
        size_t received = 0;
        const CURLcode result = curl_easy_recv(m_easy, buffer, sizeof buffer, &received);
        if (result == CURLE_AGAIN) {
            if (!waitFor(POLLIN))
                return;
            continue;
        }
        // The first line feed completes an answer, and its content does not matter.
        if (result != CURLE_OK || received == 0 || std::memchr(buffer, '\n', received))
            return;
    }
}

// --- The end of an exchange --------------------------------------------------

void SmtpClient::succeed()
{
    SmtpOutcome outcome;
    outcome.ok = true;
    finish(std::move(outcome));
}

void SmtpClient::fail(const QString& explanation, SmtpRefusal refusal)
{
    SmtpOutcome outcome;
    outcome.explanation = explanation;
    outcome.refusal = refusal;
    finish(std::move(outcome));
}

void SmtpClient::finish(SmtpOutcome outcome)
{
    // Read at this moment, so a caller that gives the connection up must drop it before it calls
    // fail() or succeed().
    outcome.connected = m_connected;
    m_op = Op::None;
    // The caller's buffer is its own again.
    m_message = QByteArray();
    m_reports.push_back({Report::Done, QString(), 0, std::move(outcome)});
}

// Works in any state and may be repeated. It resets everything tied to the connection but leaves
// m_op, m_failure and the settings, so callers can go on to fail() or startConnect().
void SmtpClient::dropConnection()
{
    dropLookup();
    for (QSocketNotifier** notifier : {&m_readable, &m_writable}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    m_watchdog.stop();
    // Removing the handle closes its connection (curl says no QUIT for us).
    if (m_handleAdded) {
        curl_multi_remove_handle(m_multi, m_easy);
        m_handleAdded = false;
    }
    // Stopped after the removal, during which curl may still set the timer or ask for sockets.
    m_curlTimer.stop();
    dropCurlWatches();
    m_socket = CURL_SOCKET_BAD;
    m_connected = false;
    m_in.resize(0);
    m_inPos = 0;
    m_replyPos = 0;
    // A logon that was queued but not fully sent is wiped here, since writeOut() will not get to
    // it.
    if (m_outHoldsSecret)
        std::memset(m_out.data(), 0, size_t(m_out.size()));
    m_outHoldsSecret = false;
    m_out.resize(0);
    m_outPos = 0;
    m_bodyEnd = -1;
    m_expectedCount = 0;
}

void SmtpClient::status(const QString& text)
{
    m_reports.push_back({Report::Status, text, 0, {}});
}

void SmtpClient::report()
{
    // A handler may run an event loop of its own, and replies may arrive in it. Their reports are
    // only queued then; the outer loop delivers them in order once the handler returns.
    if (m_reporting)
        return;
    m_reporting = true;
    const QPointer<SmtpClient> alive(this);
    // Goes by index and asks for the size each time, since a callback can lead to new entries; the
    // entry is moved out first, because adding may relocate the others.
    for (size_t i = 0; i < m_reports.size(); ++i) {
        Report next = std::move(m_reports[i]);
        switch (next.kind) {
        case Report::Status: m_status(next.text); break;
        case Report::Progress: m_progress(next.percent); break;
        case Report::Done: m_done(next.outcome); break;
        }
        if (!alive)
            return;
    }
    m_reports.clear();
    m_reporting = false;
}
