// The message text the mail component sends, and its address and server checks.
#include "TestMain.h"
#include "sendmail/MimeMessage.h"
#include "sendmail/SmtpClient.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// Unfolds a header and decodes its RFC 2047 words, as a mail reader would.
QString decodeHeader(const QByteArray& header)
{
    // The blank after the colon belongs to the separator, so the value begins two characters past
    // the colon.
    QByteArray value = header.mid(header.indexOf(':') + 2);
    // Only the CR LF goes: the blank that opens a continuation line is part of the value and must
    // stay.
    value.replace("\r\n", "");
    QString text = QString::fromLatin1(value);
    // RFC 2047 has a reader drop blanks that stand between two encoded words, so "?= =?" closes up
    // to "?==?". Blanks between an encoded word and plain text stay.
    static const QRegularExpression between(QStringLiteral("\\?=\\s+=\\?"));
    text.replace(between, QStringLiteral("?==?"));
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?([BQ])\\?([^?]*)\\?="));
    // Bytes of all words and of the plain text between them are gathered first and read as UTF-8
    // once at the end, so the result does not depend on where the words were cut.
    QByteArray out;
    qsizetype pos = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        out += text.mid(pos, m.capturedStart() - pos).toLatin1();
        QByteArray encoded = m.captured(2).toLatin1();
        if (m.captured(1) == QLatin1String("B")) {
            out += QByteArray::fromBase64(encoded);
        } else {
            // In Q encoding "_" stands for a blank. This has to come before the escapes are
            // undone, or a real underscore, written "=5F", would turn into a blank too.
            encoded.replace('_', ' ');
            // Q escapes are percent escapes with another sign: given '=' as the escape character,
            // "=C3=A9" becomes the two bytes of "é".
            out += QByteArray::fromPercentEncoding(encoded, '=');
        }
        pos = m.capturedEnd();
    }
    // Whatever follows the last encoded word; with no encoded word at all, pos is still 0 and this
    // is the whole text.
    out += text.mid(pos).toLatin1();
    return QString::fromUtf8(out);
}

// Joins RFC 2231 continuations (or takes the one value) and decodes them.
QString decodeParameter(const QByteArray& parameter)
{
    QByteArray joined;
    // Splitting at ';' presumes that no value contains a bare one, which holds for the rows of
    // parameter_data().
    for (QByteArray segment : parameter.split(';')) {
        // Trimming takes off the CR LF and the blank left by a folded line.
        segment = segment.trimmed();
        const qsizetype eq = segment.indexOf('=');
        const QByteArray name = segment.left(eq);
        QByteArray value = segment.mid(eq + 1);
        // A name that ends in '*', as in "filename*" or "filename*1*", marks a percent-encoded
        // value. Without it the value is the single quoted one, and only its two quotes have to
        // go.
        if (!name.endsWith('*'))
            return QString::fromLatin1(value.mid(1, value.size() - 2));  // a quoted string
        // The character set prefix, seven characters long, stands on the first segment only; later
        // segments carry bare data.
        if (value.startsWith("UTF-8''"))
            value = value.mid(7);
        joined += value;
    }
    // Decoding waits until the segments are joined, so a character whose bytes are spread over two
    // segments still comes out whole.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(joined));
}

// Checks that every line end is CR LF and that no line is longer than limit, the line end not
// counted. A failed QVERIFY normally returns from this helper only: the failure is recorded, but
// the calling test goes on.
void checkLines(const QByteArray& text, qsizetype limit)
{
    // Splitting at LF leaves the CR at the end of each piece, so it is taken off before measuring:
    // 78 characters plus CR pass a limit of 78.
    for (const QByteArray& line : text.split('\n')) {
        QVERIFY2(line.size() - (line.endsWith('\r') ? 1 : 0) <= limit, line.constData());
        QVERIFY2(!line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'), "bare CR");
    }
    // The loop above cannot tell an LF without its CR from a proper line end, so the lookbehind
    // searches for one. Latin-1 maps each byte to one character, so no byte is lost on the way.
    QVERIFY(!QRegularExpression(QStringLiteral("(?<!\r)\n")).match(QString::fromLatin1(text)).hasMatch());
}

}  // namespace

