// The mail component against the real test SMTP server (python3-aiosmtpd).
#include "TestMain.h"
#include "TestSmtpServer.h"
#include "sendmail/SendMail.h"
#include "sendmail/SmtpClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The logon tests share this value. passwordNeverInAnyText searches for its beginning,
// "Very-Secret", so a change here needs the same change there or that search finds nothing
// whatever is raised.
const QString kPassword = QStringLiteral("Very-Secret-Pass-42");

// Everything one component raised, in order.
class Events : public QObject {
public:
    // Each connection names this object as its context, so Qt drops it when either side is
    // destroyed. The slots run directly when the component signals from this thread, which lets a
    // test read the lists as soon as a call returns.
    explicit Events(SendMail& mail)
    {
        // A status goes into its own list and, with a prefix, into the combined one. The combined
        // list keeps the order between the kinds of event, which the separate lists lose.
        connect(&mail, &SendMail::Status, this, [this](const QString& text) {
            statuses << text;
            all << QStringLiteral("Status: ") + text;
        });
        connect(&mail, &SendMail::SendFailed, this, [this](const QString& text) {
            failures << text;
            all << QStringLiteral("SendFailed: ") + text;
        });
        connect(&mail, &SendMail::SendSuccesful, this, [this] {
            ++successes;
            all << QStringLiteral("SendSuccesful");
        });
        // Percentages stay out of the combined list, so dump() and comparisons of that list say
        // nothing about progress.
        connect(&mail, &SendMail::Progress, this, [this](int percent) { progress << percent; });
    }
    // Makes the counts that follow belong to the next call alone. The connections stay, so the
    // same recorder serves several sends in one test.
    void clear()
    {
        statuses.clear();
        failures.clear();
        all.clear();
        progress.clear();
        successes = 0;
    }
    QString dump() const { return all.join(QLatin1Char('\n')); }

    QStringList statuses;
    QStringList failures;
    QStringList all;
    QList<int> progress;
    int successes = 0;
};

TestSmtpServer::Options startTlsWithAuth()
{
    TestSmtpServer::Options options;
    options.starttls = true;
    options.authUser = QStringLiteral("bob");
    options.authPassword = kPassword;
    return options;
}

// Unlike startTlsWithAuth(), this leaves STARTTLS off: the server knows a user but has no
// encrypted way to log on, unless a test adds implicit TLS itself.
TestSmtpServer::Options plainWithAuth()
{
    TestSmtpServer::Options options;
    options.authUser = QStringLiteral("bob");
    options.authPassword = kPassword;
    return options;
}

// The word names the stage at which the server falls silent. The tests here pass "greeting",
// "rcpt", "data" and "quit".
TestSmtpServer::Options stallingAt(const QString& where)
{
    TestSmtpServer::Options options;
    options.stall = where;
    return options;
}

// A baseline that sends one plain message without a logon. The address is read once, so the server
// has to be started first, and a server started again later needs ServerName set again, as
// connectionRefused does.
void configure(SendMail& mail, const TestSmtpServer& server)
{
    mail.ServerName = server.hostPort();
    mail.FromAddress = QStringLiteral("sender@example.com");
    mail.FromName = QStringLiteral("Sender");
    mail.HtmlFormat = false;
    mail.ValidateAddress = 1;
    mail.AttachList = QString();
    mail.NeedAuth = false;
    mail.ToAddress = QStringLiteral("rcpt@example.com");
    mail.SubjectText = QStringLiteral("Hello");
    mail.BodyText = QStringLiteral("Body text");
    // Ten seconds keep a hung exchange from holding up the run. Tests that measure time set their
    // own limits, and must do so after this call or they are overwritten.
    mail.setConnectTimeout(10);
    mail.setStallTimeout(10);
}

// As configure(), logging on as "bob" over TLS with the server's own certificate authority.
void configureLogon(SendMail& mail, const TestSmtpServer& server, const QString& password)
{
    // This has to come first: configure() sets NeedAuth to false and would undo the logon settings
    // below.
    configure(mail, server);
    // Without this file the certificate is refused and the logon is never reached, as
    // opportunisticStartTlsVerifiesCertificate shows for the same kind of server.
    mail.setCaFile(server.caFile());
    mail.NeedAuth = true;
    mail.AuthUser = QStringLiteral("bob");
    mail.AuthPassword = password;
}

// Bytes of every value, different for every file.
QByteArray fileBytes(int seed, int size)
{
    QByteArray data(size, '\0');
    // 31 is odd, so i * 31 modulo 256 passes through all 256 byte values in every run of 256
    // bytes, NUL, CR and LF among them. The seed shifts the start: file 0 begins 0, 31 and file 1
    // begins 7, 38, so swapped attachments are noticed.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed * 7) & 0xff);
    return data;
}

// The value of a header as it came over the wire, its folding undone.
QByteArray rawHeader(const QByteArray& message, const QByteArray& name)
{
    // Keeps the line end of the last header and drops the blank line, so that the last header too
    // ends in CR LF for the search below. A message without a blank line leaves a single byte, in
    // which no header is found.
    const QByteArray head = message.left(message.indexOf("\r\n\r\n") + 2);
    // A header on the first line has no CR LF before it, so -2 stands for that case: adding 2
    // gives start 0. A match at 40 gives start 42, just past its CR LF. -1 keeps its meaning of
    // not found.
    const qsizetype found = head.startsWith(name + ": ") ? -2 : head.indexOf("\r\n" + name + ": ");
    if (found == -1)
        return {};
    const qsizetype start = found + 2;
    qsizetype end = head.indexOf("\r\n", start);
    // A line that begins with a blank or a tab continues the header above it, so the end moves on
    // to the next line end. The size check stops at the last CR LF, after which there is no byte
    // to look at.
    while (end >= 0 && end + 2 < head.size() && (head.at(end + 2) == ' ' || head.at(end + 2) == '\t'))
        end = head.indexOf("\r\n", end + 2);
    // The 2 stands for the colon and the blank after the name. For "To: <a>" at start 0 the end is
    // 7, so the value is the 3 bytes from position 4: "<a>".
    QByteArray value = head.mid(start + name.size() + 2, end - start - name.size() - 2);
    // Just the line ends go. The blank or tab that opened a continuation line belongs to the
    // value, so "one", CR LF, " two" becomes "one two".
    value.replace("\r\n", "");
    return value;
}

QString normalized(QString text)
{
    // The pairs have to go first. If single CRs were replaced before them, each CR LF would turn
    // into two line feeds; in this order "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

// Qt Test runs each private slot as a test, with the slot of the same name plus _data supplying
// its rows. The network tests start a local server, point a SendMail at it and compare the signals
// raised with what the server recorded. Servers and components are local to a test, so no test
// depends on another having run. The checks rely on SendMessage, OpenSession and EndSession
// finishing their work before they return, with a nested call from a handler as the exception
// tested near the end.
class TestSendMail : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void eventsReachEveryHolderBeforeTheCallReturns();
    void sessionUsesOneConnection_data();
    void sessionUsesOneConnection();
    void sendWithoutSessionAndAfterEndSession();
    void keptConnectionClosedByServer();
    void openSessionFailureIsNoSendFailed();
    void authOverStartTls_data();
    void authOverStartTls();
    void noTlsOnOfferSendsNoPassword_data();
    void noTlsOnOfferSendsNoPassword();
    void opportunisticStartTlsVerifiesCertificate();
    void implicitTlsOnPort465();
    void passwordNeverInAnyText();
    void secretTakenOutOfTexts_data();
    void secretTakenOutOfTexts();
    void refusalRepeatingTheLogon_data();
    void refusalRepeatingTheLogon();
    void greetsWithAQualifiedName_data();
    void greetsWithAQualifiedName();
    void ehloNames_data();
    void ehloNames();
    void nonAsciiAddresses_data();
    void nonAsciiAddresses();
    void refusedRecipient_data();
    void refusedRecipient();
    void serverClosingTheSession_data();
    void serverClosingTheSession();
    void connectionRefused();
    void serverDropsInData();
    void stalledServerFailsInTime_data();
    void stalledServerFailsInTime();
    void validateAddress_data();
    void validateAddress();
    void headerTextsCannotInjectHeaders();
    void headersEncodedOnlyWhenNeeded_data();
    void headersEncodedOnlyWhenNeeded();
    void missingAttachmentNamesThePath();
    void nestedSendIsRefused();
    void endSessionFromAHandlerClosesAfterTheSend();
    void destroyDuringSend_data();
    void destroyDuringSend();
    void destroyAfterSessionSaysQuit();
    void stalledQuitIsBounded_data();
    void stalledQuitIsBounded();
};

