#include "sendmail/SmtpClient.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// This machine's fully qualified name, "" when it has none (a bare name like
// "vm" is refused by servers that want a qualified one).
QByteArray fullyQualifiedName()
{
    static const QByteArray name = [] {
        static const QRegularExpression hostName(QRegularExpression::anchoredPattern(
            QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+")));
        char machine[256] = {};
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
        if (!hostName.match(text).hasMatch() || text.startsWith(QLatin1String("localhost"), Qt::CaseInsensitive))
            return QByteArray();
        return candidate;
    }();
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

QByteArray urlFor(const SmtpSettings& s, const QByteArray& ehlo)
{
    const QByteArray scheme = s.port == 465 ? "smtps://" : "smtp://";
    const QByteArray host = s.host.contains(QLatin1Char(':')) ? "[" + s.host.toUtf8() + "]" : s.host.toUtf8();
    // The path is what curl greets with; brackets and colons of a literal are escaped for the URL.
    return scheme + host + ":" + QByteArray::number(s.port) + "/" + ehlo.toPercentEncoding();
}

int replyCode(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

}  // namespace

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
    for (const QByteArray& encoded : {(plainLogon + secret).toBase64(),
                                      (user.toUtf8() + plainLogon + secret).toBase64(), secret.toBase64()})
        text.replace(QString::fromLatin1(encoded), mask);
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9+/]{4,}={0,2}"));
    QString cleaned;
    qsizetype last = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray decoded = QByteArray::fromBase64(m.captured().toLatin1());
        if (!decoded.contains(secret) && (user.isEmpty() || !decoded.contains(plainLogon)))
            continue;
        cleaned += QStringView(text).mid(last, m.capturedStart() - last);
        cleaned += mask;
        last = m.capturedEnd();
    }
    if (last > 0) {
        cleaned += QStringView(text).mid(last);
        text = cleaned;
    }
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
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "(?:\\[([0-9A-Fa-f:.]+)\\]|([^\\s/\\\\@?#:\\[\\]%]+))(?::([0-9]{1,5}))?")));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    *host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    *port = 25;
    if (!m.captured(3).isEmpty()) {
        *port = m.captured(3).toInt();
        if (*port < 1 || *port > 65535)
            return false;
    }
    return true;
}

SmtpClient::SmtpClient(StatusFn status, ProgressFn progress)
    : m_status(std::move(status)), m_progress(std::move(progress))
{
    initCurlOnce();
    m_multi = curl_multi_init();
    // A session is one connection; a kept connection to an earlier server goes.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 1L);
}

SmtpClient::~SmtpClient()
{
    close();
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_recipients);
    std::lock_guard lock(m_multiMutex);
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

void SmtpClient::abort()
{
    m_aborted = true;
    {
        std::lock_guard lock(m_socketMutex);
        for (curl_socket_t socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    std::lock_guard lock(m_multiMutex);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void SmtpClient::prepare(const SmtpSettings& settings)
{
    if (m_easy && settings.caFile != m_caFile) {
        // The trusted certificates are part of what a kept connection was checked with.
        close();
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    if (!m_easy) {
        m_easy = curl_easy_init();
        m_caFile = settings.caFile;
        CURL* h = m_easy;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
        // The debug callback is how we see the server's replies. It receives
        // our commands too (AUTH among them): those are only looked at for
        // their first word and never kept.
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &SmtpClient::debugCallback);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &SmtpClient::discardCallback);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &SmtpClient::readCallback);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &SmtpClient::progressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &SmtpClient::openSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &SmtpClient::closeSocket);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_SASL_IR, 1L);
        if (!m_caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.toLocal8Bit().constData());
    }
    CURL* h = m_easy;
    m_settings = settings;
    if (!m_connected || m_ehlo.isEmpty())
        m_ehlo = greetingName(settings);
    curl_easy_setopt(h, CURLOPT_URL, urlFor(settings, m_ehlo).constData());
    // A password goes only over TLS: with a logon the connection must be
    // encrypted, otherwise TLS is used whenever the server offers it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, settings.needAuth ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    if (settings.needAuth) {
        curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.toUtf8().constData());
    } else {
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(settings.connectTimeout));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.stallTimeout));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(settings.stallTimeout));

    m_reply.clear();
    m_replyComplete = true;
    m_refusal.clear();
    m_errorBuffer[0] = '\0';
    m_lastPercent = -1;
}

QByteArray SmtpClient::greetingName(const SmtpSettings& settings) const
{
    const QByteArray name = fullyQualifiedName();
    return ehloNameFor(name, name.isEmpty() ? localAddressTowards(settings) : QString());
}

SmtpOutcome SmtpClient::perform(const SmtpSettings& settings)
{
    if (m_aborted)
        return {false, QStringLiteral("The send was cancelled.")};
    m_connecting = !m_connected;
    if (m_connecting)
        m_status(QStringLiteral("Connecting to %1 ...").arg(settings.serverText()));

    CURLcode result = CURLE_OK;
    curl_multi_add_handle(m_multi, m_easy);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy)
                    result = msg->data.result;
            }
            break;
        }
        if (m_aborted) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    // Removing an unfinished transfer closes its connection without a QUIT.
    curl_multi_remove_handle(m_multi, m_easy);

    // curl keeps the connection after a success and closes it after a failure.
    m_connected = result == CURLE_OK;
    if (result == CURLE_OK)
        return {true, QString(), true};
    SmtpOutcome outcome{false, explain(result), false};
    if (result == CURLE_LOGIN_DENIED)
        outcome.refusal = SmtpRefusal::Logon;
    else if (result == CURLE_PEER_FAILED_VERIFICATION)
        outcome.refusal = SmtpRefusal::Certificate;
    return outcome;
}