// Qt Test runs each private slot as a test. A slot named like another plus "_data" fills that
// test's table, and the test then runs once per row, with QFETCH reading the columns by name. The
// compose tests without such a slot run once.
class TestMimeMessage : public QObject {
    Q_OBJECT

private slots:
    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableSoftBreaks_data();
    void quotedPrintableSoftBreaks();
    void unstructuredHeader_data();
    void unstructuredHeader();
    void mailbox_data();
    void mailbox();
    void parameter_data();
    void parameter();
    void addressChecks_data();
    void addressChecks();
    void splitAttachList_data();
    void splitAttachList();
    void contentType_data();
    void contentType();
    void parseServerName_data();
    void parseServerName();
    void composeSinglePart();
    void dateHeader_data();
    void dateHeader();
    void composeWithAttachments();
    void composeFailsOnMissingAttachment();
};

void TestMimeMessage::quotedPrintable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << QStringLiteral("Hello, world.") << QByteArray("Hello, world.");
    QTest::newRow("equals sign") << QStringLiteral("a=b") << QByteArray("a=3Db");
    // Quoted-printable must not leave a blank or tab at the end of an encoded line, since mail
    // transport may strip it. Within a line it can stay as it is, as the "inner blanks" row shows.
    QTest::newRow("blank at line end") << QStringLiteral("end \nnext") << QByteArray("end=20\r\nnext");
    QTest::newRow("tab at text end") << QStringLiteral("a\t") << QByteArray("a=09");
    QTest::newRow("inner blanks") << QStringLiteral("a  b\tc") << QByteArray("a  b\tc");
    // Each UTF-8 byte gets its own escape: two for "é", three for "€".
    QTest::newRow("UTF-8") << QStringLiteral("é€") << QByteArray("=C3=A9=E2=82=AC");
    // CR LF, lone CR and lone LF each become one CR LF. The final line end is kept, and none is
    // added where the text has none.
    QTest::newRow("line ends") << QStringLiteral("a\r\nb\rc\nd\n") << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    // A \x escape in a C++ literal takes in every hex digit that follows, so the next letter must
    // not be one of a to f; "z" ends it here.
    QTest::newRow("control character") << QStringLiteral("a\x01z") << QByteArray("a=01z");
    QTest::newRow("empty") << QString() << QByteArray();
    // Blanks before a line end or the text's end, at every place of a run of eight.
    for (int before = 0; before < 9; ++before) {
        // With before = 3 the text "www \r\nnext" must give "www=20\r\nnext"; with before = 0 the
        // line is nothing but the blank.
        const QString words = QString(before, QLatin1Char('w'));
        QTest::addRow("blank %d characters in, before a line end", before)
            << words + QStringLiteral(" \r\nnext") << words.toLatin1() + "=20\r\nnext";
        QTest::addRow("blank %d characters in, at the end", before)
            << words + QStringLiteral(" ") << words.toLatin1() + "=20";
    }
    // Each escaped character has a run of eight plain ones before and after it, so plain text must
    // be picked up again correctly after an escape.
    QTest::newRow("DEL and equals among plain")
        << QStringLiteral("abcdefgh\x7fijklmnop=qrstuvwx") << QByteArray("abcdefgh=7Fijklmnop=3Dqrstuvwx");
}

void TestMimeMessage::quotedPrintable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(MimeMessage::quotedPrintable(text), encoded);
}

void TestMimeMessage::quotedPrintableSoftBreaks_data()
{
    QTest::addColumn<QString>("line");
    // No row holds a line end, so every line break in the output is a soft one put in by the
    // encoder.
    QTest::newRow("ASCII") << QString(200, QLatin1Char('x'));
    // Each "é" takes six characters, "=C3=A9", so a break has to fall between escapes: beside the
    // closing "=", a line of 76 has room for 25 of them.
    QTest::newRow("escapes") << QString(100, QChar(0x00e9));
    // The 77 letters are one more than a line holds. The text ends in blanks, so the last one
    // needs an escape even next to soft breaks.
    QTest::newRow("mixed") << QString(77, QLatin1Char('a')) + QString(50, QChar(0x20ac)) + QStringLiteral("=  ");
    QTest::newRow("words") << QStringLiteral("ab ").repeated(60) + QStringLiteral("c\t").repeated(40);
}

