/*
 * Fetches a web page with libcurl on a thread of its own and turns it into text, or into a reason
 * to show the user. start() creates a Transfer shared with the thread, whose run() downloads and
 * decodes; the result is queued back to the object, which joins the thread and emits finished.
 * abort(), a new start() and the destructor all end a fetch through stop(), which sets a flag,
 * wakes the thread and waits for it. Decoding is strict: a page with bytes that do not fit its
 * character set is refused.
 */
#include "messages/WebFetch.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <curl/curl.h>

#include <mutex>
#include <optional>

namespace {
// libcurl's global set-up has to come before its handles are used. call_once lets it run a single
// time and makes other threads wait until it is done.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString megabytes(qint64 bytes)
{
    // Four significant digits without trailing zeros: 33554432 bytes read "32 MB" and 1572864 read
    // "1.5 MB".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 4) + QStringLiteral(" MB");
}

bool isUtf16Or32(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE: return true;
    default: return false;
    }
}

// None for a missing or empty name, and also for a character set that is not among Qt's built-in
// encodings.
std::optional<QStringConverter::Encoding> unicodeEncoding(const char* name)
{
    return name && *name ? QStringConverter::encodingForName(name) : std::nullopt;
}

// The text of `bytes` in UTF-16 or UTF-32, its initial byte order mark dropped; none
// when a unit is cut off, a surrogate stands alone or a value is no character. Qt's
// decoder keeps or replaces these without telling, and the text would be saved so.
std::optional<QString> decodeUtf16Or32(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    const bool wide = encoding == QStringConverter::Utf32 || encoding == QStringConverter::Utf32LE
        || encoding == QStringConverter::Utf32BE;
    const qsizetype unit = wide ? 4 : 2;
    if (bytes.size() % unit != 0)
        return std::nullopt;
    bool bigEndian = encoding == QStringConverter::Utf16BE || encoding == QStringConverter::Utf32BE;
    if (encoding == QStringConverter::Utf16 || encoding == QStringConverter::Utf32) {
        // The mark tells the order; without one, little-endian, as the web reads "utf-16".
        const auto marked = QStringConverter::encodingForData(bytes);
        bigEndian = marked == QStringConverter::Utf16BE || marked == QStringConverter::Utf32BE;
    }
    // Puts a unit together from its most significant byte down. The little-endian bytes 41 00 are
    // read as 00, then 41, giving 0x0041, the letter A.
    const auto at = [&](qsizetype i) {
        char32_t value = 0;
        for (qsizetype k = 0; k < unit; ++k)
            value = (value << 8) | uchar(bytes[i + (bigEndian ? k : unit - 1 - k)]);
        return value;
    };
    QString text;
    text.reserve(bytes.size() / unit);
    for (qsizetype i = 0; i < bytes.size(); i += unit) {
        char32_t c = at(i);
        // Only the first unit can be the mark; the same value further on is text and is kept.
        if (i == 0 && c == QChar::ByteOrderMark)
            continue;
        // A pair becomes one character, and the extra step skips its second half: D83D DE00 gives
        // U+1F600. UTF-32 has no pairs, so there any surrogate falls to the refusal below.
        if (!wide && QChar::isHighSurrogate(c) && i + unit < bytes.size() && QChar::isLowSurrogate(at(i + unit))) {
            c = QChar::surrogateToUcs4(char16_t(c), char16_t(at(i + unit)));
            i += unit;
        } else if (QChar::isSurrogate(c) || c > QChar::LastValidCodePoint) {
            return std::nullopt;
        }
        text.append(QChar::fromUcs4(c));
    }
    return text;
}

