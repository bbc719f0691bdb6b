#include "sendmail/MimeMessage.h"

#include <QUrl>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>

#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kHardLineLimit = 998;  // RFC 5322 2.1.1: what no line may pass
constexpr qsizetype kEncodedWordChars = 52;  // the encoded text of one word; 64 with its frame
constexpr qsizetype kQpLineChars = 75;  // plus the "=" of a soft break
constexpr qsizetype kBase64LineChars = 76;
constexpr qsizetype kParameterChunk = 60;

const QByteArray kCrLf = "\r\n";

bool isPrintableAscii(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Text that can stand in a header as it is (RFC 5322 3.2.5): printable
// ASCII and tabs, and no word that a reader would take for an encoded word
// (RFC 2047) and decode.
bool standsAsItIs(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u > 0x7e)
            return false;
    }
    for (qsizetype start = text.indexOf(u"=?"); start >= 0; start = text.indexOf(u"=?", start + 2)) {
        qsizetype wordEnd = text.indexOf(QLatin1Char(' '), start);
        if (wordEnd < 0)
            wordEnd = text.size();
        const qsizetype close = text.indexOf(u"?=", start + 2);
        if (close >= 0 && close < wordEnd)
            return false;
    }
    return true;
}

// Line breaks inside a header value would start a new header: each run of
// CR and LF becomes one blank, as unfolding would read it.
QString withoutLineBreaks(const QString& value)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString result = value;
    result.replace(breaks, QStringLiteral(" "));
    return result;
}

// RFC 2047 encoded words, one per line piece, joined by folding white space
// (which a reader drops between encoded words). Text in ASCII takes the "Q"
// form, which stays readable (spam filters count base64 that plain text
// would have done); other text the "B" form. Words never split a character.
QByteArray encodedWords(const QString& text)
{
    const bool q = isAscii(text);
    const QByteArray prefix = q ? "=?UTF-8?Q?" : "=?UTF-8?B?";
    // The characters a "Q" word may carry as they are, in a phrase as in
    // unstructured text (RFC 2047 5).
    const auto plainInQ = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*'
            || c == '+' || c == '-' || c == '/';
    };
    const auto encodedSize = [&](const QByteArray& bytes) {
        if (!q)
            return (bytes.size() + 2) / 3 * 4;
        qsizetype n = 0;
        for (char c : bytes)
            n += plainInQ(c) || c == ' ' ? 1 : 3;
        return n;
    };
    const auto encode = [&](const QByteArray& bytes) {
        if (!q)
            return bytes.toBase64();
        static const char hex[] = "0123456789ABCDEF";
        QByteArray out;
        for (char c : bytes) {
            if (plainInQ(c)) {
                out += c;
            } else if (c == ' ') {
                out += '_';
            } else {
                const char escaped[] = {'=', hex[(c >> 4) & 0xf], hex[c & 0xf]};
                out.append(escaped, 3);
            }
        }
        return out;
    };
    QByteArray out;
    QByteArray word;
    const auto flush = [&] {
        if (!out.isEmpty())
            out += "\r\n ";
        out += prefix + encode(word) + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        if (!word.isEmpty() && encodedSize(word + bytes) > kEncodedWordChars)
            flush();
        word += bytes;
    }
    if (!word.isEmpty() || out.isEmpty())
        flush();
    return out;
}

// Folds "Name: value" at the value's blanks, so that lines keep to 78
// characters where a blank allows; a word longer than that stands on a line
// of its own. Empty when a line would pass RFC 5322's hard limit.
QByteArray foldAtBlanks(const QByteArray& name, const QByteArray& value)
{
    const QList<QByteArray> words = value.split(' ');
    QByteArray out;
    QByteArray line = name + ": " + words.first();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words.at(i);
        if (!word.isEmpty() && line.size() + 1 + word.size() > kLineLimit && !line.trimmed().endsWith(':')) {
            if (line.size() > kHardLineLimit)
                return {};
            out += line + kCrLf;
            line = " " + word;
        } else {
            line += " " + word;
        }
    }
    if (line.size() > kHardLineLimit)
        return {};
    return out + line;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / kBase64LineChars * 2 + 2);
    for (qsizetype pos = 0; pos < encoded.size(); pos += kBase64LineChars) {
        if (pos > 0)
            out += kCrLf;
        out += encoded.mid(pos, kBase64LineChars);
    }
    return out;
}