void TestMimeMessage::quotedPrintableSoftBreaks()
{
    QFETCH(QString, line);
    const QByteArray encoded = MimeMessage::quotedPrintable(line);
    // The limit of 76 includes the "=" that marks a soft break.
    checkLines(encoded, 76);
    // A line consists of printable ASCII other than "=", blanks, tabs and complete escapes with
    // upper-case digits, and may end in one "=". An escape cut in two by a break does not match.
    static const QRegularExpression wellFormed(QStringLiteral("^([!-<>-~ \t]|=[0-9A-F]{2})*=?$"));
    const QList<QByteArray> lines = encoded.split('\n');
    // Makes sure the row really was long enough to be broken; otherwise the checks below would
    // show nothing about soft breaks.
    QVERIFY(lines.size() > 1);
    QByteArray decoded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray l = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        QVERIFY2(wellFormed.match(QString::fromLatin1(l)).hasMatch(), l.constData());
        // All lines but the last must end in "=". One without it would be a hard line end that the
        // input does not have.
        QCOMPARE(l.endsWith('='), i + 1 < lines.size());
        // The "=" of a soft break belongs to the break, not to the text, so it is dropped before
        // the pieces are joined.
        decoded += l.endsWith('=') ? l.chopped(1) : l;
    }
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(decoded, '=')), line);
}

void TestMimeMessage::unstructuredHeader_data()
{
    // The encoded column says whether the header must use RFC 2047 words. lineLimit is 78 where
    // the value can be folded and 998, the hard limit of RFC 5322, where one word is too long for
    // that.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<bool>("encoded");
    QTest::addColumn<int>("lineLimit");
    const QString longAscii = QStringLiteral("word ").repeated(40).trimmed();
    const QString longWord = QString(100, QLatin1Char('w'));
    QTest::newRow("short ASCII") << QStringLiteral("Hello world") << QStringLiteral("Hello world") << false << 78;
    QTest::newRow("long ASCII") << longAscii << longAscii << false << 78;
    // Folding must not trim or merge blanks, not even the one at the end.
    QTest::newRow("blanks kept") << QStringLiteral("a   b ") << QStringLiteral("a   b ") << false << 78;
    // A word no line can hold stands on a line of its own, as RFC 5322 allows.
    QTest::newRow("one long word") << longWord << longWord << false << 998;
    QTest::newRow("long word among words")
        << QStringLiteral("see ") + longWord + QStringLiteral(" now")
        << QStringLiteral("see ") + longWord + QStringLiteral(" now") << false << 998;
    // At 1000 characters the word passes even the 998 limit. Encoding is the only way left to
    // break it, and after that the lines must keep to 78 again.
    QTest::newRow("word past any line") << QString(1000, QLatin1Char('w')) << QString(1000, QLatin1Char('w')) << true
                                        << 78;
    QTest::newRow("tab") << QStringLiteral("Price\tlist") << QStringLiteral("Price\tlist") << false << 78;
    // "=?" alone does not make an encoded word, so this text stays plain; compare the "looks
    // encoded" row.
    QTest::newRow("equals and question mark")
        << QStringLiteral("Is 2+2=? Yes =?") << QStringLiteral("Is 2+2=? Yes =?") << false << 78;
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße – 東京") << QStringLiteral("Grüße – 東京") << true << 78;
    // Each emoji is a surrogate pair and four UTF-8 bytes, 240 bytes in all, so several encoded
    // words are needed. A cut between the halves of a pair would spoil the character.
    const QString emoji = QStringLiteral("🚀").repeated(60);
    QTest::newRow("many surrogate pairs") << emoji << emoji << true << 78;
    QTest::newRow("CR LF") << QStringLiteral("Hi\r\nBcc: x@example.com") << QStringLiteral("Hi Bcc: x@example.com")
                           << false << 78;
    QTest::newRow("lone LF and CR") << QStringLiteral("a\nb\rc") << QStringLiteral("a b c") << false << 78;
    // Sent as it is, this text would be decoded by the reader and shown as something else, so it
    // has to be encoded although it is plain ASCII.
    QTest::newRow("looks encoded") << QStringLiteral("=?UTF-8?B?SGk=?=") << QStringLiteral("=?UTF-8?B?SGk=?=") << true
                                   << 78;
    QTest::newRow("encoded word inside a word")
        << QStringLiteral("x=?a?q?b?=y") << QStringLiteral("x=?a?q?b?=y") << true << 78;
    QTest::newRow("control character") << QStringLiteral("a\x01z") << QStringLiteral("a\x01z") << true << 78;
    // An empty value still yields the header name, colon and blank, as the test checks for every
    // row.
    QTest::newRow("empty") << QString() << QString() << false << 78;
}