// The attachments, types and sizes columns run in parallel: entry i of each describes the same
// file. A row has to fill them to equal length, because the test reads them with at(i), which does
// not allow an index past the end.
void TestSendMail::roundTrip_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments");  // file names
    QTest::addColumn<QStringList>("types");  // expected content types
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("plain ASCII") << QStringLiteral("Monthly news") << QStringLiteral("John Smith") << false
                                 << QStringLiteral("Hello,\r\nthis is the news.\r\n") << QStringList() << QStringList()
                                 << QList<int>();
    // The rocket lies outside the basic plane: two UTF-16 units in a QString and four bytes in
    // UTF-8. An encoder that splits the subject between those units or bytes would damage it.
    QTest::newRow("non-ASCII subject and name")
        << QStringLiteral("Grüße aus Köln – 東京 🚀 newsletter") << QStringLiteral("Jürgen Müller-Łukasz") << false
        << QStringLiteral("Grüße,\nJürgen") << QStringList() << QStringList() << QList<int>();
    QTest::newRow("HTML") << QStringLiteral("Offer") << QStringLiteral("Shop") << true
                          << QStringLiteral("<html><body><p style=\"color:red\">50% off = deal</p></body></html>")
                          << QStringList() << QStringList() << QList<int>();
    // Each piece can be damaged on the way. A leading dot has to be doubled for SMTP, blanks at a
    // line end are easily lost, 2000 characters exceed any permitted mail line, a lone CR is no
    // mail line end, and "=3D" turns into "=" if it goes out unescaped in quoted-printable.
    QTest::newRow("awkward body lines") << QStringLiteral(
        "A subject that is long enough to need folding because it goes on and on and on past the limit")
                                        << QStringLiteral("Name with \"quotes\" and \\ backslash") << false
                                        << QStringLiteral(".\n..leading dots\nFrom here\ntrailing blanks   \n")
            + QString(2000, QLatin1Char('x')) + QStringLiteral("\r\nmixed\rline\r\nends=3D\n")
                                        << QStringList() << QStringList() << QList<int>();
    // A Cyrillic letter takes two bytes in UTF-8, which is six characters in quoted-printable. The
    // test looks at the decoded text and not at the transfer encoding, so the component is free to
    // choose.
    QTest::newRow("mostly Cyrillic body") << QStringLiteral("Новости") << QStringLiteral("Иван") << false
                                          << QStringLiteral("Здравствуйте, это длинный текст письма.\nВторая строка.")
                                          << QStringList() << QStringList() << QList<int>();
    // The expected types follow from the file name endings, since the contents are just patterned
    // bytes. The empty file must still arrive as a part of its own with an empty payload instead
    // of being left out.
    QTest::newRow("attachments") << QStringLiteral("Files") << QStringLiteral("Sender") << true
                                 << QStringLiteral("<p>See attached</p>")
                                 << QStringList{QStringLiteral("report.pdf"), QStringLiteral("Überblick €.png"),
                                                QStringLiteral("notes.txt"), QStringLiteral("empty.bin")}
                                 << QStringList{QStringLiteral("application/pdf"), QStringLiteral("image/png"),
                                                QStringLiteral("text/plain"),
                                                QStringLiteral("application/octet-stream")}
                                 << QList<int>{70000, 3000, 512, 0};
    // The name takes 175 bytes in UTF-8: 40 times 2, a blank, 30 times 3 and 4 for the ending.
    // That cannot fit a line of 78 characters, so the name has to be split and still come back
    // whole. The empty sender name is checked in passing.
    QTest::newRow("long non-ASCII attachment name")
        << QStringLiteral("File") << QString() << false << QStringLiteral("one file")
        << QStringList{QString(40, QChar(0x00e9)) + QStringLiteral(" ") + QString(30, QChar(0x6771))
                       + QStringLiteral(".zip")}
        << QStringList{QStringLiteral("application/zip")} << QList<int>{1000};
}

// Sends one message made from the row and checks it twice: the envelope the server was told in the
// SMTP commands, then the stored message after an independent parser has decoded it.
void TestSendMail::roundTrip()
{
    QFETCH(QString, subject);
    QFETCH(QString, fromName);
    QFETCH(bool, html);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);
    QFETCH(QStringList, types);
    QFETCH(QList<int>, sizes);

    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < attachments.size(); ++i) {
        // The QFile goes out of scope at the end of each turn, which flushes and closes it.
        // Otherwise the component could read a file whose last bytes are still buffered.
        QFile file(files.filePath(attachments.at(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileBytes(i, sizes.at(i)));
        paths << file.fileName();
    }

    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.SubjectText = subject;
    mail.FromName = fromName;
    mail.HtmlFormat = html;
    mail.BodyText = body;
    // A semicolon separates the paths, so no file name in the rows may hold one. An empty list
    // joins to an empty string, which means no attachments.
    mail.AttachList = paths.join(QLatin1Char(';'));
    mail.SendMessage();
    // Failures are checked before the counts so that a broken send prints what was raised instead
    // of just a wrong number.
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 1);

    // Delivery follows the envelope and not the headers, so the two can disagree. That is why the
    // addresses are compared here and again in the parsed message.
    const QJsonObject envelope = server.envelope(0);
    QCOMPARE(envelope.value("mail_from").toString(), QStringLiteral("sender@example.com"));
    QCOMPARE(envelope.value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("rcpt@example.com")});

    QString error;
    const QJsonObject m = TestSmtpServer::parseMail(server.messageFiles().value(0), &error);
    QVERIFY2(!m.isEmpty(), qPrintable(error));
    QVERIFY2(m.value("defects").toArray().isEmpty(), qPrintable(QJsonDocument(m.value("defects").toArray()).toJson()));
    QCOMPARE(m.value("subject").toString(), subject);
    QCOMPARE(m.value("from_name").toString(), fromName);
    QCOMPARE(m.value("from_address").toString(), QStringLiteral("sender@example.com"));
    QCOMPARE(m.value("to").toArray(), QJsonArray{QStringLiteral("rcpt@example.com")});
    QCOMPARE(m.value("mime_version").toString(), QStringLiteral("1.0"));
    QVERIFY(!m.value("date").toString().isEmpty());
    QVERIFY(m.value("message_id").toString().startsWith(QLatin1Char('<')));
    // The part after the at sign is the domain of FromAddress, so a different sender in
    // configure() needs a different ending here.
    QVERIFY(m.value("message_id").toString().endsWith(QStringLiteral("@example.com>")));
    // 78 characters without the line end is the length the mail format recommends. The long
    // subject has to be folded to meet it, and the 2000 character body line has to be broken up by
    // its transfer encoding.
    QVERIFY2(m.value("max_line_length").toInt() <= 78, qPrintable(QString::number(m.value("max_line_length").toInt())));
    QVERIFY(!m.value("bare_line_ends").toBool());
    QVERIFY(!m.value("eight_bit").toBool());

    const QJsonArray parts = m.value("parts").toArray();
    // The body is part 0 and attachment i is part i + 1. The count is compared first because the
    // loop below indexes the parts by that rule.
    QCOMPARE(parts.size(), 1 + attachments.size());
    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text.value("content_type").toString(), html ? QStringLiteral("text/html") : QStringLiteral("text/plain"));
    QCOMPARE(text.value("charset").toString(), QStringLiteral("utf-8"));
    QString received = normalized(text.value("text").toString());
    const QString expected = normalized(body);
    // A message has to close with a line end before the final dot, so "one file" may arrive as
    // "one file\n" and one extra line feed is forgiven. The reverse is not: a body that ends in a
    // line feed of its own must keep it.
    if (received == expected + QLatin1Char('\n'))
        received.chop(1);  // the line end that closes the message
    QCOMPARE(received, expected);
    // Without attachments the text is the message itself, with no multipart wrapper around a
    // single part.
    if (attachments.isEmpty())
        QCOMPARE(m.value("content_type").toString(), text.value("content_type").toString());
    else
        QCOMPARE(m.value("content_type").toString(), QStringLiteral("multipart/mixed"));

    for (int i = 0; i < attachments.size(); ++i) {
        const QJsonObject part = parts.at(i + 1).toObject();
        QCOMPARE(part.value("filename").toString(), attachments.at(i));
        QCOMPARE(part.value("disposition").toString(), QStringLiteral("attachment"));
        QCOMPARE(part.value("content_type").toString(), types.at(i));
        QCOMPARE(part.value("transfer_encoding").toString(), QStringLiteral("base64"));
        QCOMPARE(QByteArray::fromBase64(part.value("payload_base64").toString().toLatin1()), fileBytes(i, sizes.at(i)));
    }
}

