/*
 * Tests importing a web page, from the address check and the decoding in WebFetch up to the dialog
 * frmImWebFile and the editor frmNewMail that opens it. A local Python server, started once in
 * initTestCase(), gives the pages; each test gets a new program folder and a ScriptedUi that
 * records message boxes and the busy state. importFrom() drives the dialog alone and waits until
 * the fetch has ended, while openWeb() drives it from inside the editor's modal loop. The dialog
 * reports through rtn, which is 1 after an import, and pSource, the decoded text.
 */
#include "common/Windows.h"
#include "messages/WebFetch.h"
#include "messages/frmImWebFile.h"
#include "messages/frmNewMail.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {
// web_server.py under Debian's own python3, on 127.0.0.1 at a free port.
class WebServer {
public:
    // Returns true once the script has printed the line with its port. A start that fails, a
    // script that ends early or 20 seconds without that line give false, so the caller can stop
    // before using port 0.
    bool start(const QStringList& extra = {})
    {
        const QString python = qEnvironmentVariable("PP_SYSTEM_PYTHON", QStringLiteral("/usr/bin/python3"));
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("web_server.py"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, QStringList{script} + extra);
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            // canReadLine() comes first because waitForReadyRead() waits for new data only: a line
            // that is already buffered would otherwise cost the full second.
            if (m_process.canReadLine() || m_process.waitForReadyRead(1000)) {
                const QByteArray line = m_process.readLine();
                if (line.startsWith("LISTENING ")) {
                    // "LISTENING " has 10 characters; from "LISTENING 40123" the rest gives port
                    // 40123, after trimmed() has taken the line end off.
                    m_port = line.mid(10).trimmed().toUShort();
                    return true;
                }
            }
            if (m_process.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    ~WebServer()
    {
        // Closing the write channel gives the script an end of input on which it can finish by
        // itself; kill() is for one still running after 5 seconds. The last wait collects it,
        // since a QProcess should not be destroyed while its process runs.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString url(const QString& path, const QString& scheme = QStringLiteral("http")) const
    {
        // The path goes in last, so a percent sign followed by a digit in it is not taken for a
        // place marker.
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A port nobody listens on.
quint16 refusedPort()
{
    // Listening without a port number picks a free one; the probe closes on return, so the number
    // then belongs to nobody.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// 33,554,432 bytes, the largest page the import takes; tests ask for exactly this and for one byte
// more.
constexpr qint64 k32MB = 32LL * 1024 * 1024;
}

class TestWebImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressProblems_data();
    void addressProblems();
    void decodesByTheDeclaredCharset_data();
    void decodesByTheDeclaredCharset();

    void fetchesAPage_data();
    void fetchesAPage();
    void failuresAreToldAndTheDialogStaysOpen_data();
    void failuresAreToldAndTheDialogStaysOpen();
    void pageOfExactly32MBIsTaken();
    void certificatesAreVerified();
    void stalledAnswerTimesOut();
    void cancelAbandonsTheFetchAndTheDialogStaysResponsive();

    void importUrlMakesAnHtmlBody();
    void emptyPageGivesAnEmptyHtmlBody();
    void cancelLeavesTheBody();
    void failureLeavesTheBodyAndTheDialogOpen();

private:
    WebServer server;
    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ScriptedUi> scripted;
    QTemporaryDir certs;

    // Looked up on each use and not kept in a member, because cleanup() calls
    // Windows::destroyAll() after every test.
    frmImWebFile& dialog() { return window<frmImWebFile>(); }
    // Import pressed on the shown dialog; waits until the fetch has ended.
    void importFrom(const QString& url);
    // The editor's "OpenWeb" with the dialog driven from inside its modal loop.
    void openWeb(frmNewMail& editor, const std::function<void(frmImWebFile&)>& inside);
};

void TestWebImport::initTestCase()
{
    // The test server is local: a proxy of the machine's must not stand in between.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // Must come before any rows are built: the failure rows call server.url(), which needs the
    // port. Qt Test runs initTestCase() first and skips the tests if it fails.
    QVERIFY(server.start());
    QVERIFY(certs.isValid());
}

void TestWebImport::init()
{
    folder = std::make_unique<TestProgramFolder>();
    scripted = std::make_unique<ScriptedUi>();
    // Tests shorten the stall limit or set a CA file; fresh limits keep that from reaching the
    // next test.
    dialog().limits = WebLimits();
}

void TestWebImport::cleanup()
{
    // Windows go first, while the scripted UI and the folder they may still use are there.
    Windows::destroyAll();
    scripted.reset();
    folder.reset();
}

void TestWebImport::importFrom(const QString& url)
{
    frmImWebFile& d = dialog();
    if (!d.isVisible())
        d.show();
    d.txtURL->setText(url);
    d.Command1->click();
    // Keeps the event loop running while it waits. If the 30 seconds run out, the macro returns
    // from this helper only; the calling test goes on and is marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(!d.isFetching(), 30000);
}

void TestWebImport::openWeb(frmNewMail& editor, const std::function<void(frmImWebFile&)>& inside)
{
    // The trigger below does not return while the modal dialog is open, so this is queued
    // beforehand and runs as soon as the dialog's own loop turns.
    QTimer::singleShot(0, &editor, [this, inside] {
        inside(dialog());
        // A check that failed inside must not leave the modal loop waiting.
        QTimer::singleShot(20000, &dialog(), [this] {
            if (dialog().isVisible())
                dialog().Command2_Click();
        });
    });
    // The action is found by its data, not by its caption. Once trigger() returns the modal loop
    // has ended, so callers can check the editor straight after this call.
    for (QAction* action : editor.Toolbar2->actions())
        if (action->data().toString() == QLatin1String("OpenWeb"))
            action->trigger();
}

void TestWebImport::addressProblems_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem");
    const QString scheme = QStringLiteral("only http:// and https:// addresses can be imported");
    QTest::newRow("ftp") << "ftp://127.0.0.1/file.txt" << scheme;
    QTest::newRow("file") << "file:///etc/passwd" << scheme;
    QTest::newRow("no scheme") << "www.example.com/page.html" << scheme;
    QTest::newRow("empty") << "" << scheme;
    // The address is taken as typed: a leading blank is not trimmed away and spoils the scheme.
    QTest::newRow("blank before the scheme") << " http://example.com/" << scheme;
    QTest::newRow("no host") << "http://"
                             << "the address is not valid";
    QTest::newRow("blank in the host") << "http://exa mple.com/"
                                       << "the address is not valid";
    QTest::newRow("open IPv6 bracket") << "http://[::1/"
                                       << "the address is not valid";
    QTest::newRow("http") << "http://example.com/a?b=c#d"
                          << "";
    // Schemes are compared without regard to case.
    QTest::newRow("HTTPS in capitals") << "HTTPS://example.com/"
                                       << "";
}

void TestWebImport::addressProblems()
{
    QFETCH(QString, address);
    QFETCH(QString, problem);
    const QString found = WebFetch::addressProblem(address);
    // Every string starts with an empty one, so a good address needs the exact comparison;
    // startsWith() would let any problem pass.
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

void TestWebImport::decodesByTheDeclaredCharset_data()
{
    // Together the rows set an order of precedence: a byte order mark, then the server's charset,
    // then the one named in the page, and UTF-8 when nothing is declared. Rows with a failure
    // expect an empty text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failure");
    // In Latin-1 the byte e9 is an e with an acute accent; alone it is not valid UTF-8, so this
    // row fails if the server's charset is passed over.
    QTest::newRow("server's Latin-1") << QByteArray("caf\xe9") << QByteArray("text/html; charset=ISO-8859-1")
                                      << QStringLiteral("caf\u00e9") << QString();
    QTest::newRow("server's quoted charset") << QByteArray("caf\xe9") << QByteArray("text/html;charset=\"latin1\"")
                                             << QStringLiteral("caf\u00e9") << QString();
    QTest::newRow("server wins over the page")
        << QByteArray("<meta charset=\"utf-8\">\xe9") << QByteArray("text/html; charset=iso-8859-1")
        << QStringLiteral("<meta charset=\"utf-8\">\u00e9") << QString();
    QTest::newRow("page's windows-1252") << QByteArray("<meta charset=\"windows-1252\">\x80") << QByteArray("text/html")
                                         << QStringLiteral("<meta charset=\"windows-1252\">\u20ac") << QString();
    // Byte a4 is the euro sign in ISO-8859-15, while ISO-8859-1 has the general currency sign
    // there.
    QTest::newRow("page's http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-15\">\xa4")
        << QByteArray()
        << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-15\">\u20ac")
        << QString();
    QTest::newRow("nothing declared: UTF-8")
        << QByteArray("Zo\xc3\xab") << QByteArray("text/html") << QStringLiteral("Zo\u00eb") << QString();
    // e9 opens a three-byte sequence in UTF-8, and the blank after it cannot continue one.
    QTest::newRow("nothing declared, not UTF-8") << QByteArray("caf\xe9 ok") << QByteArray("text/html") << QString()
                                                 << QStringLiteral("the page is not UTF-8 text");
    // c3 opens a two-byte character, but the data ends before its second byte.
    QTest::newRow("cut inside a character") << QByteArray("caf\xc3") << QByteArray("text/html") << QString()
                                            << QStringLiteral("the page is not UTF-8 text");
    QTest::newRow("unknown charset") << QByteArray("x") << QByteArray("text/html; charset=klingon-7") << QString()
                                     << QStringLiteral(
                                            "its server gives the character set klingon-7, which cannot be read here");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QString() << QString();

    // UTF-16 and UTF-32: the decoder keeps lone surrogates and cut units without a word.
    const auto bytes = [](std::initializer_list<int> values) {
        // Values are ints so that bytes above 7f and zeros can be written plainly; a QByteArray
        // made from a string literal would end at the first zero byte.
        QByteArray b;
        for (int v : values)
            b.append(char(v));
        return b;
    };
    QTest::newRow("UTF-16LE by its mark")
        << bytes({0xff, 0xfe, 'h', 0, 'i', 0}) << QByteArray("text/html") << QStringLiteral("hi") << QString();
    QTest::newRow("UTF-16BE by its mark")
        << bytes({0xfe, 0xff, 0, 'h', 0, 'i'}) << QByteArray("text/html") << QStringLiteral("hi") << QString();
    // Without a mark the bare name utf-16 does not tell the byte order. Read as little-endian, 68
    // 00 is 0068, the letter h.
    QTest::newRow("server's UTF-16, no mark: little-endian")
        << bytes({'h', 0, 0xe9, 0}) << QByteArray("text/html; charset=utf-16") << QStringLiteral("h\u00e9")
        << QString();
    // The units are d83d and de00; in hex, 10000 + (3d << 10) + 200 gives 1f600.
    QTest::newRow("UTF-16 surrogate pair")
        << bytes({0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde}) << QByteArray() << QStringLiteral("\U0001F600") << QString();
    // A replacement character that the page itself contains is valid, so decoding errors cannot be
    // judged by finding U+FFFD in the result.
    QTest::newRow("UTF-16 replacement character as written")
        << bytes({0xfd, 0xff}) << QByteArray("text/html; charset=UTF-16LE") << QStringLiteral("\ufffd") << QString();
    QTest::newRow("UTF-16 lone high surrogate")
        << bytes({'a', 0, 0x00, 0xd8, 'b', 0}) << QByteArray("text/html; charset=UTF-16LE") << QString()
        << QStringLiteral("the page is not UTF-16LE text");
    QTest::newRow("UTF-16 lone low surrogate") << bytes({0xfe, 0xff, 0, 'a', 0xdc, 0x00}) << QByteArray() << QString()
                                               << QStringLiteral("the page is not UTF-16BE text");
    QTest::newRow("UTF-16 high surrogate at the end")
        << bytes({'a', 0, 0x3d, 0xd8}) << QByteArray("text/html; charset=UTF-16LE") << QString()
        << QStringLiteral("the page is not UTF-16LE text");
    QTest::newRow("UTF-16 cut inside a unit") << bytes({'a', 0, 'b'}) << QByteArray("text/html; charset=UTF-16LE")
                                              << QString() << QStringLiteral("the page is not UTF-16LE text");
    // The mark ff fe 00 00 begins with the UTF-16LE mark ff fe, so the two zero bytes have to be
    // considered before settling on UTF-16; otherwise a zero unit would lead the text.
    QTest::newRow("UTF-32LE by its mark") << bytes({0xff, 0xfe, 0, 0, 'h', 0, 0, 0, 0x00, 0xf6, 0x01, 0})
                                          << QByteArray() << QStringLiteral("h\U0001F600") << QString();
    // The second unit is 00110000, one above the last code point 10ffff.
    QTest::newRow("UTF-32 beyond U+10FFFF")
        << bytes({'a', 0, 0, 0, 0, 0, 0x11, 0}) << QByteArray("text/html; charset=UTF-32LE") << QString()
        << QStringLiteral("the page is not UTF-32LE text");
    // d800 and dc00 would be a pair in UTF-16; in UTF-32 surrogates are invalid even side by side.
    QTest::newRow("UTF-32 surrogate") << bytes({0, 0, 0xd8, 0x00, 0, 0, 0xdc, 0x00})
                                      << QByteArray("text/html; charset=UTF-32BE") << QString()
                                      << QStringLiteral("the page is not UTF-32BE text");
    QTest::newRow("UTF-32 cut inside a unit")
        << bytes({'a', 0, 0, 0, 'b', 0, 0}) << QByteArray("text/html; charset=UTF-32LE") << QString()
        << QStringLiteral("the page is not UTF-32LE text");

    // A page cannot name UTF-16 or UTF-32 in ASCII letters and be in it: read as UTF-8.
    QTest::newRow("page's utf-16, no mark") << QByteArray("<meta charset=\"utf-16\"><p>Zo\xc3\xab</p>") << QByteArray()
                                            << QStringLiteral("<meta charset=\"utf-16\"><p>Zo\u00eb</p>") << QString();
    QTest::newRow("page's UTF-16BE in http-equiv, no mark")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-16BE\">ok") << QByteArray()
        << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-16BE\">ok") << QString();
    QTest::newRow("page's utf-32, no mark") << QByteArray("<meta charset=utf-32>ok") << QByteArray("text/html")
                                            << QStringLiteral("<meta charset=utf-32>ok") << QString();
    QTest::newRow("page's utf-16, no mark, not UTF-8") << QByteArray("<meta charset=\"utf-16\">caf\xe9") << QByteArray()
                                                       << QString() << QStringLiteral("the page is not UTF-8 text");
    // Each ASCII letter is followed by a zero byte, which makes it UTF-16LE behind the mark. Here
    // the charset named in the page agrees with its bytes, and the text must still decode.
    QByteArray marked = bytes({0xff, 0xfe});
    for (char c : QByteArray("<meta charset=\"utf-16\">ok"))
        marked += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::newRow("page's utf-16 with its mark")
        << marked << QByteArray() << QStringLiteral("<meta charset=\"utf-16\">ok") << QString();

    // A byte order mark tells the page's encoding whatever its server says.
    QTest::newRow("UTF-8 mark over the server's Latin-1")
        << QByteArray("\xef\xbb\xbfJ\xc3\xbcrgen") << QByteArray("text/html; charset=ISO-8859-1")
        << QStringLiteral("J\u00fcrgen") << QString();
    QTest::newRow("UTF-16LE mark over the server's UTF-8")
        << bytes({0xff, 0xfe, 'h', 0, 0xe9, 0}) << QByteArray("text/html; charset=utf-8") << QStringLiteral("h\u00e9")
        << QString();
}

void TestWebImport::decodesByTheDeclaredCharset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QFETCH(QString, failure);
    QString decoded;
    QString why;
    // decode() must return true exactly when the row names no failure. The two checks after it
    // also pin that a failure leaves the text empty and a success leaves the reason empty.
    QCOMPARE(WebFetch::decode(bytes, contentType, &decoded, &why), failure.isEmpty());
    QCOMPARE(why, failure);
    QCOMPARE(decoded, text);
}