void TestMimeMessage::unstructuredHeader()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QFETCH(bool, encoded);
    QFETCH(int, lineLimit);
    const QByteArray header = MimeMessage::unstructuredHeader("Subject", value);
    QVERIFY(header.startsWith("Subject: "));
    checkLines(header, lineLimit);
    // Every line after the first must open with a blank, or it would be read as a new header. It
    // must also hold more than blanks.
    for (const QByteArray& line : header.split('\n').mid(1))
        QVERIFY2(line.startsWith(' ') && !line.trimmed().isEmpty(), line.constData());
    QCOMPARE(header.contains("=?UTF-8?"), encoded);
    if (encoded) {
        // ASCII text that must be encoded stays readable: no base64 of plain text.
        QCOMPARE(header.contains("=?UTF-8?B?"),
                 !std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; }));
        // RFC 2047 allows an encoded word at most 75 characters. The measured piece runs from the
        // first "=?" to the end of the line, so two words on one line would count as one.
        for (const QByteArray& line : header.split('\n')) {
            const QByteArray word = line.mid(line.indexOf("=?")).trimmed();
            QVERIFY2(word.size() <= 75, word.constData());
        }
        QCOMPARE(decodeHeader(header), decoded);
    } else {
        // Taking out the CR LFs must give back the value exactly, so a fold may only go before a
        // blank that is already there. The 9 is the length of "Subject: ".
        QByteArray unfolded = header;
        unfolded.replace("\r\n", "");
        QCOMPARE(QString::fromLatin1(unfolded.mid(9)), decoded);
    }
}

void TestMimeMessage::mailbox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringLiteral("John Smith") << QByteArray("\"John Smith\" <john@example.com>");
    // Commas and parentheses have a meaning in address headers and are harmless only inside
    // quotes; outside them, the comma would end the address.
    QTest::newRow("specials") << QStringLiteral("Smith, John (Sales)")
                              << QByteArray("\"Smith, John (Sales)\" <john@example.com>");
    // Inside the quotes, a quote or backslash gets a backslash in front.
    QTest::newRow("quotes and backslash")
        << QStringLiteral("A \"B\" \\ C") << QByteArray("\"A \\\"B\\\" \\\\ C\" <john@example.com>");
    QTest::newRow("no name") << QString() << QByteArray("john@example.com");
    // A name of blanks counts as no name: the address then stands alone, without angle brackets.
    QTest::newRow("blank name") << QStringLiteral("  ") << QByteArray("john@example.com");
    // Non-ASCII names become base64, while ASCII names that need encoding use Q, as in the last
    // two rows. Encoded words stand without quotes, because readers do not decode them inside
    // quotes.
    QTest::newRow("non-ASCII") << QStringLiteral("Jürgen") << QByteArray("=?UTF-8?B?SsO8cmdlbg==?= <john@example.com>");
    // Long ASCII names are quoted and folded, not encoded.
    QTest::newRow("long ASCII") << QStringLiteral(
        "The Regional Office of the Association of Example Newsletter Writers")
                                << QByteArray(
                                       "\"The Regional Office of the Association of Example Newsletter Writers\"\r\n"
                                       " <john@example.com>");
    // Up to "in" the line has 72 characters, and the rest of the name with its closing quote would
    // make it 80. The fold keeps the blank before "Europe", so unfolding restores the name.
    QTest::newRow("longer ASCII, folded inside its quotes")
        << QStringLiteral("The Regional Office of the Association of Example Newsletter Writers in Europe")
        << QByteArray("\"The Regional Office of the Association of Example Newsletter Writers in\r\n"
                      " Europe\" <john@example.com>");
    QTest::newRow("tab") << QStringLiteral("A\tB") << QByteArray("\"A\tB\" <john@example.com>");
    // Each "=" and "?" is escaped, so nothing inside the word can be mistaken for its end.
    QTest::newRow("looks encoded") << QStringLiteral("=?UTF-8?B?SGk=?=")
                                   << QByteArray("=?UTF-8?Q?=3D=3FUTF-8=3FB=3FSGk=3D=3F=3D?= <john@example.com>");
    QTest::newRow("control character") << QStringLiteral("A\x7f") << QByteArray("=?UTF-8?Q?A=7F?= <john@example.com>");
}