// Two recorders listen to one component, as two windows of a program might. No event loop runs
// between the send and the checks, so a signal delivered late to either of them would make the
// test fail.
void TestSendMail::eventsReachEveryHolderBeforeTheCallReturns()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events main(mail);
    Events testWindow(mail);
    configure(mail, server);
    mail.SendMessage();
    for (const Events* holder : {&main, &testWindow}) {
        QCOMPARE(holder->successes, 1);
        QVERIFY(holder->failures.isEmpty());
        QVERIFY(!holder->statuses.isEmpty());
        QCOMPARE(holder->statuses.first(), QStringLiteral("Connecting to %1 ...").arg(server.hostPort()));
        QCOMPARE(holder->statuses.last(), QStringLiteral("Message sent to rcpt@example.com."));
        QCOMPARE(holder->progress.first(), 0);
        QCOMPARE(holder->progress.last(), 100);
    }
    // The combined lists have to match in content and order, not merely in the counts compared
    // above. Progress is not part of them.
    QCOMPARE(main.all, testWindow.all);
}

// With 120 messages, closing and reopening after numbers 50 and 100 gives 1 + 2 = 3 connections. A
// zero switches the reopening off and leaves one.
void TestSendMail::sessionUsesOneConnection_data()
{
    QTest::addColumn<int>("reopenEvery");
    QTest::addColumn<int>("connections");
    QTest::newRow("one session") << 0 << 1;
    QTest::newRow("reopened after the 50th and the 100th") << 50 << 3;
}

void TestSendMail::sessionUsesOneConnection()
{
    QFETCH(int, reopenEvery);
    QFETCH(int, connections);

    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.FromName = QStringLiteral("Newsletter");
    QVERIFY(mail.OpenSession());
    // The connection exists before the first message, so OpenSession does the connecting itself
    // and does not leave it to the first send.
    QCOMPARE(server.connectionCount(), 1);
    for (int i = 1; i <= 120; ++i) {
        mail.ToAddress = QStringLiteral("user%1@example.com").arg(i);
        mail.SubjectText = QStringLiteral("Message %1").arg(i);
        mail.BodyText = QStringLiteral("Body %1").arg(i);
        // Besides the counts, this drops the "Connecting" status that a reopening at the end of
        // the previous turn has raised. Without it the check below would fail on messages 51 and
        // 101.
        events.clear();
        mail.SendMessage();
        QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
        QCOMPARE(events.successes, 1);
        // A kept connection is not connected again.
        QVERIFY2(!events.statuses.join(QLatin1Char('\n')).contains(QStringLiteral("Connecting")),
                 qPrintable(events.dump()));
        // The test for zero has to come first, since i % 0 is undefined.
        if (reopenEvery > 0 && i % reopenEvery == 0) {
            mail.EndSession();
            QVERIFY(mail.OpenSession());
        }
    }
    mail.EndSession();
    QCOMPARE(server.messageCount(), 120);
    QCOMPARE(server.connectionCount(), connections);
    // As many QUIT commands as connections means that each was closed properly and none was just
    // dropped.
    QCOMPARE(server.commandCount("QUIT"), connections);
    QCOMPARE(server.commandCount("MAIL"), 120);
    // The server counts from zero, so index 119 is message 120.
    QCOMPARE(server.envelope(119).value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("user120@example.com")});
    const QJsonObject last = server.parsedMessage(119);
    // Values set once stay in force; the per-recipient ones change.
    QCOMPARE(last.value("from_name").toString(), QStringLiteral("Newsletter"));
    QCOMPARE(last.value("subject").toString(), QStringLiteral("Message 120"));
    QCOMPARE(last.value("to").toArray(), QJsonArray{QStringLiteral("user120@example.com")});
}

// A send works without OpenSession and connects by itself. EndSession then closes what the send
// left open, and a later send starts over with a connection of its own.
void TestSendMail::sendWithoutSessionAndAfterEndSession()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.SendMessage();
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 1);
    // The QUIT has reached the server by the time this returns, so its count can be read at once
    // without waiting.
    mail.EndSession();
    QCOMPARE(server.commandCount("QUIT"), 1);
    // A second EndSession has nothing left to close.
    mail.EndSession();
    QCOMPARE(server.commandCount("QUIT"), 1);

    events.clear();
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 2);
    QCOMPARE(server.connectionCount(), 2);
}

void TestSendMail::keptConnectionClosedByServer()
{
    TestSmtpServer first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, first);
    QVERIFY(mail.OpenSession());
    mail.SendMessage();
    QCOMPARE(events.successes, 1);
    // Read before stop(), because the second server has to take over this very port.
    const quint16 port = first.port();
    first.stop();

    // A server restarted on the same port: the dead connection is replaced.
    TestSmtpServer second;
    TestSmtpServer::Options options;
    // The component still holds the address of the first server. The same port makes that address
    // lead to the second one, so the test needs no change to ServerName.
    options.port = port;
    QVERIFY2(second.start(options), qPrintable(second.errorString()));
    // From here the component finds its kept connection dead. It must notice that, connect anew
    // and deliver, with no SendFailed for a loss the caller cannot act on.
    events.clear();
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(events.successes, 1);
    QCOMPARE(second.messageCount(), 1);
    QCOMPARE(second.connectionCount(), 1);
}

// OpenSession tells of a failure by its return value and a status, not by SendFailed. SendFailed
// is kept for messages, so a caller counting failed messages does not count the failed session as
// one.
void TestSendMail::openSessionFailureIsNoSendFailed()
{
    TestSmtpServer server;
    QVERIFY2(server.start(startTlsWithAuth()), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configureLogon(mail, server, QStringLiteral("wrong-password"));
    QVERIFY(!mail.OpenSession());
    QVERIFY(events.failures.isEmpty());
    QVERIFY2(events.statuses.last().contains(QStringLiteral("535")), qPrintable(events.dump()));

    // The runner then sends anyway: each send fails with the server's reply.
    mail.SendMessage();
    QCOMPARE(events.failures.size(), 1);
    QCOMPARE(events.failures.first(), QStringLiteral("535 5.7.8 Authentication credentials invalid"));
    QCOMPARE(server.messageCount(), 0);
}

// The rows differ in the password the client uses. The server expects kPassword in both.
void TestSendMail::authOverStartTls_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << kPassword << true;
    QTest::newRow("wrong password") << QStringLiteral("not-the-password") << false;
}

void TestSendMail::authOverStartTls()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    TestSmtpServer server;
    QVERIFY2(server.start(startTlsWithAuth()), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configureLogon(mail, server, password);
    mail.SendMessage();
    // A lower bound is enough: it shows that the outcome below comes from a logon and not from a
    // connection that broke before it.
    QVERIFY(server.authAttempts() >= 1);
    if (accepted) {
        QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
        QCOMPARE(events.successes, 1);
        QCOMPARE(server.messageCount(), 1);
        QCOMPARE(server.envelope(0).value("tls").toBool(), true);
        QCOMPARE(server.envelope(0).value("auth_user").toString(), QStringLiteral("bob"));
        QVERIFY(events.statuses.contains(QStringLiteral("Logging on to %1 as bob ...").arg(server.hostPort())));
    } else {
        QCOMPARE(events.successes, 0);
        // The failure text is the server's reply word for word, code included, with nothing of the
        // component's own around it.
        QCOMPARE(events.failures, QStringList{QStringLiteral("535 5.7.8 Authentication credentials invalid")});
        QCOMPARE(server.messageCount(), 0);
        // A refused logon ends its session politely.
        QCOMPARE(server.commandCount("QUIT"), 1);
        // No MAIL command follows the refusal, so the component does not try to send without being
        // logged on.
        QCOMPARE(server.commandCount("MAIL"), 0);
        // After the failure, the right password works on the same instance.
        mail.AuthPassword = kPassword;
        events.clear();
        mail.SendMessage();
        QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
        QCOMPARE(server.messageCount(), 1);
    }
}