QString SmtpClient::explain(CURLcode code) const
{
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("The send was cancelled.");
    if (!m_refusal.isEmpty()) {
        // The server's own reply: its code, then its text lines.
        QStringList text;
        for (const QByteArray& line : m_refusal)
            text.append(QString::fromUtf8(line.mid(4)).trimmed());
        return QString::fromLatin1(m_refusal.first().left(3)) + QLatin1Char(' ') + text.join(QLatin1Char(' '));
    }
    const QString detail = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        if (m_settings.needAuth)
            return QStringLiteral("%1 offers no encryption (STARTTLS), and the password is sent only over an "
                                  "encrypted connection: %2").arg(m_settings.serverText(), detail);
        return detail;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("No answer from %1 in time: %2").arg(m_settings.serverText(), detail);
    default:
        return detail;
    }
}

SmtpOutcome SmtpClient::open(const SmtpSettings& settings)
{
    prepare(settings);
    curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(m_easy, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(m_easy, CURLOPT_MAIL_FROM, nullptr);
    // Without a mail, curl's SMTP sends one command after the greeting, TLS
    // and logon; NOOP changes nothing on the server.
    curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, "NOOP");
    SmtpOutcome outcome = perform(settings);
    if (outcome.ok)
        m_status(QStringLiteral("Connected to %1.").arg(settings.serverText()));
    return outcome;
}

SmtpOutcome SmtpClient::send(const SmtpSettings& settings, const QString& from, const QString& to,
                             const QByteArray& message)
{
    prepare(settings);
    m_to = to;
    m_body = message;
    m_bodyPos = 0;
    curl_slist_free_all(m_recipients);
    m_recipients = curl_slist_append(nullptr, to.toUtf8().constData());
    curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(m_easy, CURLOPT_MAIL_FROM, from.toUtf8().constData());
    curl_easy_setopt(m_easy, CURLOPT_MAIL_RCPT, m_recipients);
    curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // 0 and 100 are the caller's; only the steps between come from here.
    m_lastPercent = 0;
    SmtpOutcome outcome = perform(settings);
    m_body.clear();
    return outcome;
}

void SmtpClient::close()
{
    if (m_connected)
        m_status(QStringLiteral("Closing the connection to %1 ...").arg(m_settings.serverText()));
    // Cleaning up the multi handle says QUIT on every kept connection.
    CURLM* old = nullptr;
    {
        std::lock_guard lock(m_multiMutex);
        old = m_multi;
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 1L);
    }
    curl_multi_cleanup(old);
    if (m_connected)
        m_status(QStringLiteral("Disconnected from %1.").arg(m_settings.serverText()));
    m_connected = false;
}

int SmtpClient::debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    auto* client = static_cast<SmtpClient*>(self);
    const char* const end = data + size;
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
    m_replyComplete = !(line.size() > 3 && line.at(3) == '-');
    if (!m_replyComplete)
        return;
    // After a refusal curl says QUIT; its 221 does not undo the refusal, while
    // a later positive reply means curl went on (HELO after a refused EHLO).
    const int code = replyCode(m_reply.first());
    if (code >= 400)
        m_refusal = m_reply;
    else if (code != 221)
        m_refusal.clear();
}

void SmtpClient::onCommand(const QByteArray& line)
{
    // Only the command word: the rest may be a password.
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    if (verb == "STARTTLS")
        m_status(QStringLiteral("Starting TLS with %1 ...").arg(m_settings.serverText()));
    else if (verb == "AUTH")
        m_status(QStringLiteral("Logging on to %1 as %2 ...").arg(m_settings.serverText(), m_settings.user));
    else if (verb == "MAIL" && m_connecting)  // over a kept connection the caller says so
        m_status(QStringLiteral("Sending the message to %1 ...").arg(m_to));
}

size_t SmtpClient::readCallback(char* buffer, size_t size, size_t count, void* self)
{
    auto* client = static_cast<SmtpClient*>(self);
    const qsizetype left = client->m_body.size() - client->m_bodyPos;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    std::memcpy(buffer, client->m_body.constData() + client->m_bodyPos, size_t(n));
    client->m_bodyPos += n;
    return size_t(n);
}

size_t SmtpClient::discardCallback(char*, size_t size, size_t count, void*)
{
    return size * count;
}

int SmtpClient::progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* client = static_cast<SmtpClient*>(self);
    if (client->m_aborted)
        return 1;
    if (ulTotal > 0 && !client->m_body.isEmpty()) {
        const int percent = int(ulNow * 100 / ulTotal);
        if (percent != client->m_lastPercent && percent < 100) {
            client->m_lastPercent = percent;
            client->m_progress(percent);
        }
    }
    return 0;
}

curl_socket_t SmtpClient::openSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* client = static_cast<SmtpClient*>(self);
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD)
        return socket;
    std::lock_guard lock(client->m_socketMutex);
    client->m_sockets.insert(socket);
    if (client->m_aborted)
        ::shutdown(socket, SHUT_RDWR);
    return socket;
}

int SmtpClient::closeSocket(void* self, curl_socket_t socket)
{
    auto* client = static_cast<SmtpClient*>(self);
    std::lock_guard lock(client->m_socketMutex);
    client->m_sockets.erase(socket);
    return ::close(socket);
}