QByteArray quotedString(const QString& text)
{
    QByteArray out = "\"";
    for (char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool isAttrChar(char16_t u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    return u < 0x80 && QByteArrayView("!#$&+-.^_`|~").contains(char(u));
}

QString domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QStringView domain = at < 0 ? QStringView() : QStringView(address).mid(at + 1);
    bool hostName = !domain.isEmpty();
    for (QChar c : domain) {
        const char16_t u = c.unicode();
        hostName = hostName
            && ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '-');
    }
    return hostName ? domain.toString() : QStringLiteral("localhost");
}

// The header last made from these texts, made again only when they change.
struct Encoded {
    template <typename Make>
    const QByteArray& get(const QString& first, const QString& second, Make make)
    {
        if (!made || first != m_first || second != m_second) {
            m_value = make();
            m_first = first;
            m_second = second;
            made = true;
        }
        return m_value;
    }

private:
    bool made = false;
    QString m_first;
    QString m_second;
    QByteArray m_value;
};

// UTF-8 appended to a buffer that keeps its memory from one message to the
// next (QString::toUtf8() makes a new one every time).
void utf8Append(QStringView text, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* const end = encoder.appendToBuffer(out.data() + start, text);
    out.truncate(end - out.constData());
}

// "05 Mar 2024 14:07:09 +0100" for a moment given as seconds since the epoch
// and the offset of its zone.
void appendRfc2822Date(QByteArray& out, qint64 utcSeconds, int offsetSeconds)
{
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qint64 local = utcSeconds + offsetSeconds;
    qint64 days = local / 86400;
    qint64 second = local % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    // Civil date from a day number (H. Hinnant's algorithm).
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2);
    const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    char text[] = "dd Mon yyyy hh:mm:ss +hhmm";
    const auto two = [&text](int at, int n) {
        text[at] = char('0' + n / 10 % 10);
        text[at + 1] = char('0' + n % 10);
    };
    two(0, day);
    std::memcpy(text + 3, months[month - 1], 3);
    two(7, int(year / 100));
    two(9, int(year % 100));
    two(12, int(second / 3600));
    two(15, int(second / 60 % 60));
    two(18, int(second % 60));
    text[21] = offsetSeconds < 0 ? '-' : '+';
    two(22, offsetMinutes / 60);
    two(24, offsetMinutes % 60);
    out.append(text, qsizetype(sizeof text - 1));
}

// The local zone's offset now. Zones change their offset at a quarter hour
// of UTC, so one reading serves every message of that quarter: asking the
// system's zone for each message reads its file again.
int localOffsetAt(qint64 utcSeconds)
{
    thread_local qint64 quarter = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    if (utcSeconds / 900 != quarter) {
        quarter = utcSeconds / 900;
        offset = QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc();
    }
    return offset;
}

// 128 random bits as a version 4 UUID: unique, and no system call for each message.
void appendRandomId(QByteArray& out, bool dashes)
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    words[1] = (words[1] & 0xffff0fffu) | 0x00004000u;
    words[2] = (words[2] & 0x3fffffffu) | 0x80000000u;
    static const char hex[] = "0123456789abcdef";
    char text[36];
    char* t = text;
    for (int digit = 0; digit < 32; ++digit) {
        if (dashes && (digit == 8 || digit == 12 || digit == 16 || digit == 20))
            *t++ = '-';
        *t++ = hex[(words[digit / 8] >> (28 - 4 * (digit % 8))) & 0xf];
    }
    out.append(text, t - text);
}