// The rows cover a server that wants a logon but has no TLS, one that would take the password in
// clear text, and one that would accept the mail without any logon.
void TestSendMail::noTlsOnOfferSendsNoPassword_data()
{
    QTest::addColumn<bool>("serverWantsAuth");
    QTest::addColumn<bool>("authInClear");
    QTest::newRow("server requires a logon") << true << false;
    QTest::newRow("server offers a logon without TLS") << true << true;
    QTest::newRow("server takes mail without one") << false << false;
}

void TestSendMail::noTlsOnOfferSendsNoPassword()
{
    QFETCH(bool, serverWantsAuth);
    QFETCH(bool, authInClear);
    TestSmtpServer server;
    TestSmtpServer::Options options;
    if (serverWantsAuth) {
        options.authUser = QStringLiteral("bob");
        options.authPassword = kPassword;
        options.authInClear = authInClear;
    }
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    // NeedAuth turns a missing TLS offer into a failure. In the last row the server would take the
    // message anonymously, yet the send has to fail because the caller asked for a logon.
    mail.NeedAuth = true;
    mail.AuthUser = QStringLiteral("bob");
    mail.AuthPassword = kPassword;
    mail.SendMessage();
    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(QStringLiteral("encrypted")), qPrintable(events.failures.first()));
    // No AUTH command at all means that the decision falls before anything secret is written, and
    // no MAIL means that the component does not carry on without the logon.
    QCOMPARE(server.commandCount("AUTH"), 0);
    QCOMPARE(server.commandCount("MAIL"), 0);
    QCOMPARE(server.messageCount(), 0);
}

// No logon is asked for here, so nothing forces encryption. Once the server offers STARTTLS the
// component uses it and checks the certificate, and a failed check ends the send instead of
// falling back to clear text.
void TestSendMail::opportunisticStartTlsVerifiesCertificate()
{
    TestSmtpServer server;
    TestSmtpServer::Options options;
    options.starttls = true;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);

    // The test CA is in no system store: the certificate is refused.
    mail.SendMessage();
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(QStringLiteral("certificate"), Qt::CaseInsensitive),
             qPrintable(events.failures.first()));
    QCOMPARE(server.messageCount(), 0);

    events.clear();
    mail.setCaFile(server.caFile());
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 1);
    QCOMPARE(server.envelope(0).value("tls").toBool(), true);
    // One STARTTLS belongs to the attempt whose certificate was refused and one to the attempt
    // that succeeded with the authority file set.
    QCOMPARE(server.commandCount("STARTTLS"), 2);
}

void TestSendMail::implicitTlsOnPort465()
{
    TestSmtpServer server;
    TestSmtpServer::Options options = plainWithAuth();
    options.implicitTls = true;
    options.port = 465;
    // Ports below 1024 often need special rights, and 465 may be taken. Either makes start() fail,
    // which says nothing about the component, so the test is skipped.
    if (!server.start(options))
        QSKIP(qPrintable(QStringLiteral("port 465 is not available here: ") + server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    // The port in ServerName is the one hint the component gets that this server speaks TLS from
    // the first byte. The comparison makes sure that the hint is really there.
    QCOMPARE(mail.ServerName, QStringLiteral("127.0.0.1:465"));
    mail.setCaFile(server.caFile());
    mail.NeedAuth = true;
    mail.AuthUser = QStringLiteral("bob");
    mail.AuthPassword = kPassword;
    QVERIFY(mail.OpenSession());
    mail.SendMessage();
    mail.SendMessage();
    mail.EndSession();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 2);
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.commandCount("STARTTLS"), 0);
    // One logon serves both messages, because the session keeps the connection and its state
    // between them.
    QCOMPARE(server.authSuccesses(), 1);
    QCOMPARE(server.envelope(1).value("tls").toBool(), true);
}

// Takes one component through a successful send, a wrong password, a server without TLS and an
// unreachable one, then searches everything raised on the way. The last three sends supply the
// three failures counted below.
void TestSendMail::passwordNeverInAnyText()
{
    TestSmtpServer tls;
    QVERIFY2(tls.start(startTlsWithAuth()), qPrintable(tls.errorString()));
    TestSmtpServer plain;
    QVERIFY2(plain.start(plainWithAuth()), qPrintable(plain.errorString()));

    SendMail mail;
    Events events(mail);
    configureLogon(mail, tls, kPassword);
    QVERIFY(mail.OpenSession());
    mail.SendMessage();
    mail.EndSession();
    // The wrong password still begins with "Very-Secret", so the search at the end covers the
    // texts of the refused logon as well.
    mail.AuthPassword = kPassword + QStringLiteral("-wrong");
    mail.SendMessage();
    mail.ServerName = plain.hostPort();
    mail.SendMessage();
    // Nothing is expected to listen on port 1 of the local machine, so this send fails while
    // connecting.
    mail.ServerName = QStringLiteral("127.0.0.1:1");
    mail.SendMessage();
    mail.EndSession();

    QCOMPARE(tls.messageCount(), 1);
    QCOMPARE(events.failures.size(), 3);
    // Guards the loop below: with few or no texts recorded it would pass without having examined
    // anything.
    QVERIFY(events.statuses.size() > 8);
    for (const QString& text : events.all)
        QVERIFY2(!text.contains(QStringLiteral("Very-Secret")), qPrintable(text));
}

// Builds five texts for each of four passwords, each hiding the password in a form a server might
// echo. The short passwords are the hard ones, since their base64 is hardly longer than an
// ordinary word.
void TestSendMail::secretTakenOutOfTexts_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    for (const QString& password : {QStringLiteral("x"), QStringLiteral("pw1"), kPassword,
                                    QStringLiteral("p\u00e4ss-w\u00f6rd with blanks and a long tail 1234567890")}) {
        const QByteArray secret = password.toUtf8();
        // AUTH PLAIN sends NUL, user, NUL, password in base64. The length 5 has to be given,
        // because a QByteArray made from the bare literal would end at its first NUL and be empty.
        const QString plain = QString::fromLatin1((QByteArray("\0bob\0", 5) + secret).toBase64());
        const QString login = QString::fromLatin1(secret.toBase64());
        // The same logon with an authorisation id in front. That adds three bytes before the first
        // NUL, hence the length 8.
        const QString zid = QString::fromLatin1((QByteArray("bob\0bob\0", 8) + secret).toBase64());
        // The row name shows the length and not the password. The lengths differ, so the names
        // stay unique, and the cast makes the argument match %lld on every platform.
        QTest::addRow("clear, %lld characters", qint64(password.size()))
            << password << QStringLiteral("535 5.7.8 Authentication failed for ") + password;
        QTest::addRow("AUTH PLAIN, %lld characters", qint64(password.size()))
            << password << QStringLiteral("535 5.7.8 Authentication failed for AUTH PLAIN ") + plain;
        // Four base64 characters are one group of up to three bytes. With "pw1" the 12 characters
        // shrink to 8, which still decode to NUL, "bob", NUL and "p": no longer the whole
        // password, but still part of a logon that has to go.
        QTest::addRow("AUTH PLAIN cut short, %lld characters", qint64(password.size()))
            << password
            << QStringLiteral("535 failed: AUTH PLAIN ") + plain.left(plain.size() - 4) + QStringLiteral(" ...");
        QTest::addRow("AUTH PLAIN with an authorisation id, %lld characters", qint64(password.size()))
            << password << QStringLiteral("535 AUTH PLAIN ") + zid;
        QTest::addRow("LOGIN password line, %lld characters", qint64(password.size()))
            << password << QStringLiteral("535 5.7.8 Authentication failed for ") + login + QStringLiteral(".");
    }
}

// Calls withoutSecret directly, without a server, and looks for the password in clear, as a LOGIN
// line, as an AUTH PLAIN line and inside anything that can still be decoded.
void TestSendMail::secretTakenOutOfTexts()
{
    QFETCH(QString, password);
    QFETCH(QString, text);
    const QString cleaned = withoutSecret(text, QStringLiteral("bob"), password);
    const QByteArray secret = password.toUtf8();
    QVERIFY2(!cleaned.contains(password), qPrintable(cleaned));
    QVERIFY2(!cleaned.contains(QString::fromLatin1(secret.toBase64())), qPrintable(cleaned));
    QVERIFY2(!cleaned.contains(QString::fromLatin1((QByteArray("\0bob\0", 5) + secret).toBase64())),
             qPrintable(cleaned));
    // Nothing base64 is left that still decodes to the password or a logon.
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9+/]{4,}={0,2}"));
    // Ordinary words of four letters or more match as well and are decoded like the rest. That
    // does no harm, since the check concerns just whether the resulting bytes hold the password or
    // the start of a logon.
    for (auto it = word.globalMatch(cleaned); it.hasNext();) {
        const QByteArray decoded = QByteArray::fromBase64(it.next().captured().toLatin1());
        QVERIFY2(!decoded.contains(secret) && !decoded.contains(QByteArray("\0bob\0", 5)), qPrintable(cleaned));
    }
    // The reply code must survive the cleaning, because it tells the reader what kind of failure
    // it was.
    QVERIFY2(cleaned.startsWith(QStringLiteral("535 ")), qPrintable(cleaned));
    // Texts without it stay as they are.
    const QString ordinary = QStringLiteral("Connecting to mail.example.com:587 ... 250 OK queued as ABCDEFGH");
    // The one-character password "x" occurs in "example", so the ordinary text cannot stay
    // unchanged in that row and the comparison is skipped. The other passwords do not occur in it.
    if (!ordinary.contains(password))
        QCOMPARE(withoutSecret(ordinary, QStringLiteral("bob"), password), ordinary);
}