void TestWebImport::fetchesAPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("Latin-1 from the server") << "/latin1" << QStringLiteral("<p>caf\u00e9 cr\u00e8me</p>");
    QTest::newRow("UTF-8 from the server") << "/utf8" << QStringLiteral("<p>Zo\u00eb \u2013 \u2713 \u65e5\u672c</p>");
    QTest::newRow("charset of the page")
        << "/meta"
        << QStringLiteral(
               "<html><head><meta charset=\"windows-1252\"></head><body>\u20ac \u201cquoted\u201d</body></html>");
    QTest::newRow("no charset: UTF-8") << "/plain" << QStringLiteral("<p>Zo\u00eb \u2013 \u2713 \u65e5\u672c</p>");
    QTest::newRow("a page naming utf-16: UTF-8")
        << "/utf16meta" << QStringLiteral("<meta charset=\"utf-16\"><p>Zo\u00eb</p>");
    // Lone LF, CRLF and lone CR all come through; none is turned into another.
    QTest::newRow("line ends as sent") << "/lines" << QStringLiteral("<p>\none\r\ntwo\rthree</p>\n");
    QTest::newRow("a redirect") << "/redirect" << QStringLiteral("<p>Zo\u00eb \u2013 \u2713 \u65e5\u672c</p>");
    // Five redirects are the most that is followed; /redirects/5 among the failure rows makes six.
    QTest::newRow("five redirects") << "/redirects/4" << QStringLiteral("<p>Zo\u00eb \u2013 \u2713 \u65e5\u672c</p>");
    QTest::newRow("empty page") << "/empty" << QString();
}