// CR LF line ends for a body whatever ends it came with.
QStringList bodyLines(const QString& text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

// Quoted-printable grows a mostly non-Latin text threefold; base64 then does better.
bool prefersBase64(const QString& text)
{
    // Non-Latin letters take two or three UTF-8 bytes, each escaped to three characters.
    qsizetype wide = 0;
    const auto* c = reinterpret_cast<const char16_t*>(text.constData());
    for (const char16_t* end = c + text.size(); c != end; ++c)
        wide += *c >= 0x80;
    return wide * 3 > text.size();
}

QByteArray base64Body(const QString& text)
{
    return base64Lines(bodyLines(text).join(QStringLiteral("\r\n")).toUtf8());
}

}  // namespace

namespace MailAddress {

bool isSafe(const QString& address)
{
    if (address.isEmpty())
        return false;
    for (QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return false;
        if (QStringView(u"<>,;\"()\\").contains(c))
            return false;
        if (c.isSpace())
            return false;
    }
    return true;
}

bool hasValidForm(const QString& address)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+"
                       "[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    if (address.size() > 254 || address.indexOf(QLatin1Char('@')) > 64)
        return false;
    return form.match(address).hasMatch();
}

bool toAscii(const QString& address, QString* ascii)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString local = at < 0 ? address : address.left(at);
    for (QChar c : local) {
        if (c.unicode() >= 0x80)
            return false;
    }
    if (at < 0) {
        *ascii = address;
        return true;
    }
    const QString domain = address.mid(at + 1);
    bool plain = true;
    for (QChar c : domain)
        plain = plain && c.unicode() < 0x80;
    if (plain) {
        *ascii = address;
        return true;
    }
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty())
        return false;
    *ascii = local + QLatin1Char('@') + QString::fromLatin1(ace);
    return true;
}

}  // namespace MailAddress