// Both mechanisms are tried with a long and a very short password, because PLAIN puts the user
// name and the password into one base64 text while LOGIN sends the password in a line of its own.
void TestSendMail::refusalRepeatingTheLogon_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("password");
    QTest::newRow("PLAIN") << QStringLiteral("PLAIN") << kPassword;
    QTest::newRow("LOGIN") << QStringLiteral("LOGIN") << kPassword;
    QTest::newRow("PLAIN, three characters") << QStringLiteral("PLAIN") << QStringLiteral("a1b");
    QTest::newRow("LOGIN, one character") << QStringLiteral("LOGIN") << QStringLiteral("Z");
}

// A server that repeats the client's AUTH line in its refusal gets it back
// cleaned, in the failure and in every status; the refusal says no further
// attempt would do better.
void TestSendMail::refusalRepeatingTheLogon()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, password);
    TestSmtpServer::Options options = startTlsWithAuth();
    // The server knows the very password the client sends. The refusal comes from refuseAuth
    // alone, so the text it repeats holds the real password.
    options.authPassword = password;
    options.refuseAuth = true;
    options.authMechanism = mechanism;
    TestSmtpServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configureLogon(mail, server, password);
    QVERIFY(!mail.OpenSession());
    QVERIFY(mail.logonRefused());
    QVERIFY2(mail.sessionRefusal().startsWith(QStringLiteral("535 5.7.8 Authentication failed for ")),
             qPrintable(mail.sessionRefusal()));
    mail.SendMessage();
    QCOMPARE(events.failures.size(), 1);
    QVERIFY(events.failures.first().startsWith(QStringLiteral("535 ")));
    // One attempt belongs to OpenSession and one to SendMessage. A second try within either of
    // them would raise the count, so this also pins down that a refused logon is not repeated at
    // once.
    QCOMPARE(server.authAttempts(), 2);
    QCOMPARE(server.commandCount("QUIT"), 2);
    const QByteArray secret = password.toUtf8();
    const QStringList forms{password, QString::fromLatin1(secret.toBase64()),
                            QString::fromLatin1((QByteArray("\0bob\0", 5) + secret).toBase64())};
    // sessionRefusal() is read through a call and not raised as a signal, so the recorder does not
    // hold it and it is added to the list by hand.
    for (const QString& text : std::as_const(events.all) + QStringList{mail.sessionRefusal()}) {
        for (const QString& form : forms)
            QVERIFY2(!text.contains(form), qPrintable(text));
    }
}

// Servers that refuse a bare machine name in EHLO still take the mail.
void TestSendMail::greetsWithAQualifiedName_data()
{
    QTest::addColumn<QString>("host");  // empty: the server's address
    QTest::newRow("server given by address") << QString();
    // A name the greeting's lookup resolves (off the caller's thread) like curl.
    QTest::newRow("server given by name") << QStringLiteral("localhost");
}

// The server refuses a greeting without a qualified name, so a delivered message already shows
// that the greeting was acceptable. The pattern then checks which form was used.
void TestSendMail::greetsWithAQualifiedName()
{
    QFETCH(QString, host);
    TestSmtpServer::Options options;
    options.requireFqdnHelo = true;
    TestSmtpServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    if (!host.isEmpty())
        mail.ServerName = host + QLatin1Char(':') + QString::number(server.port());
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 1);
    const QStringList names = server.heloNames();
    QVERIFY(!names.isEmpty());
    static const QRegularExpression qualified(
        QStringLiteral("^(\\[127\\.0\\.0\\.1\\]|\\[IPv6:[0-9A-Fa-f:]+\\]|[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+)$"));
    for (const QString& name : names)
        QVERIFY2(qualified.match(name).hasMatch(), qPrintable(name));
}

// The rows show the order of choice: a qualified name as it stands, else the local address in
// brackets, with the IPv6: tag where it applies, and the loopback literal when both are empty.
void TestSendMail::ehloNames_data()
{
    QTest::addColumn<QByteArray>("fqdn");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("qualified name") << QByteArray("vm.example.org") << QString() << QByteArray("vm.example.org");
    QTest::newRow("IPv4 literal") << QByteArray() << QStringLiteral("192.0.2.7") << QByteArray("[192.0.2.7]");
    QTest::newRow("IPv6 literal") << QByteArray() << QStringLiteral("2001:db8::1") << QByteArray("[IPv6:2001:db8::1]");
    QTest::newRow("nothing known") << QByteArray() << QString() << QByteArray("[127.0.0.1]");
}

void TestSendMail::ehloNames()
{
    QFETCH(QByteArray, fqdn);
    QFETCH(QString, local);
    QFETCH(QByteArray, expected);
    QCOMPARE(ehloNameFor(fqdn, local), expected);
}

// A domain has an ASCII form, the one beginning with xn--, so it can be converted. The part before
// the at sign has none, so without SMTPUTF8 such an address cannot be sent, and a convertible
// domain does not help in the last row.
void TestSendMail::nonAsciiAddresses_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("sentAs");  // empty: refused before sending
    QTest::newRow("non-ASCII domain") << QStringLiteral("anna@b\u00fccher.example")
                                      << QStringLiteral("anna@xn--bcher-kva.example");
    QTest::newRow("non-ASCII local part") << QStringLiteral("j\u00fcrgen@example.com") << QString();
    QTest::newRow("both") << QStringLiteral("\u00e9lise@caf\u00e9.example") << QString();
}

// A server offering neither SMTPUTF8 nor 8BITMIME never gets raw 8-bit addresses.
void TestSendMail::nonAsciiAddresses()
{
    QFETCH(QString, to);
    QFETCH(QString, sentAs);
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.ToAddress = to;
    mail.SendMessage();
    if (sentAs.isEmpty()) {
        QCOMPARE(events.failures.size(), 1);
        QVERIFY2(
            events.failures.first().startsWith(QStringLiteral("The recipient address has characters outside ASCII")),
            qPrintable(events.failures.first()));
        QVERIFY(events.failures.first().contains(to));
        // The refusal comes before any connection is made. It therefore does not depend on what
        // the server would have offered.
        QCOMPARE(server.connectionCount(), 0);
        return;
    }
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 1);
    QCOMPARE(server.envelope(0).value(QStringLiteral("rcpt_tos")).toArray().at(0).toString(), sentAs);
    // The header carries the same converted address as the envelope. Searching with the CR LF in
    // front makes sure that a whole header line is matched and not a piece of another.
    QVERIFY(server.message(0).contains("\r\nTo: <" + sentAs.toLatin1() + ">\r\n"));
    // The cast matters where char is signed: the byte 0xC3 would then be -61, which is less than
    // 0x80, and 8-bit bytes would pass unnoticed.
    for (const char c : server.message(0))
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TestSendMail::refusedRecipient_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("reply");
    // A refusal at MAIL, RCPT or DATA is followed by one RSET, which clears the half-built
    // transaction. A refusal after the data needs none, since the server's reply there has already
    // ended the transaction.
    QTest::addColumn<int>("resets");  // RSET commands the refusal takes
    QTest::addColumn<bool>("pipelining");
    const struct {
        const char* name;
        const char* option;
        const char* reply;
        int resets;
    } rows[] = {
        {"550 to RCPT", "refuse_rcpt", "550 5.1.1 <nobody@example.com>: Recipient address rejected: User unknown", 1},
        {"451 to RCPT", "tempfail_rcpt", "451 4.3.0 <nobody@example.com>: Temporary failure, please try again later",
         1},
        {"550 to MAIL", "refuse_mail", "550 5.7.1 <nobody@example.com>: Sender address rejected: Access denied", 1},
        {"554 to DATA", "refuse_data", "554 5.5.1 Error: no valid recipients", 1},
        {"550 after the data", "refuse_message", "550 5.7.1 Message content rejected", 0},
    };
    // Runs each of the five refusals with and without pipelining, ten rows in all. With
    // pipelining, commands may already be under way when the refusal arrives, and the outcome must
    // be the same.
    for (const auto& row : rows) {
        for (const bool pipelining : {false, true}) {
            QTest::addRow("%s%s", row.name, pipelining ? ", pipelining" : "")
                << QString::fromLatin1(row.option) << QString::fromLatin1(row.reply) << row.resets << pipelining;
        }
    }
}