void TestWebImport::fetchesAPage()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    frmImWebFile& d = dialog();
    // Stale values on purpose: only an import that really wrote both can change them, which
    // matters most for the row with the empty page.
    d.rtn = 0;
    d.pSource = QStringLiteral("before");
    importFrom(server.url(path));
    QVERIFY2(scripted->boxes.isEmpty(), qPrintable(scripted->boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(d.rtn, 1);
    QCOMPARE(d.pSource, text);
    QVERIFY(d.isHidden());
    QVERIFY(scripted->busyChanges.contains(true));
    QVERIFY(!scripted->busy);
}

void TestWebImport::failuresAreToldAndTheDialogStaysOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("why");
    QTest::newRow("404") << server.url(QStringLiteral("/missing")) << "the server answered 404 Not Found";
    QTest::newRow("six redirects") << server.url(QStringLiteral("/redirects/5")) << "it redirects more than 5 times";
    QTest::newRow("redirect to ftp") << server.url(QStringLiteral("/ftp"))
                                     << "it leads to an address that is not http or https";
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort())
                                  << "Failed to connect to 127.0.0.1 port";
    // The .invalid domain is reserved so that it never names a real host.
    QTest::newRow("unknown host") << "http://no-such-host.invalid/"
                                  << "Could not resolve host";
    QTest::newRow("malformed") << "http://exa mple.com/"
                               << "the address is not valid";
    QTest::newRow("not http") << "ftp://127.0.0.1/"
                              << "only http:// and https:// addresses can be imported";
    QTest::newRow("not UTF-8, no charset") << server.url(QStringLiteral("/notutf8")) << "the page is not UTF-8 text";
    QTest::newRow("broken UTF-16") << server.url(QStringLiteral("/badutf16")) << "the page is not UTF-16LE text";
    // 33,554,433 bytes. One row announces the length, the other sends without one, so the limit
    // has to hold for the bytes received as well as for the announced size.
    QTest::newRow("32 MB and a byte, with its length")
        << server.url(QStringLiteral("/large/%1").arg(k32MB + 1)) << "the page is larger than 32 MB";
    QTest::newRow("32 MB and a byte, without a length")
        << server.url(QStringLiteral("/stream/%1").arg(k32MB + 1)) << "the page is larger than 32 MB";
}