void TestMimeMessage::mailbox()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(MimeMessage::mailbox(name, QStringLiteral("john@example.com")), expected);
}

void TestMimeMessage::parameter_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("exact");  // empty: only decoded and checked
    QTest::newRow("ASCII") << QStringLiteral("report 2024.pdf") << QByteArray("filename=\"report 2024.pdf\"");
    // The extended form of RFC 2231 names the character set and writes the UTF-8 bytes as percent
    // escapes, a blank as %20.
    QTest::newRow("non-ASCII") << QStringLiteral("Überblick €.png")
                               << QByteArray("filename*=UTF-8''%C3%9Cberblick%20%E2%82%AC.png");
    // Unlike in mailbox(), a quote in the value is not given a backslash but moves the whole value
    // to the extended form.
    QTest::newRow("quote") << QStringLiteral("a\"b.txt") << QByteArray("filename*=UTF-8''a%22b.txt");
    // These 154 characters are plain ASCII, yet too long for one line, so length alone must also
    // lead to numbered segments.
    QTest::newRow("long ASCII") << QStringLiteral("x").repeated(150) + QStringLiteral(".txt") << QByteArray();
    // Each of the 80 characters takes three bytes, thus nine characters when escaped, and the text
    // spans many segments.
    QTest::newRow("long non-ASCII") << QString(80, QChar(0x6771)) + QStringLiteral("🚀.zip") << QByteArray();
}

void TestMimeMessage::parameter()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, exact);
    const QByteArray param = MimeMessage::parameter("filename", value);
    // For a value that must be split, only the start and the numbering of the first two segments
    // are fixed; where the cuts fall is left to the code under test.
    if (!exact.isEmpty())
        QCOMPARE(param, exact);
    else
        QVERIFY2(param.startsWith("filename*0*=UTF-8''") && param.contains(";\r\n filename*1*="), param.constData());
    // Puts the parameter where it stands in a message, on a folded line after one blank, so that
    // blank counts towards the 78.
    checkLines("Content-Disposition: attachment;\r\n " + param, 78);
    QCOMPARE(decodeParameter(param), value);
}

void TestMimeMessage::addressChecks_data()
{
    // The safe column is for isSafe(), which concerns characters that could break out of an
    // address; valid is for hasValidForm(), which concerns its shape. In these rows a valid
    // address is also safe, but a safe one need not be valid.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("valid");
    QTest::newRow("simple") << QStringLiteral("anna@example.com") << true << true;
    QTest::newRow("dots plus hyphen") << QStringLiteral("a.b+c-d@mail.ex-ample.co.uk") << true << true;
    QTest::newRow("specials in local part") << QStringLiteral("o'brien&co=1@example.org") << true << true;
    QTest::newRow("no at sign") << QStringLiteral("anna.example.com") << true << false;
    QTest::newRow("no domain dot") << QStringLiteral("anna@localhost") << true << false;
    QTest::newRow("two at signs") << QStringLiteral("a@b@example.com") << true << false;
    QTest::newRow("leading dot") << QStringLiteral(".anna@example.com") << true << false;
    QTest::newRow("double dot") << QStringLiteral("an..na@example.com") << true << false;
    QTest::newRow("hyphen label end") << QStringLiteral("anna@example-.com") << true << false;
    QTest::newRow("numeric top level") << QStringLiteral("anna@example.123") << true << false;
    // A local part may have 64 characters at most, so 65 is the first length to fail.
    QTest::newRow("local part too long") << QString(65, QLatin1Char('a')) + QStringLiteral("@example.com") << true
                                         << false;
    QTest::newRow("non-ASCII") << QStringLiteral("jürgen@example.de") << true << false;
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("inner blank") << QStringLiteral("an na@example.com") << false << false;
    // SMTP commands end at CR LF, so "RSET" would reach the server as a command of its own.
    QTest::newRow("CR LF") << QStringLiteral("a@example.com\r\nRSET") << false << false;
    QTest::newRow("LF") << QStringLiteral("a@example.com\n") << false << false;
    QTest::newRow("angle brackets") << QStringLiteral("<a@example.com>") << false << false;
    // The comma would turn one recipient into two.
    QTest::newRow("comma") << QStringLiteral("a@example.com,b@example.com") << false << false;
    QTest::newRow("NUL") << QStringLiteral("a@example.com") + QChar(0) << false << false;
    // U+2028 is refused as unsafe although the "ü" above passes: being outside ASCII is not what
    // decides.
    QTest::newRow("line separator") << QStringLiteral("a@example.com") + QChar(0x2028) << false << false;
}