// A refused sender, recipient or message fails that message alone: the
// session stays open for the next one, over the same connection.
void TestSendMail::refusedRecipient()
{
    QFETCH(QString, option);
    QFETCH(QString, reply);
    QFETCH(int, resets);
    QFETCH(bool, pipelining);
    TestSmtpServer server;
    TestSmtpServer::Options options;
    options.pipelining = pipelining;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    // The option name is the key and the value a pattern for the address. It matches "nobody@" at
    // the start, so the later recipients "somebody1" and "somebody2" are accepted with the rule
    // still in force.
    server.setControl({{option, QStringLiteral("^nobody@")}});

    SendMail mail;
    Events events(mail);
    configure(mail, server);
    QVERIFY(mail.OpenSession());
    // The sender is the one refused at MAIL FROM.
    const bool senderRefused = option == QLatin1String("refuse_mail");
    (senderRefused ? mail.FromAddress : mail.ToAddress) = QStringLiteral("nobody@example.com");
    mail.SendMessage();
    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures, QStringList{reply});
    QCOMPARE(events.statuses.last(), QStringLiteral("Sending to %1 failed: ").arg(mail.ToAddress) + reply);
    QCOMPARE(server.messageCount(), 0);
    QCOMPARE(server.commandCount("RSET"), resets);

    // Two further sends, not one, show that the session is in order again and that the first of
    // them left nothing behind. The sender is set back in each turn because one row had changed
    // it.
    for (int i = 1; i <= 2; ++i) {
        events.clear();
        mail.FromAddress = QStringLiteral("sender@example.com");
        mail.ToAddress = QStringLiteral("somebody%1@example.com").arg(i);
        mail.SendMessage();
        QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
        QCOMPARE(events.successes, 1);
        QVERIFY2(!events.statuses.join(QLatin1Char('\n')).contains(QStringLiteral("Connecting")),
                 qPrintable(events.dump()));
    }
    QCOMPARE(server.messageCount(), 2);
    QCOMPARE(server.envelope(0).value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("somebody1@example.com")});
    QCOMPARE(server.envelope(1).value("mail_from").toString(), QStringLiteral("sender@example.com"));
    mail.EndSession();
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.commandCount("QUIT"), 1);
    // One MAIL for the refused message and one for each of the two that followed. More would mean
    // that the refused one was tried again.
    QCOMPARE(server.commandCount("MAIL"), 3);
}

// A server that answers 421 closes the session: that message fails with its
// reply, and the next one connects again.
void TestSendMail::serverClosingTheSession_data()
{
    QTest::addColumn<bool>("pipelining");
    QTest::newRow("one command at a time") << false;
    QTest::newRow("pipelining") << true;
}

// The counterpart of refusedRecipient: a 421 reply also ends one message, but here the connection
// is gone and must not be used again.
void TestSendMail::serverClosingTheSession()
{
    QFETCH(bool, pipelining);
    TestSmtpServer server;
    TestSmtpServer::Options options;
    options.closeRcpt = QStringLiteral("^closing@");
    options.pipelining = pipelining;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    QVERIFY(mail.OpenSession());
    mail.ToAddress = QStringLiteral("closing@example.com");
    mail.SendMessage();
    QCOMPARE(events.failures,
             QStringList{QStringLiteral("421 4.7.0 pelicanpost-test Error: too many errors, closing connection")});
    // A closing server is sent no RSET, as there is no transaction left to clear.
    QCOMPARE(server.commandCount("RSET"), 0);

    events.clear();
    mail.ToAddress = QStringLiteral("next@example.com");
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    // "Connecting" as the first status shows that the component knew the session was over, where
    // refusedRecipient requires that this status does not appear.
    QCOMPARE(events.statuses.first(), QStringLiteral("Connecting to %1 ...").arg(server.hostPort()));
    QCOMPARE(server.messageCount(), 1);
    QCOMPARE(server.envelope(0).value("connection").toInt(), 2);
    mail.EndSession();
    QCOMPARE(server.connectionCount(), 2);
}

void TestSendMail::connectionRefused()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Kept before stop(), so that the test has an address at which a server was listening a moment
    // ago and now is not.
    const QString gone = server.hostPort();
    server.stop();

    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.ServerName = gone;
    QElapsedTimer clock;
    clock.start();
    mail.SendMessage();
    // Well below the ten-second time-out from configure(), so the failure has to come from the
    // refusal itself and not from waiting.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
             qPrintable(events.failures.first()));
    QCOMPARE(events.statuses.first(), QStringLiteral("Connecting to %1 ...").arg(gone));

    // A server that is back: the next send works.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // The restarted server may be listening on another port, so its address is read again.
    mail.ServerName = server.hostPort();
    events.clear();
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 1);
}

// The server breaks off in the middle of a message. That message has to fail once with a text, and
// the component must be able to send again afterwards on a new connection.
void TestSendMail::serverDropsInData()
{
    TestSmtpServer server;
    TestSmtpServer::Options options;
    options.dropInData = true;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.BodyText = QString(200000, QLatin1Char('y'));
    QVERIFY(mail.OpenSession());
    mail.SendMessage();
    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY(!events.failures.first().isEmpty());
    // One DATA command means that the message is not silently sent a second time. When a
    // connection is lost at this stage the client cannot in general know whether the server kept
    // the message, and a repeat could deliver it twice.
    QCOMPARE(server.commandCount("DATA"), 1);
    QCOMPARE(server.messageCount(), 0);

    // Changes the running server, so the second send meets the same server and port with the fault
    // switched off.
    server.setControl({{"drop_in_data", false}});
    events.clear();
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(server.messageCount(), 1);
    QCOMPARE(server.connectionCount(), 2);
}

// The rows place the silence before the session starts, between commands and after the message,
// where different waits of the component are at work.
void TestSendMail::stalledServerFailsInTime_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("no greeting") << QStringLiteral("greeting");
    QTest::newRow("no answer to RCPT") << QStringLiteral("rcpt");
    QTest::newRow("no answer after the data") << QStringLiteral("data");
}

void TestSendMail::stalledServerFailsInTime()
{
    QFETCH(QString, where);
    TestSmtpServer server;
    QVERIFY2(server.start(stallingAt(where)), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    // Both limits go down to two seconds, since the greeting row depends on a different stage than
    // the other two. The lines have to follow configure(), which sets ten.
    mail.setConnectTimeout(2);
    mail.setStallTimeout(2);

    int ticks = 0;
    QTimer timer;
    // A tick every 20 ms makes about 100 in the two seconds of waiting. The test asks for 40,
    // which leaves room for a slow machine, while a send that blocked the thread would leave the
    // count near zero.
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    mail.SendMessage();
    const qint64 elapsed = clock.elapsed();
    timer.stop();

    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(QStringLiteral("No answer from")), qPrintable(events.failures.first()));
    // The lower bound shows that the component really waited and did not fail for another reason.
    // The upper one lies below the ten seconds of configure(), so the limits set here must have
    // been the ones in force.
    QVERIFY2(elapsed >= 1500 && elapsed < 8000, qPrintable(QString::number(elapsed)));
    // The caller's event loop ran all the while.
    QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));

    // A null value ends the stall in the running server, so the same component can show that it
    // recovers from the time-out.
    server.setControl({{"stall", QJsonValue::Null}});
    events.clear();
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));
    QCOMPARE(events.successes, 1);
}