void TestWebImport::failuresAreToldAndTheDialogStaysOpen()
{
    QFETCH(QString, url);
    QFETCH(QString, why);
    frmImWebFile& d = dialog();
    d.rtn = 0;
    d.pSource.clear();
    importFrom(url);
    QCOMPARE(scripted->boxes.size(), 1);
    const Ui::MessageBox box = scripted->lastBox();
    const QString start = QStringLiteral("The page %1 cannot be imported: %2").arg(url, why);
    // Only the start is compared, because some rows give no more than the beginning of the reason,
    // such as the refused connection without its port number.
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text));
    QVERIFY(box.text.endsWith(QLatin1Char('.')));
    QCOMPARE(box.title, QStringLiteral("Import Web File"));
    QCOMPARE(box.icon, Ui::Exclamation);
    QCOMPARE(d.rtn, 0);
    QCOMPARE(d.pSource, QString());
    // Still open and usable for another try.
    QVERIFY(d.isVisible());
    QVERIFY(d.Command1->isEnabled());
    QVERIFY(!d.txtURL->isReadOnly());
    QCOMPARE(d.txtURL->text(), url);
    QVERIFY(!scripted->busy);
    importFrom(server.url(QStringLiteral("/utf8")));
    QCOMPARE(d.rtn, 1);
    QVERIFY(d.pSource.startsWith(QStringLiteral("<p>Zo")));
}