void TestMimeMessage::addressChecks()
{
    QFETCH(QString, address);
    QFETCH(bool, safe);
    QFETCH(bool, valid);
    QCOMPARE(MailAddress::isSafe(address), safe);
    QCOMPARE(MailAddress::hasValidForm(address), valid);
}

void TestMimeMessage::splitAttachList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("none") << QString() << QStringList();
    // Blanks belong to a path; only ';' separates.
    QTest::newRow("one") << QStringLiteral("/tmp/a b.pdf") << QStringList{QStringLiteral("/tmp/a b.pdf")};
    QTest::newRow("two") << QStringLiteral("/a;/b") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    // Empty pieces at the start, in the middle and at the end are dropped, so stray separators do
    // not become attachments without a name.
    QTest::newRow("empty pieces") << QStringLiteral(";/a;;/b;")
                                  << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
}

void TestMimeMessage::splitAttachList()
{
    QFETCH(QString, list);
    QFETCH(QStringList, paths);
    QCOMPARE(MimeMessage::splitAttachList(list), paths);
}

void TestMimeMessage::contentType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    // The test creates none of these files, so the type has to come from the name alone.
    QTest::newRow("pdf") << QStringLiteral("/x/report.pdf") << QStringLiteral("application/pdf");
    // The case of the extension must not matter.
    QTest::newRow("upper-case png") << QStringLiteral("/x/PHOTO.PNG") << QStringLiteral("image/png");
    QTest::newRow("html") << QStringLiteral("page.htm") << QStringLiteral("text/html");
    // Types that cannot be told fall back to application/octet-stream, and so do names without an
    // extension.
    QTest::newRow("unknown") << QStringLiteral("data.qqqzz") << QStringLiteral("application/octet-stream");
    QTest::newRow("no extension") << QStringLiteral("/x/data_file") << QStringLiteral("application/octet-stream");
}

void TestMimeMessage::contentType()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QCOMPARE(MimeMessage::contentTypeFor(path), type);
}

void TestMimeMessage::parseServerName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Without a port in the text, 25 is filled in.
    QTest::newRow("name") << QStringLiteral("mail.example.com") << true << QStringLiteral("mail.example.com") << 25;
    QTest::newRow("name and port") << QStringLiteral("mail.example.com:587") << true
                                   << QStringLiteral("mail.example.com") << 587;
    QTest::newRow("blanks around") << QStringLiteral(" smtp.example.org:2525 ") << true
                                   << QStringLiteral("smtp.example.org") << 2525;
    QTest::newRow("IPv4") << QStringLiteral("192.0.2.7:465") << true << QStringLiteral("192.0.2.7") << 465;
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // not part of the returned host.
    QTest::newRow("IPv6") << QStringLiteral("[2001:db8::1]:25") << true << QStringLiteral("2001:db8::1") << 25;
    QTest::newRow("IPv6 no port") << QStringLiteral("[::1]") << true << QStringLiteral("::1") << 25;
    // In the rows that fail, host and port are mere fillers: the test does not compare them.
    QTest::newRow("empty") << QString() << false << QString() << 0;
    QTest::newRow("port 0") << QStringLiteral("host:0") << false << QString() << 0;
    // Ports run from 1 to 65535, so both 0 and 70000 are refused.
    QTest::newRow("port too big") << QStringLiteral("host:70000") << false << QString() << 0;
    QTest::newRow("not a number") << QStringLiteral("host:smtp") << false << QString() << 0;
    QTest::newRow("path") << QStringLiteral("host/evil") << false << QString() << 0;
    QTest::newRow("user part") << QStringLiteral("user:pw@host") << false << QString() << 0;
    QTest::newRow("blank inside") << QStringLiteral("mail example.com") << false << QString() << 0;
    QTest::newRow("scheme") << QStringLiteral("smtp://host") << false << QString() << 0;
}