// With 1 the form of the address is checked. With 0 the caller vouches for it and "not-an-address"
// goes out, but what would break the SMTP line or name no single recipient is refused in either
// case.
void TestSendMail::validateAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("validate");
    QTest::addColumn<bool>("reachesServer");
    QTest::newRow("good, checked") << QStringLiteral("anna.berg+news@mail.example.org") << 1 << true;
    // Surrounding blanks are removed and not treated as an error, so the address arrives without
    // them.
    QTest::newRow("good with blanks around, checked") << QStringLiteral("  anna@example.org ") << 1 << true;
    QTest::newRow("no at sign, checked") << QStringLiteral("not-an-address") << 1 << false;
    QTest::newRow("no at sign, unchecked") << QStringLiteral("not-an-address") << 0 << true;
    QTest::newRow("two at signs, checked") << QStringLiteral("a@@example.com") << 1 << false;
    QTest::newRow("no dot in domain, checked") << QStringLiteral("a@localhost") << 1 << false;
    QTest::newRow("trailing dot, checked") << QStringLiteral("a.@example.com") << 1 << false;
    QTest::newRow("empty, unchecked") << QString() << 0 << false;
    QTest::newRow("blank, unchecked") << QStringLiteral(" ") << 0 << false;
    // Put unchanged into an RCPT command, this text would end the line and begin a second command
    // of its own.
    QTest::newRow("CR LF command, unchecked")
        << QStringLiteral("a@example.com>\r\nRCPT TO:<evil@example.com") << 0 << false;
    QTest::newRow("LF header, unchecked") << QStringLiteral("a@example.com\nBcc: evil@example.com") << 0 << false;
    QTest::newRow("angle brackets, unchecked") << QStringLiteral("<a@example.com>") << 0 << false;
    QTest::newRow("two addresses, unchecked") << QStringLiteral("a@example.com,b@example.com") << 0 << false;
}

void TestSendMail::validateAddress()
{
    QFETCH(QString, address);
    QFETCH(int, validate);
    QFETCH(bool, reachesServer);
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.ValidateAddress = validate;
    mail.ToAddress = address;
    mail.SendMessage();
    if (reachesServer) {
        QCOMPARE(server.commandCount("RCPT"), 1);
        QCOMPARE(server.envelope(0).value("rcpt_tos").toArray(), QJsonArray{address.trimmed()});
        QCOMPARE(events.successes, 1);
    } else {
        QCOMPARE(events.successes, 0);
        QCOMPARE(events.failures.size(), 1);
        QVERIFY(!events.failures.first().isEmpty());
        // The failure text has to stay on one line even when the address it concerns holds a line
        // break, as several rows do.
        QVERIFY(!events.failures.first().contains(QLatin1Char('\n')));
        QVERIFY(!events.failures.first().contains(QLatin1Char('\r')));
        // A refused address costs no connection, so the check happens before the component turns
        // to the network.
        QCOMPARE(server.connectionCount(), 0);
    }
}

// Line breaks in the subject and the sender name become a blank, which turns the rest of the text
// into plain words. In an address a line break is an error instead, because an altered address
// would be a different one.
void TestSendMail::headerTextsCannotInjectHeaders()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.SubjectText = QStringLiteral("Hi\r\nBcc: evil@example.com");
    mail.FromName = QStringLiteral("Eve\nX-Injected: yes");
    mail.SendMessage();
    QCOMPARE(events.successes, 1);
    const QJsonObject m = server.parsedMessage(0);
    for (const QJsonValue& header : m.value("headers").toArray()) {
        // The parser lists each header as an array that begins with its name. Names are compared
        // and not the whole text, since "Bcc:" does remain visible inside the subject.
        const QString name = header.toArray().at(0).toString();
        QVERIFY2(name != QStringLiteral("Bcc") && name != QStringLiteral("X-Injected"), qPrintable(name));
    }
    // CR LF counts as one break and leaves a single blank, so "Hi", CR LF, "Bcc" becomes "Hi Bcc"
    // and not "Hi  Bcc".
    QCOMPARE(m.value("subject").toString(), QStringLiteral("Hi Bcc: evil@example.com"));
    QCOMPARE(m.value("from_name").toString(), QStringLiteral("Eve X-Injected: yes"));
    QCOMPARE(server.envelope(0).value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("rcpt@example.com")});

    // An address with a line break never reaches the server, even unchecked.
    mail.ValidateAddress = 0;
    mail.FromAddress = QStringLiteral("sender@example.com\r\nRCPT TO:<evil@example.com>");
    mail.SendMessage();
    QCOMPARE(events.failures.size(), 1);
    // The one MAIL command is from the first send. The recorder was not cleared either, so the
    // single failure above belongs to the second send.
    QCOMPARE(server.commandCount("MAIL"), 1);
}

// A filled column gives the exact header value after unfolding, while an empty one says that the
// header has to use encoded words.
void TestSendMail::headersEncodedOnlyWhenNeeded_data()
{
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("fromLine");  // unfolded; empty: encoded words
    QTest::addColumn<QByteArray>("subjectLine");  // unfolded; empty: encoded words
    const QString longName = QStringLiteral("The Regional Office of the Association of Example Newsletter Writers");
    const QString longToken = QStringLiteral("https://example.com/newsletter/2024/june/")
        + QString(70, QLatin1Char('x'));
    QTest::newRow("plain") << QStringLiteral("John Smith") << QStringLiteral("Monthly news")
                           << QByteArray("\"John Smith\" <sender@example.com>") << QByteArray("Monthly news");
    QTest::newRow("ASCII name over 60 characters")
        << longName << QStringLiteral("News") << "\"" + longName.toLatin1() + "\" <sender@example.com>"
        << QByteArray("News");
    // The comma and the parentheses have a meaning of their own in an address header, so the name
    // needs quotes, and the quotes inside it need a backslash. None of that calls for an encoded
    // word.
    QTest::newRow("name that needs quoting")
        << QStringLiteral("Smith, John \"JS\" (Sales)") << QStringLiteral("News")
        << QByteArray("\"Smith, John \\\"JS\\\" (Sales)\" <sender@example.com>") << QByteArray("News");
    QTest::newRow("subject with a tab") << QStringLiteral("Shop") << QStringLiteral("Price\tlist")
                                        << QByteArray("\"Shop\" <sender@example.com>") << QByteArray("Price\tlist");
    // "=?" alone does not make an encoded word, so this subject goes out as it is. The last row
    // has the complete form and has to be encoded.
    QTest::newRow("subject with =?") << QStringLiteral("Shop") << QStringLiteral("Is 2+2=? Find out")
                                     << QByteArray("\"Shop\" <sender@example.com>") << QByteArray("Is 2+2=? Find out");
    // The token is 111 characters long, 41 and 70, and holds no blank. It cannot be folded, so a
    // line longer than 78 characters is accepted here instead of encoding the subject.
    QTest::newRow("subject with a long token")
        << QStringLiteral("Shop") << QStringLiteral("Read ") + longToken + QStringLiteral(" today")
        << QByteArray("\"Shop\" <sender@example.com>") << "Read " + longToken.toLatin1() + " today";
    // Thirty words make 149 characters, too long for one line. Folding at the blanks is enough,
    // and unfolding has to restore the text exactly.
    QTest::newRow("long subject") << QStringLiteral("Shop") << QStringLiteral("word ").repeated(30).trimmed()
                                  << QByteArray("\"Shop\" <sender@example.com>")
                                  << QStringLiteral("word ").repeated(30).trimmed().toLatin1();
    QTest::newRow("non-ASCII") << QStringLiteral("Jürgen Müller") << QStringLiteral("Grüße aus Köln") << QByteArray()
                               << QByteArray();
    // Sent as they stand, these texts would be decoded by the receiver and shown as "Hi". Encoding
    // them once more is what lets the reader see the characters that were typed.
    QTest::newRow("text that reads as an encoded word")
        << QStringLiteral("=?UTF-8?B?SGk=?=") << QStringLiteral("=?UTF-8?Q?Hi?=") << QByteArray() << QByteArray();
}