void TestWebImport::pageOfExactly32MBIsTaken()
{
    for (const QString& path : {QStringLiteral("/large/%1"), QStringLiteral("/stream/%1")}) {
        importFrom(server.url(path.arg(k32MB)));
        QVERIFY(scripted->boxes.isEmpty());
        QCOMPARE(dialog().rtn, 1);
        QCOMPARE(dialog().pSource.size(), k32MB);
        QVERIFY(dialog().pSource.endsWith(QStringLiteral("xxx")));
        // Cleared so that the second pass cannot succeed on what the first one left.
        dialog().rtn = 0;
        dialog().pSource.clear();
    }
}

void TestWebImport::certificatesAreVerified()
{
    const QString cert = certs.filePath(QStringLiteral("cert.pem"));
    const QString key = certs.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Makes a self-signed certificate for the address the server listens on. The subjectAltName
    // entry carries that address as an IP, which is where clients look when the host is not a
    // name.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    WebServer tls;
    QVERIFY(tls.start({QStringLiteral("--tls"), cert, key}));

    // A certificate nobody vouches for is refused ...
    importFrom(tls.url(QStringLiteral("/utf8"), QStringLiteral("https")));
    QCOMPARE(scripted->boxes.size(), 1);
    QVERIFY2(scripted->lastBox().text.contains(QStringLiteral("the server's certificate cannot be verified")),
             qPrintable(scripted->lastBox().text));
    QCOMPARE(dialog().rtn, 0);
    // ... one that is trusted is taken.
    dialog().limits.caFile = cert;
    // Being self-signed, the certificate is its own issuer, so naming it as the CA file is enough
    // to verify it.
    importFrom(tls.url(QStringLiteral("/latin1"), QStringLiteral("https")));
    QCOMPARE(scripted->boxes.size(), 1);
    QCOMPARE(dialog().rtn, 1);
    QCOMPARE(dialog().pSource, QStringLiteral("<p>caf\u00e9 cr\u00e8me</p>"));
}