// Picks the value out of a Content-Type header: text/html; charset="ISO-8859-1" gives ISO-8859-1.
// The name must stand at the start or after a semicolon, so a longer parameter name ending in
// charset does not match.
QByteArray charsetOf(const QByteArray& contentType)
{
    static const QRegularExpression charset(QStringLiteral("(?:^|;)\\s*charset\\s*=\\s*\"?([^\";\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}
}

// The state of one fetch, held by both the WebFetch and its thread. While run() is going, the
// other side touches only `cancelled` and wakes `multi`; the remaining fields belong to the
// thread. Nothing is reset, so each fetch needs a new one.
struct WebFetch::Transfer {
    CURLM* multi = nullptr;
    std::atomic<bool> cancelled{false};
    qint64 maxBytes = 0;
    bool tooLarge = false;
    QByteArray body;
    QByteArray statusLine;
    char error[CURL_ERROR_SIZE] = {};

    Transfer()
    {
        initCurl();
        // Made here and not in run(), so stop() has a handle to wake even when the thread has
        // barely begun.
        multi = curl_multi_init();
    }
    ~Transfer() { curl_multi_cleanup(multi); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // Counts bytes as libcurl hands them over, after any decompression, so a small download
        // that unpacks to a huge page is stopped too. With a limit of 1000 and 900 held, 100 more
        // fit and 101 do not.
        if (t->body.size() + qint64(n) > t->maxBytes) {
            // Taking fewer bytes than offered makes libcurl end with a general write error; this
            // flag lets run() give the real reason.
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, qsizetype(n));
        return n;
    }

    // The last status line: after redirects, the one of the page itself.
    static size_t header(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        // libcurl passes header data without a terminating zero, so the length has to be given.
        const QByteArray line(data, qsizetype(size * count));
        if (line.startsWith("HTTP/"))
            t->statusLine = line.trimmed();
        return size * count;
    }

    WebPage run(const QString& address, const WebLimits& limits);
};

WebPage WebFetch::Transfer::run(const QString& address, const WebLimits& limits)
{
    maxBytes = limits.maxBytes;
    CURL* h = curl_easy_init();
    const QByteArray url = address.toUtf8();
    const QByteArray caFile = limits.caFile.toLocal8Bit();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its time limits, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // An abandoned name look-up is left to end on its own rather than waited for.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    // libcurl writes here until the handle is cleaned up; the buffer is part of the Transfer and
    // so outlives it.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(limits.maxRedirects));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(limits.connectTimeout));
    // Less than one byte a second for stallTimeout seconds ends the transfer. There is no limit on
    // the total time, so a slow page that keeps arriving is allowed to finish.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(limits.stallTimeout));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a file of its own, libcurl keeps its default certificate store.
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // Can refuse a page by its announced size before the body is downloaded; write() covers a size
    // that is not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Pelicanpost/1.0");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);

    CURLcode code = CURLE_OK;
    curl_multi_add_handle(multi, h);
    // Driven through the multi interface because its poll can be woken from another thread, which
    // a blocking curl_easy_perform() cannot. A cancelled loop leaves `code` at CURLE_OK, but
    // start() discards that result.
    while (!cancelled) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int left = 0;
        // The outcome comes only as a message, so the queue is emptied before the loop may end on
        // running == 0.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE)
                code = msg->data.result;
        if (running == 0)
            break;
        // Sleeps until there is network activity, a wake-up from stop() or one second has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    long status = 0;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    const char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    // Copied because the string belongs to the handle, which is cleaned up just below.
    const QByteArray contentType(type ? type : "");
    curl_multi_remove_handle(multi, h);
    curl_easy_cleanup(h);

    WebPage page;
    const QString detail = QString::fromLocal8Bit(error).trimmed();
    // Asked first: when write() refuses data, `code` is only a write error and would be told as
    // such further down.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        page.failure = QStringLiteral("the page is larger than %1").arg(megabytes(limits.maxBytes));
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // A connect time of 0 means no connection was made, so the connect limit is named;
        // otherwise the stall limit is.
        page.failure = connectTime == 0 ? QStringLiteral("no connection within %1 seconds").arg(limits.connectTimeout)
                                        : QStringLiteral("nothing arrived for %1 seconds").arg(limits.stallTimeout);
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        page.failure = QStringLiteral("it redirects more than %1 times").arg(limits.maxRedirects);
    } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
        page.failure = QStringLiteral("the server's certificate cannot be verified (%1)").arg(detail);
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        page.failure = QStringLiteral("it leads to an address that is not http or https (%1)").arg(detail);
    } else if (code != CURLE_OK) {
        page.failure = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
    } else if (status < 200 || status > 299) {
        QString answer = QString::fromLatin1(statusLine);
        // Drops the protocol part: "HTTP/1.1 404 Not Found" leaves "404 Not Found". If nothing is
        // left, the bare number is used.
        answer.remove(QRegularExpression(QStringLiteral("^HTTP/\\S+\\s*")));
        page.failure =
            QStringLiteral("the server answered %1").arg(answer.isEmpty() ? QString::number(status) : answer);
    } else {
        page.ok = decode(body, contentType, &page.text, &page.failure);
    }
    return page;
}

WebFetch::WebFetch(QObject* parent)
    : QObject(parent)
{
}

WebFetch::~WebFetch()
{
    // The thread uses this object, and destroying a std::thread that is still joinable would end
    // the program.
    stop();
}