QStringList MimeMessage::splitAttachList(const QString& list)
{
    return list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QByteArray MimeMessage::unstructuredHeader(const QByteArray& name, const QString& value)
{
    const QString text = withoutLineBreaks(value);
    if (standsAsItIs(text)) {
        const QByteArray folded = foldAtBlanks(name, text.toLatin1());
        if (!folded.isEmpty())
            return folded;
    }
    return name + ": " + encodedWords(text);
}

QByteArray MimeMessage::mailbox(const QString& name, const QString& address)
{
    const QString display = withoutLineBreaks(name).trimmed();
    const QByteArray addr = "<" + address.toUtf8() + ">";
    if (display.isEmpty())
        return address.toUtf8();
    if (standsAsItIs(display)) {
        // A quoted string may be folded at its blanks like any header text (RFC 5322 3.2.4).
        const QByteArray folded = foldAtBlanks("From", quotedString(display) + " " + addr);
        if (!folded.isEmpty())
            return folded.mid(6);
    }
    const QByteArray words = encodedWords(display);
    const qsizetype lastLine = words.size() - (words.lastIndexOf('\n') + 1);
    if (lastLine + 1 + addr.size() > kLineLimit - 6)
        return words + "\r\n " + addr;
    return words + " " + addr;
}

QByteArray MimeMessage::quotedPrintable(const QString& text)
{
    QByteArray out;
    appendQuotedPrintable(out, text);
    return out;
}

void MimeMessage::appendQuotedPrintable(QByteArray& out, QStringView text)
{
    // One pass over raw bytes, copying runs of plain characters whole, into
    // buffers that keep their memory: this runs for every message of a run.
    enum Kind : unsigned char { Plain, Escape, Blank, LineEnd };
    struct Table {
        unsigned char kind[256];
        Table()
        {
            for (int c = 0; c < 256; ++c)
                kind[c] = (c >= 33 && c <= 126 && c != '=') ? Plain
                    : (c == ' ' || c == '\t')               ? Blank
                    : (c == '\r' || c == '\n')              ? LineEnd
                                                            : Escape;
        }
    };
    static const Table table;
    const unsigned char* const kinds = table.kind;
    static const char hex[] = "0123456789ABCDEF";
    thread_local QByteArray utf8;
    utf8.resize(0);
    utf8Append(text, utf8);
    const char* in = utf8.constData();
    const char* const end = in + utf8.size();
    const qsizetype start = out.size();
    out.resize(start + utf8.size() * 4 + 16);  // escapes, soft breaks and CR LF fit
    char* o = out.data() + start;
    qsizetype used = 0;
    while (in < end) {
        // Characters that stand for themselves, blanks inside a line among
        // them, as far as the line has room: eight at a time while none of
        // them is below a blank, above "~" or "=".
        const char* run = in;
        const char* const runEnd = end - in < kQpLineChars - used ? end : in + (kQpLineChars - used);
        constexpr quint64 ones = 0x0101010101010101ull;
        constexpr quint64 highs = 0x8080808080808080ull;
        const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
        while (runEnd - run >= 8) {
            quint64 word;
            std::memcpy(&word, run, sizeof word);
            if ((word & highs) | ((word - 0x20 * ones) & ~word & highs) | hasZeroByte(word ^ ('=' * ones))
                | hasZeroByte(word ^ (0x7f * ones)))
                break;
            run += 8;
        }
        while (run < runEnd) {
            const unsigned char kind = kinds[static_cast<unsigned char>(*run)];
            if (kind != Plain
                && (kind != Blank || run + 1 == end || kinds[static_cast<unsigned char>(run[1])] == LineEnd))
                break;
            ++run;
        }
        // A blank that ends a line is encoded, or it would be lost (RFC 2045 6.7).
        if (run > in && run[-1] == ' ' && (run == end || kinds[static_cast<unsigned char>(*run)] == LineEnd))
            --run;
        if (run > in) {
            std::memcpy(o, in, size_t(run - in));
            o += run - in;
            used += run - in;
            in = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(*in++);
        const unsigned char kind = kinds[c];
        if (kind == LineEnd) {
            if (c == '\r' && in < end && *in == '\n')
                ++in;
            *o++ = '\r';
            *o++ = '\n';
            used = 0;
            continue;
        }
        const bool literal = kind == Blank && in < end && kinds[static_cast<unsigned char>(*in)] != LineEnd;
        const qsizetype width = literal ? 1 : 3;
        if (used + width > kQpLineChars || (kind == Plain && used >= kQpLineChars)) {
            *o++ = '=';
            *o++ = '\r';
            *o++ = '\n';
            used = 0;
        }
        if (literal || kind == Plain) {
            *o++ = char(c);
            used += 1;
        } else {
            *o++ = '=';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 0x0f];
            used += 3;
        }
    }
    out.truncate(o - out.constData());
}

QByteArray MimeMessage::parameter(const QByteArray& attribute, const QString& value)
{
    if (isPrintableAscii(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\'))
        && value.size() <= kParameterChunk)
        return attribute + "=" + quotedString(value);

    // RFC 2231: percent-encoded UTF-8, cut into continuations between characters.
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < value.size(); ++i) {
        qsizetype len = 1;
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            len = 2;
        QByteArray piece;
        if (len == 1 && isAttrChar(value.at(i).unicode())) {
            piece = QByteArray(1, char(value.at(i).unicode()));
        } else {
            for (char byte : value.mid(i, len).toUtf8())
                piece += "%" + QByteArray(1, byte).toHex().toUpper();
        }
        pieces.append(piece);
        i += len - 1;
    }
    QList<QByteArray> segments{QByteArray("UTF-8''")};
    for (const QByteArray& piece : pieces) {
        if (segments.last().size() + piece.size() > kParameterChunk)
            segments.append(QByteArray());
        segments.last() += piece;
    }
    if (segments.size() == 1)
        return attribute + "*=" + segments.first();
    QByteArray out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += ";\r\n ";
        out += attribute + "*" + QByteArray::number(i) + "*=" + segments.at(i);
    }
    return out;
}