void TestWebImport::stalledAnswerTimesOut()
{
    dialog().limits.stallTimeout = 2;
    QElapsedTimer timer;
    timer.start();
    importFrom(server.url(QStringLiteral("/stall")));
    const qint64 took = timer.elapsed();
    // The lower bound sits under the 2 seconds to leave room for coarse timers; the upper one
    // shows that this limit ended the fetch and not the 30 seconds of importFrom().
    QVERIFY2(took >= 1500 && took < 10000, qPrintable(QString::number(took)));
    QCOMPARE(scripted->boxes.size(), 1);
    QVERIFY2(scripted->lastBox().text.endsWith(QStringLiteral("cannot be imported: nothing arrived for 2 seconds.")),
             qPrintable(scripted->lastBox().text));
    QCOMPARE(dialog().rtn, 0);
}

void TestWebImport::cancelAbandonsTheFetchAndTheDialogStaysResponsive()
{
    frmImWebFile& d = dialog();
    d.rtn = 0;
    d.pSource.clear();
    d.show();
    d.txtURL->setText(server.url(QStringLiteral("/stall")));
    // The window's thread keeps turning while the page is awaited.
    QElapsedTimer beat;
    qint64 longestGap = 0;
    QTimer ticker;
    // restart() gives the time since the last tick, normally about 5 ms. If a call blocked the
    // window's thread, the next tick would come late and show as a long gap.
    connect(&ticker, &QTimer::timeout, [&] { longestGap = qMax(longestGap, beat.restart()); });
    beat.start();
    ticker.start(5);
    d.Command1->click();
    // click() has to return with the fetch still under way, or the window would be blocked.
    QVERIFY(d.isFetching());
    QVERIFY(!d.Command1->isEnabled());
    QTest::qWait(700);
    QVERIFY(d.isFetching());
    QElapsedTimer cancel;
    cancel.start();
    d.Command2->click();
    // Bounds far above what a loaded machine adds, far below a fetch that blocked.
    QVERIFY2(cancel.elapsed() < 900, qPrintable(QString::number(cancel.elapsed())));
    ticker.stop();
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    QVERIFY(d.isHidden());
    QVERIFY(!d.isFetching());
    QCOMPARE(d.rtn, 0);
    QCOMPARE(d.pSource, QString());
    QVERIFY(!scripted->busy);
    // Time for a late answer of the abandoned fetch to arrive; it must not open a box.
    QTest::qWait(100);
    QVERIFY(scripted->boxes.isEmpty());
    // The frame's close button cancels as well.
    d.show();
    // The stalling address is still in the box, so this fetch hangs like the first.
    d.Command1->click();
    QVERIFY(d.isFetching());
    d.close();
    QVERIFY(d.isHidden());
    QVERIFY(!d.isFetching());
    QCOMPARE(d.rtn, 0);
    // Esc does not.
    d.show();
    QTest::keyClick(d.txtURL, Qt::Key_Escape);
    QVERIFY(d.isVisible());
}