void TestMimeMessage::parseServerName()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString gotHost;
    int gotPort = 0;
    // The leading "::" is needed: inside this slot the plain name would find the slot itself, not
    // the function under test.
    QCOMPARE(::parseServerName(text, &gotHost, &gotPort), ok);
    if (ok) {
        QCOMPARE(gotHost, host);
        QCOMPARE(gotPort, port);
    }
}

void TestMimeMessage::composeSinglePart()
{
    MimeMessage m;
    m.fromAddress = QStringLiteral("news@example.com");
    m.fromName = QStringLiteral("News");
    m.toAddress = QStringLiteral("anna@example.org");
    m.subject = QStringLiteral("Hello");
    m.body = QStringLiteral("Line one\nLine two");
    m.html = true;
    // QTimeZone takes the offset in seconds, so 3600 appears as +0100. A fixed date and message id
    // make the whole text predictable, down to the byte.
    m.date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
    m.messageId = QStringLiteral("fixed@example.com");
    QByteArray text;
    QString error;
    QVERIFY(m.compose(&text, &error));
    // The id gains its angle brackets in compose(), and a recipient without a name is bracketed
    // too, unlike in mailbox(). The body's LF becomes CR LF, and one is added after the last line.
    QCOMPARE(text,
             QByteArray("Date: 05 Mar 2024 14:07:09 +0100\r\n"
                        "Message-ID: <fixed@example.com>\r\n"
                        "From: \"News\" <news@example.com>\r\n"
                        "To: <anna@example.org>\r\n"
                        "Subject: Hello\r\n"
                        "MIME-Version: 1.0\r\n"
                        "Content-Type: text/html; charset=UTF-8\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n"
                        "\r\n"
                        "Line one\r\n"
                        "Line two\r\n"));

    // Fresh ids for messages that do not bring their own.
    m.messageId.clear();
    // With the id cleared, two calls on the same object must give two different ids. The pattern
    // also expects the sender's domain, example.com, not the recipient's.
    QByteArray again;
    QByteArray third;
    QVERIFY(m.compose(&again, &error));
    QVERIFY(m.compose(&third, &error));
    static const QRegularExpression id(QStringLiteral("Message-ID: <([^>]+)@example\\.com>"));
    const QString first = id.match(QString::fromLatin1(again)).captured(1);
    // Without this check, a pattern that found nothing in the first message could still pass the
    // comparison below.
    QVERIFY(!first.isEmpty());
    QVERIFY(first != id.match(QString::fromLatin1(third)).captured(1));
}

void TestMimeMessage::dateHeader_data()
{
    QTest::addColumn<QDateTime>("date");  // invalid: now
    QTest::newRow("now") << QDateTime();
    QTest::newRow("east of UTC") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
    // The offset is -12600 seconds, written -0330: the sign covers hours and minutes alike.
    QTest::newRow("west, half an hour") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0), QTimeZone(-(3 * 3600 + 1800)));
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone(0));
    QTest::newRow("end of a century year")
        << QDateTime(QDate(2000, 12, 31), QTime(12, 0, 1), QTimeZone(5 * 3600 + 45 * 60));
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40), QTimeZone(-8 * 3600));
    // In UTC this moment is 10:30 on 31 December 2030; the header must keep the day and year of
    // its own zone.
    QTest::newRow("day before in UTC") << QDateTime(QDate(2031, 1, 1), QTime(0, 30, 0), QTimeZone(14 * 3600));
}