// Spam filters count encoded words that plain text would do, and a To
// without angle brackets; what must be encoded still is.
void TestSendMail::headersEncodedOnlyWhenNeeded()
{
    QFETCH(QString, fromName);
    QFETCH(QString, subject);
    QFETCH(QByteArray, fromLine);
    QFETCH(QByteArray, subjectLine);
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.HtmlFormat = true;
    mail.BodyText = QStringLiteral("<p>News</p>");
    mail.FromName = fromName;
    mail.SubjectText = subject;
    mail.SendMessage();
    QVERIFY2(events.failures.isEmpty(), qPrintable(events.dump()));

    const QByteArray raw = server.message(0);
    QCOMPARE(rawHeader(raw, "To"), QByteArray("<rcpt@example.com>"));
    const QByteArray from = rawHeader(raw, "From");
    const QByteArray subjectRaw = rawHeader(raw, "Subject");
    // The encoded words have to end before the address: inside an encoded word the address would
    // no longer be readable as one.
    if (fromLine.isEmpty()) {
        QVERIFY2(from.startsWith("=?UTF-8?") && from.endsWith("?= <sender@example.com>"), from.constData());
    } else {
        QCOMPARE(from, fromLine);
    }
    if (subjectLine.isEmpty())
        QVERIFY2(subjectRaw.startsWith("=?UTF-8?") && subjectRaw.endsWith("?="), subjectRaw.constData());
    else
        QCOMPARE(subjectRaw, subjectLine);

    const QJsonObject m = server.parsedMessage(0);
    QVERIFY2(m.value("defects").toArray().isEmpty(), qPrintable(QJsonDocument(m.value("defects").toArray()).toJson()));
    QCOMPARE(m.value("from_name").toString(), fromName);
    QCOMPARE(m.value("from_address").toString(), QStringLiteral("sender@example.com"));
    QCOMPARE(m.value("subject").toString(), subject);
    QCOMPARE(m.value("to").toArray(), QJsonArray{QStringLiteral("rcpt@example.com")});
    // Folded where a blank allows it; only a word longer than a line makes one longer.
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        // Splitting at the line feed leaves the CR at the end of the line, and a folded line
        // begins with a blank. Trimming removes both, so neither counts towards the length or as a
        // place to fold.
        const QByteArray text = line.trimmed();
        if (text.size() > 78)
            QVERIFY2(!text.mid(text.indexOf(' ') + 1).contains(' ') && text.size() <= 998, text.constData());
    }
}

// One unreadable attachment fails the whole message, even though the other file is there. The
// failure names the full path so that the user can tell which entry of the list is meant.
void TestSendMail::missingAttachmentNamesThePath()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QTemporaryDir files;
    QFile present(files.filePath(QStringLiteral("present.txt")));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write("here");
    // Closing writes the buffered bytes to disk before the component reads the file.
    present.close();
    const QString missing = files.filePath(QStringLiteral("missing report.pdf"));

    SendMail mail;
    Events events(mail);
    configure(mail, server);
    mail.AttachList = present.fileName() + QLatin1Char(';') + missing;
    mail.SendMessage();
    QCOMPARE(events.successes, 0);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(missing), qPrintable(events.failures.first()));
    QCOMPARE(server.messageCount(), 0);

    // A folder is no attachment either.
    events.clear();
    mail.AttachList = files.path();
    mail.SendMessage();
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(files.path()), qPrintable(events.failures.first()));

    // The same component sends normally once the list is right, so the two failures left nothing
    // behind.
    events.clear();
    mail.AttachList = present.fileName();
    mail.SendMessage();
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 1);
}

// A handler that runs during a send calls back into the component. Both nested calls must be
// turned away, while the outer send goes on and succeeds, which explains one failure and one
// success on the same recorder.
void TestSendMail::nestedSendIsRefused()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    bool nested = false;
    // Starts out true, so that false at the end can come just from the refused OpenSession and not
    // from a handler that never ran.
    bool nestedOpen = true;
    connect(&mail, &SendMail::Status, [&] {
        // The handler has to act once. The nested calls may raise a status themselves, and every
        // later status of the outer send arrives here too.
        if (nested)
            return;
        nested = true;
        // Inside a lambda QVERIFY leaves the lambda alone. The test function carries on, but the
        // failure is recorded.
        QVERIFY(mail.isBusy());
        nestedOpen = mail.OpenSession();
        mail.SendMessage();
    });
    mail.SendMessage();
    QVERIFY(nested);
    QVERIFY(!nestedOpen);
    QCOMPARE(events.failures.size(), 1);
    QVERIFY2(events.failures.first().contains(QStringLiteral("busy")), qPrintable(events.failures.first()));
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 1);
    QVERIFY(!mail.isBusy());
}

// A handler ends the session while its own message is still being sent. The request is held back
// until the send is finished, since closing at once would lose the message.
void TestSendMail::endSessionFromAHandlerClosesAfterTheSend()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SendMail mail;
    Events events(mail);
    configure(mail, server);
    bool ended = false;
    connect(&mail, &SendMail::Status, [&] {
        // The flag limits this to the first status, which is raised early in the send, long before
        // the message has been handed over.
        if (!ended) {
            ended = true;
            mail.EndSession();
        }
    });
    mail.SendMessage();
    QCOMPARE(events.successes, 1);
    QCOMPARE(server.messageCount(), 1);
    // The closing may happen after SendMessage has returned, so the count is awaited with the
    // event loop running. A plain comparison could look too early.
    QTRY_COMPARE(server.commandCount("QUIT"), 1);
}

void TestSendMail::destroyDuringSend_data()
{
    QTest::addColumn<bool>("later");
    QTest::newRow("delete") << false;
    QTest::newRow("deleteLater") << true;
}

// The component is destroyed while its own SendMessage is still on the stack. The call has to
// return promptly, raise nothing more and touch nothing of the destroyed object.
void TestSendMail::destroyDuringSend()
{
    QFETCH(bool, later);
    TestSmtpServer server;
    QVERIFY2(server.start(stallingAt(QStringLiteral("data"))), qPrintable(server.errorString()));
    // QPointer turns null when the object is destroyed, which gives the test a way to ask whether
    // it is gone without using a dangling pointer.
    QPointer<SendMail> mail = new SendMail;
    Events events(*mail);
    configure(*mail, server);
    // Thirty seconds is far beyond the five allowed below, so the return has to come from the
    // destruction and not from the time-out.
    mail->setStallTimeout(30);
    // The timer can fire just because SendMessage runs an event loop while it waits. By then, 300
    // ms in, the server is expected to be silent after the data.
    QTimer::singleShot(300, [&] {
        if (later)
            mail->deleteLater();
        else
            delete mail.data();
    });
    QElapsedTimer clock;
    clock.start();
    mail->SendMessage();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(mail.isNull());
    // Neither success nor failure is reported, since the sender of the signal no longer exists
    // when the call ends.
    QCOMPARE(events.successes, 0);
    QVERIFY(events.failures.isEmpty());
    // Confirms that the send had got as far as the data, so the object was destroyed in the middle
    // of the exchange and not before it.
    QCOMPARE(server.commandCount("DATA"), 1);
}

// The inner block ends the life of the component without an EndSession. Its destructor has to
// close the session itself, and the QUIT has arrived by the time the block is left.
void TestSendMail::destroyAfterSessionSaysQuit()
{
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    {
        SendMail mail;
        configure(mail, server);
        QVERIFY(mail.OpenSession());
        mail.SendMessage();
    }
    QCOMPARE(server.messageCount(), 1);
    QCOMPARE(server.commandCount("QUIT"), 1);
}

void TestSendMail::stalledQuitIsBounded_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("EndSession") << false;
    QTest::newRow("destruction") << true;
}

void TestSendMail::stalledQuitIsBounded()
{
    QFETCH(bool, destroy);
    TestSmtpServer server;
    QVERIFY2(server.start(stallingAt(QStringLiteral("quit"))), qPrintable(server.errorString()));
    // A plain pointer, because one row deletes the component as the step being timed and the other
    // needs it for another send.
    auto* mail = new SendMail;
    Events events(*mail);
    configure(*mail, server);
    // A QUIT nobody answers costs EndSession the no-progress time-out, and
    // destruction a short grace period, whatever that time-out is.
    mail->setStallTimeout(destroy ? 30 : 2);
    QVERIFY(mail->OpenSession());
    mail->SendMessage();
    QCOMPARE(events.successes, 1);
    QElapsedTimer clock;
    clock.start();
    if (destroy) {
        delete mail;
    } else {
        mail->EndSession();
    }
    // In the destruction row the time-out is 30 seconds, so staying below five shows that the
    // destructor does not wait for it.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.commandCount("QUIT"), 1);
    if (!destroy) {
        // After an unanswered QUIT the old connection is given up. The next send opens a second
        // one, and the two successes include the message sent before the QUIT.
        server.setControl({{"stall", QJsonValue::Null}});
        mail->SendMessage();
        QCOMPARE(events.successes, 2);
        QCOMPARE(server.connectionCount(), 2);
        delete mail;
    }
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// after it. Without that include the meta-object of the class is undefined and the program does
// not link.
PP_TEST_MAIN(TestSendMail)
#include "tst_sendmail.moc"