void TestWebImport::importUrlMakesAnHtmlBody()
{
    frmNewMail editor;
    editor.show();
    editor.combFormat->setEditText(QStringLiteral("TEXT"));
    editor.setBody(QStringLiteral("old"));
    const QString url = server.url(QStringLiteral("/lines"));
    openWeb(editor, [&](frmImWebFile& d) {
        QVERIFY(d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("Import Web File"));
        QCOMPARE(d.txtURL->text(), QString());
        QCOMPARE(d.focusWidget(), d.txtURL);
        d.txtURL->setText(url);
        QTest::keyClick(d.txtURL, Qt::Key_Return);
    });
    QVERIFY(dialog().isHidden());
    QVERIFY(scripted->boxes.isEmpty());
    QCOMPARE(editor.combFormat->currentText(), QStringLiteral("HTML"));
    QCOMPARE(editor.body(), QStringLiteral("<p>\none\r\ntwo\rthree</p>\n"));
    QVERIFY(!editor.WebBrowser1->isHidden());
    QFile preview(editor.tmpSource);
    QVERIFY(preview.open(QIODevice::ReadOnly));
    // The preview file has one CRLF more than the body; the page's mixed line ends are kept in it.
    QCOMPARE(preview.readAll(), QByteArray("<p>\none\r\ntwo\rthree</p>\n\r\n"));
    // One change for the ring.
    editor.Undo();
    QCOMPARE(editor.body(), QStringLiteral("old"));

    // The dialog shows the address again, ready to be fetched again.
    editor.setBody(QStringLiteral("changed"));
    openWeb(editor, [&](frmImWebFile& d) {
        QCOMPARE(d.txtURL->text(), url);
        d.Command1->click();
    });
    QCOMPARE(editor.body(), QStringLiteral("<p>\none\r\ntwo\rthree</p>\n"));
}

void TestWebImport::emptyPageGivesAnEmptyHtmlBody()
{
    frmNewMail editor;
    editor.show();
    editor.setBody(QStringLiteral("old"));
    openWeb(editor, [&](frmImWebFile& d) {
        d.txtURL->setText(server.url(QStringLiteral("/empty")));
        d.Command1->click();
    });
    // rtn tells an empty page from a cancelled dialog, since pSource is empty in both cases.
    QCOMPARE(dialog().rtn, 1);
    QCOMPARE(editor.body(), QString());
    QCOMPARE(editor.combFormat->currentText(), QStringLiteral("HTML"));
}

void TestWebImport::cancelLeavesTheBody()
{
    frmNewMail editor;
    editor.show();
    editor.combFormat->setEditText(QStringLiteral("TEXT"));
    editor.setBody(QStringLiteral("keep"));
    openWeb(editor, [&](frmImWebFile& d) {
        d.txtURL->setText(server.url(QStringLiteral("/utf8")));
        d.Command2->click();
    });
    QCOMPARE(dialog().rtn, 0);
    QCOMPARE(dialog().pSource, QString());
    QCOMPARE(editor.body(), QStringLiteral("keep"));
    QCOMPARE(editor.combFormat->currentText(), QStringLiteral("TEXT"));
}

void TestWebImport::failureLeavesTheBodyAndTheDialogOpen()
{
    frmNewMail editor;
    editor.show();
    editor.setBody(QStringLiteral("keep"));
    bool openAfterTheBox = false;
    scripted->onMessageBox = [&](const Ui::MessageBox&) {
        // Told while the dialog is still up; the user gives up afterwards.
        openAfterTheBox = dialog().isVisible();
        // Queued rather than called, because this callback runs while the box is still being told;
        // the cancel comes once control is back in the event loop.
        QTimer::singleShot(0, &dialog(), &frmImWebFile::Command2_Click);
    };
    openWeb(editor, [&](frmImWebFile& d) {
        d.txtURL->setText(server.url(QStringLiteral("/missing")));
        d.Command1->click();
    });
    QVERIFY(openAfterTheBox);
    QCOMPARE(scripted->boxes.size(), 1);
    QCOMPARE(editor.body(), QStringLiteral("keep"));
    QCOMPARE(dialog().rtn, 0);
}

PP_TEST_MAIN(TestWebImport)
#include "tst_webimport.moc"