// The Date header as Qt itself writes RFC 2822 dates; the current time in the local zone.
void TestMimeMessage::dateHeader()
{
    QFETCH(QDateTime, date);
    MimeMessage m;
    m.fromAddress = QStringLiteral("news@example.com");
    m.toAddress = QStringLiteral("anna@example.org");
    m.date = date;
    // The clock runs on while compose() works, so the written time only has to lie between two
    // readings. They are compared in whole seconds because the header carries no fractions.
    const QDateTime before = QDateTime::currentDateTime();
    QByteArray text;
    QString error;
    QVERIFY(m.compose(&text, &error));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(text.startsWith("Date: "));
    // Skips the six characters of "Date: " and stops at the first line end.
    const QString line = QString::fromLatin1(text.mid(6, text.indexOf("\r\n") - 6));
    if (date.isValid()) {
        QCOMPARE(line, date.toString(Qt::RFC2822Date));
        return;
    }
    const QDateTime written = QDateTime::fromString(line, Qt::RFC2822Date);
    QVERIFY2(written.isValid(), qPrintable(line));
    QVERIFY2(written.toSecsSinceEpoch() >= before.toSecsSinceEpoch()
                 && written.toSecsSinceEpoch() <= after.toSecsSinceEpoch(),
             qPrintable(line));
    QCOMPARE(written.offsetFromUtc(), after.offsetFromUtc());
    // Parsing is more lenient than writing, so the line is also compared with Qt's own spelling of
    // the parsed date.
    QCOMPARE(line, written.toString(Qt::RFC2822Date));
}

void TestMimeMessage::composeWithAttachments()
{
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("b.txt")}) {
        // The file object goes out of scope at the end of each round, which closes the file and
        // writes it out before compose() reads it.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // There is no line end in these 5000 bytes, so the 78 limit below holds only if the
        // attachment is encoded in wrapped lines.
        file.write(QByteArray(5000, 'z'));
        paths << file.fileName();
    }
    MimeMessage m;
    m.fromAddress = QStringLiteral("news@example.com");
    m.toAddress = QStringLiteral("anna@example.org");
    m.subject = QStringLiteral("Files");
    // The body imitates the start of a boundary line, to show that text cannot end a part early.
    m.body = QStringLiteral("--=_pp_ in the body\n");
    m.attachments = paths;
    QByteArray text;
    QString error;
    QVERIFY(m.compose(&text, &error));
    checkLines(text, 78);
    static const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    const QString b = boundary.match(QString::fromLatin1(text)).captured(1);
    // In quoted-printable a "=" is followed by two hex digits or a line end, so "=_" cannot occur
    // in an encoded body.
    QVERIFY(b.startsWith(QStringLiteral("=_pp_")));
    // One boundary line opens each of the three parts: the body and two attachments. The closing
    // one has "--" after the boundary, so it is not counted here but checked next.
    QCOMPARE(text.count(("\r\n--" + b + "\r\n").toLatin1()), 3);
    QVERIFY(text.endsWith(("\r\n--" + b + "--\r\n").toLatin1()));
    QVERIFY(text.contains("Content-Type: application/pdf;\r\n name=\"a.pdf\"\r\n"));
    QVERIFY(text.contains("Content-Disposition: attachment;\r\n filename=\"b.txt\"\r\n"));
    // The body's look-alike of the boundary is encoded away.
    QVERIFY(text.contains("--=3D_pp_ in the body"));
}

void TestMimeMessage::composeFailsOnMissingAttachment()
{
    QTemporaryDir dir;
    MimeMessage m;
    m.fromAddress = QStringLiteral("news@example.com");
    m.toAddress = QStringLiteral("anna@example.org");
    // The directory exists but the file was never made, so reading it must fail.
    m.attachments = {dir.filePath(QStringLiteral("gone.pdf"))};
    QByteArray text;
    QString error;
    // A missing attachment fails the whole message instead of being left out, and the error text
    // must name the full path.
    QVERIFY(!m.compose(&text, &error));
    QVERIFY2(error.contains(dir.filePath(QStringLiteral("gone.pdf"))), qPrintable(error));
}

PP_TEST_MAIN(TestMimeMessage)
#include "tst_mimemessage.moc"