QString MimeMessage::contentTypeFor(const QString& path)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

bool MimeMessage::compose(QByteArray* out, QString* error) const
{
    // Read every attachment first, so that a bad one fails before any work is wasted.
    struct Part {
        QString name;
        QString type;
        QByteArray data;
    };
    QList<Part> parts;
    for (const QString& path : attachments) {
        const QFileInfo info(path);
        if (!info.exists()) {
            *error = QStringLiteral("The attachment %1 does not exist.").arg(path);
            return false;
        }
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("The attachment %1 cannot be read.").arg(path);
            return false;
        }
        parts.append({info.fileName(), contentTypeFor(path), file.readAll()});
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("The attachment %1 cannot be read: %2").arg(path, file.errorString());
            return false;
        }
    }

    QByteArray& text = *out;
    text.resize(0);  // the buffer keeps its memory for the next message
    text.reserve(1024 + body.size() * 2);
    text += "Date: ";
    if (date.isValid()) {
        appendRfc2822Date(text, date.toSecsSinceEpoch(), date.offsetFromUtc());
    } else {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        appendRfc2822Date(text, now, localOffsetAt(now));
    }
    text += kCrLf;
    text += "Message-ID: <";
    // A run sends the same sender and subject to every recipient: encoded once.
    thread_local Encoded idDomain;
    thread_local Encoded from;
    thread_local Encoded subjectLine;
    if (messageId.isEmpty()) {
        appendRandomId(text, true);
        text += '@';
        text += idDomain.get(fromAddress, QString(), [this] { return domainOf(fromAddress).toUtf8(); });
    } else {
        text += messageId.toUtf8();
    }
    text += ">\r\n";
    text += from.get(fromName, fromAddress, [this] { return "From: " + mailbox(fromName, fromAddress) + kCrLf; });
    text += "To: <";
    utf8Append(toAddress, text);
    text += ">\r\n";
    text += subjectLine.get(subject, QString(), [this] { return unstructuredHeader("Subject", subject) + kCrLf; });
    text += "MIME-Version: 1.0\r\n";

    const bool base64 = prefersBase64(body);
    const QByteArrayView bodyHeaders = html
        ? (base64 ? "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n"
                  : "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n")
        : (base64 ? "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n"
                  : "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n");
    // Without a line end of its own; the line end before a boundary belongs to the boundary.
    const auto appendBody = [this, base64, &text] {
        if (base64)
            text += base64Body(body);
        else
            appendQuotedPrintable(text, body);
    };

    if (parts.isEmpty()) {
        text += bodyHeaders;
        text += kCrLf;
        appendBody();
        if (!text.endsWith(kCrLf))
            text += kCrLf;
        return true;
    }

    // "=_" cannot occur in quoted-printable or base64 text, so the boundary is safe.
    QByteArray boundary = "=_pp_";
    appendRandomId(boundary, false);
    text += "Content-Type: multipart/mixed;" + kCrLf + " boundary=\"" + boundary + "\"" + kCrLf;
    text += kCrLf + "This is a multi-part message in MIME format." + kCrLf;
    text += kCrLf + "--" + boundary + kCrLf;
    text += bodyHeaders;
    text += kCrLf;
    appendBody();
    for (const Part& part : parts) {
        text += kCrLf + "--" + boundary + kCrLf;
        text += "Content-Type: " + part.type.toLatin1() + ";" + kCrLf + " " + parameter("name", part.name) + kCrLf;
        text += "Content-Transfer-Encoding: base64" + kCrLf;
        text += "Content-Disposition: attachment;" + kCrLf + " " + parameter("filename", part.name) + kCrLf;
        text += kCrLf + base64Lines(part.data);
    }
    text += kCrLf + "--" + boundary + "--" + kCrLf;
    return true;
}