// Gives the reason an address cannot be imported, or an empty string when it passes. Nothing is
// sent over the network. The scheme is compared in lower case, so HTTP: passes, while an address
// without a scheme is refused before libcurl parses it.
QString WebFetch::addressProblem(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(address);
    const QString name = m.captured(1).toLower();
    if (!m.hasMatch() || (name != QLatin1String("http") && name != QLatin1String("https")))
        return QStringLiteral("only http:// and https:// addresses can be imported");
    initCurl();
    CURLU* url = curl_url();
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, address.toUtf8().constData(), 0);
    curl_url_cleanup(url);
    if (code != CURLUE_OK)
        return QStringLiteral("the address is not valid (%1)").arg(QString::fromUtf8(curl_url_strerror(code)));
    return QString();
}

// Writes `text` only on success and `failure` only on refusal. The encoding comes from the byte
// order mark, then the server's charset, then what the page itself says.
bool WebFetch::decode(const QByteArray& bytes, const QByteArray& contentType, QString* text, QString* failure)
{
    // A byte order mark tells the encoding before anything the server or the page says,
    // as the HTML standard has it.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    // Left empty when a mark decides, so a non-empty value means that the server's charset was the
    // one used; the failure message below relies on this.
    const QByteArray declared = marked ? QByteArray() : charsetOf(contentType);
    QStringDecoder found = marked ? QStringDecoder(*marked)
        : declared.isEmpty()      ? QStringDecoder::decoderForHtml(bytes)
                                  : QStringDecoder(declared.constData());
    // A page that names UTF-16 or UTF-32 in its own ASCII letters is not in it: without a
    // byte order mark the HTML standard reads it as UTF-8.
    const auto named = unicodeEncoding(found.name());
    // A UTF-16 or UTF-32 charset given by the server is not overridden here, as `declared` is then
    // not empty.
    if (declared.isEmpty() && named && isUtf16Or32(*named) && !QStringConverter::encodingForData(bytes))
        found = QStringDecoder(QStringConverter::Utf8);
    // Stateless, so a character cut off at the end counts as an error too.
    QStringDecoder decoder(found.isValid() ? found.name() : "", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        *failure = declared.isEmpty()
            ? QStringLiteral("the page is in a character set that cannot be read here")
            : QStringLiteral("its server gives the character set %1, which cannot be read here")
                  .arg(QString::fromLatin1(declared));
        return false;
    }
    // Never decoded with replacement characters: that would be saved as the body.
    const auto encoding = unicodeEncoding(decoder.name());
    std::optional<QString> decoded;
    if (encoding && isUtf16Or32(*encoding)) {
        decoded = decodeUtf16Or32(bytes, *encoding);
    } else {
        // The decoder converts during this assignment, so hasError() has an answer only
        // afterwards.
        decoded = decoder.decode(bytes);
        if (decoder.hasError())
            decoded.reset();
    }
    if (!decoded) {
        *failure = QStringLiteral("the page is not %1 text").arg(QString::fromLatin1(decoder.name()));
        return false;
    }
    *text = *decoded;
    return true;
}

void WebFetch::start(const QString& address, const WebLimits& limits)
{
    // Ends and joins an earlier fetch first; assigning to m_thread while it is still joinable
    // would end the program.
    stop();
    m_transfer = std::make_shared<Transfer>();
    m_running = true;
    std::shared_ptr<Transfer> transfer = m_transfer;
    m_thread = std::thread([this, transfer, address, limits] {
        WebPage page = transfer->run(address, limits);
        // stop() is waiting for this thread or soon will be, so an abandoned result is not even
        // queued.
        if (transfer->cancelled)
            return;
        // Queued to this object: dropped if it is gone, and ignored if abandoned meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, transfer, page = std::move(page)] {
                // The captured pointer keeps the old Transfer alive, so a newer one cannot have
                // the same address and be taken for it.
                if (transfer != m_transfer)
                    return;
                // Joins the finished thread and clears the state before the signal, so a slot can
                // call start() again at once.
                stop();
                emit finished(page);
            },
            Qt::QueuedConnection);
    });
}

void WebFetch::abort()
{
    stop();
}

// Can be called when nothing runs and any number of times. It blocks until the thread has ended,
// so it must not be called from that thread.
void WebFetch::stop()
{
    if (m_transfer) {
        // Set before the wake-up: the other way round, the thread could wake, see no flag and
        // sleep for up to another second.
        m_transfer->cancelled = true;
        curl_multi_wakeup(m_transfer->multi);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Also marks a result already queued as abandoned, since its pointer no longer equals
    // m_transfer.
    m_transfer.reset();
    m_running = false;
}
