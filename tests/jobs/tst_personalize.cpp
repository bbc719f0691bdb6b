/*
 * Checks the text work and the attachment checks behind a personal mailing: finding %%TOKEN%%
 * marks in a body, filling them from a recipient, matching addresses against a list of
 * unsubscribed ones, tidying error texts, and checking and joining three attachment paths. Most
 * tests are a table and a body: the _data slot fills rows with input and expected result, and the
 * slot of the same name fetches one row and compares. Token filling takes two steps, a scan that
 * yields flags and an apply that obeys them, and several rows pin down how the two interact.
 */
#include "common/Personalize.h"
#include "jobs/SendOne.h"
#include "messages/MailStore.h"
#include "ScriptedUi.h"
#include "TestMain.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using Personalize::Recipient;
using Personalize::TokenFlags;

// Qt Test finds the private slots by name and runs X once for each row that X_data added, so a
// pair must keep matching names. The column names in addColumn must likewise match the QFETCH
// variables, in name and type.
class TestPersonalize : public QObject {
    Q_OBJECT
private slots:
    void scanTokens_data();
    void scanTokens();
    void apply_data();
    void apply();
    void sendDateIsTodaysShortDate();
    void unsubscribed_data();
    void unsubscribed();
    void unsubscribedListOfManyAddressesIsQuick();
    void failureText_data();
    void failureText();
    void errorRemarkKeepsWholeText();
    void checkAttachments_data();
    void checkAttachments();
    void attachPaths_data();
    void attachPaths();
};

namespace {
TokenFlags flagsOf(const QString& body)
{
    return Personalize::ScanTokens(body);
}
}

void TestPersonalize::scanTokens_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");  // one 0/1 per token in the listed order

    // Eight flags give eight digits. FIRSTNAME alone yields 00100000, so its flag is the third;
    // reordering the flags breaks these strings even if each token is still found.
    QTest::newRow("none") << QStringLiteral("Hello") << QStringLiteral("00000000");
    // The tokens stand back to back, so four percent signs meet between two names. Each mark must
    // still be recognised with its own pair on both sides.
    QTest::newRow("all") << QStringLiteral("%%MEMO%%%%COMPANY%%%%CONTACT%%%%TITLE%%%%LASTNAME%%%%FIRSTNAME%%"
                                           "%%EMAIL%%%%SEND_DATE%%")
                         << QStringLiteral("11111111");
    QTest::newRow("lower case is no token") << QStringLiteral("%%firstname%% %%Email%%") << QStringLiteral("00000000");
    QTest::newRow("first name only") << QStringLiteral("Dear %%FIRSTNAME%%,") << QStringLiteral("00100000");
    // Each half lacks one percent sign, so neither piece is a complete mark and no flag is set.
    QTest::newRow("half a token") << QStringLiteral("%%FIRSTNAME% %FIRSTNAME%%") << QStringLiteral("00000000");
    // The two flags set are the outermost ones, first and last, which also catches a scan that
    // stops short of either end.
    QTest::newRow("date and memo") << QStringLiteral("%%SEND_DATE%% ... %%MEMO%%") << QStringLiteral("10000001");
}

void TestPersonalize::scanTokens()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const TokenFlags flags = Personalize::ScanTokens(body);
    QString got;
    for (bool flag : flags)
        got += flag ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, expected);
}

void TestPersonalize::apply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("scannedBody");  // the body the flags come from ("" = body)
    QTest::addColumn<QStringList>("fields");  // email, fname, lname, title, contact, company, memo
    QTest::addColumn<QString>("expected");

    const QStringList ann{
        QStringLiteral("ann@example.test"), QStringLiteral("Ann"),  QStringLiteral("Lee"), QStringLiteral("Dr"),
        QStringLiteral("Desk 4"),           QStringLiteral("Acme"), QStringLiteral("note")};
    QTest::newRow("every field") << QStringLiteral(
        "%%EMAIL%%|%%FIRSTNAME%%|%%LASTNAME%%|%%TITLE%%|%%CONTACT%%|%%COMPANY%%|%%MEMO%%|%%SEND_DATE%%")
                                 << QString() << ann
                                 << QStringLiteral("ann@example.test|Ann|Lee|Dr|Desk 4|Acme|note|DATE");
    // Only the token itself is replaced. The space between the names belongs to the body and
    // stays, so an empty last name gives "Ann " with a trailing blank.
    QTest::newRow("no last name leaves the blank")
        << QStringLiteral("%%FIRSTNAME%% %%LASTNAME%%") << QString()
        << QStringList{QStringLiteral("a@x"), QStringLiteral("Ann"), QString()} << QStringLiteral("Ann ");
    QTest::newRow("lower-case token stays") << QStringLiteral("Hi %%firstname%% / %%FIRSTNAME%%") << QString() << ann
                                            << QStringLiteral("Hi %%firstname%% / Ann");
    QTest::newRow("every occurrence") << QStringLiteral("%%EMAIL%%,%%EMAIL%%,%%EMAIL%%") << QString() << ann
                                      << QStringLiteral("ann@example.test,ann@example.test,ann@example.test");
    // Tokens are replaced one after another over the whole text, first name before last name.
    // After the first step the body reads "%%LASTNAME%% %%LASTNAME%%", and the last name step then
    // turns both into Smith.
    QTest::newRow("a field brings in a later token")
        << QStringLiteral("%%FIRSTNAME%% %%LASTNAME%%") << QString()
        << QStringList{QStringLiteral("a@x"), QStringLiteral("%%LASTNAME%%"), QStringLiteral("Smith")}
        << QStringLiteral("Smith Smith");
    // The reverse case: the first name step is over when the last name brings in %%FIRSTNAME%%, so
    // that mark stays in the result. Together with the row above this fixes the order of the two
    // replacements.
    QTest::newRow("a field brings in an earlier token")
        << QStringLiteral("%%FIRSTNAME%%/%%LASTNAME%%") << QString()
        << QStringList{QStringLiteral("a@x"), QStringLiteral("Ann"), QStringLiteral("%%FIRSTNAME%%")}
        << QStringLiteral("Ann/%%FIRSTNAME%%");
    // One replacement does not look again at what it has just inserted. Repeating it until no
    // token is left would never end with this value.
    QTest::newRow("a value is not scanned again by its own token")
        << QStringLiteral("<%%FIRSTNAME%%>") << QString()
        << QStringList{QStringLiteral("a@x"), QStringLiteral("x%%FIRSTNAME%%y")} << QStringLiteral("<x%%FIRSTNAME%%y>");
    // The flags come from the body before any field is filled in. The body holds no %%COMPANY%%,
    // so that step is skipped although the first name has put the mark there and a company is
    // given.
    QTest::newRow("a token the body did not hold stays, even when a field brings it")
        << QStringLiteral("%%FIRSTNAME%%") << QString()
        << QStringList{QStringLiteral("a@x"), QStringLiteral("%%COMPANY%%"), QString(), QString(), QString(),
                       QStringLiteral("Acme")}
        << QStringLiteral("%%COMPANY%%");
    // The flags are taken from a different text that holds only %%LASTNAME%%. The first name mark
    // therefore stays, which shows that apply goes by the flags and does not search the body for
    // itself.
    QTest::newRow("only the flags of the pass count")
        << QStringLiteral("%%FIRSTNAME%% %%LASTNAME%%") << QStringLiteral("%%LASTNAME%%") << ann
        << QStringLiteral("%%FIRSTNAME%% Lee");
}

void TestPersonalize::apply()
{
    QFETCH(QString, body);
    QFETCH(QString, scannedBody);
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    // Rows may leave out trailing fields. They are padded to seven, since the Recipient below
    // reads fields[0] to fields[6] by position and a shorter list would be indexed past its end.
    while (fields.size() < 7)
        fields.append(QString());
    const Recipient r{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
    const TokenFlags flags = flagsOf(scannedBody.isEmpty() ? body : scannedBody);
    // The date is passed in as the plain word DATE, so the expected texts do not depend on the day
    // or the locale of the machine.
    QCOMPARE(Personalize::apply(body, flags, r, QStringLiteral("DATE")), expected);
}

void TestPersonalize::sendDateIsTodaysShortDate()
{
    const QDate day(2024, 3, 7);
    // The expected text is built with the system locale too, so the test holds whatever short date
    // format the machine uses.
    QCOMPARE(Personalize::sendDateText(day), QLocale::system().toString(day, QLocale::ShortFormat));
    const QString body = Personalize::apply(QStringLiteral("on %%SEND_DATE%%."),
                                            flagsOf(QStringLiteral("%%SEND_DATE%%")), Recipient{},
                                            Personalize::sendDateText(day));
    QCOMPARE(body, QStringLiteral("on ") + QLocale::system().toString(day, QLocale::ShortFormat) + QLatin1Char('.'));
}

void TestPersonalize::unsubscribed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("suppressed");

    const QString list = QStringLiteral("first@example.test\r\nJoe@Example.Test\r\nlast@example.test");
    QTest::newRow("same address") << list << QStringLiteral("joe@example.test") << true;
    QTest::newRow("other letter case") << list << QStringLiteral("JOE@EXAMPLE.TEST") << true;
    QTest::newRow("blanks around the address") << list << QStringLiteral("  joe@example.test   ") << true;
    QTest::newRow("first line") << list << QStringLiteral("first@example.test") << true;
    QTest::newRow("last line") << list << QStringLiteral("last@example.test") << true;
    // This row and the next two need whole lines to be compared. A plain search through the text
    // would find joe@example inside a line, and would also find the two-line address.
    QTest::newRow("address only contains a line") << list << QStringLiteral("xjoe@example.test") << false;
    QTest::newRow("address only contained in a line") << list << QStringLiteral("joe@example") << false;
    QTest::newRow("address spanning two lines")
        << list << QStringLiteral("first@example.test\r\njoe@example.test") << false;
    // Only blanks are removed around the address. QString::trimmed() would also strip the tab and
    // make this row match.
    QTest::newRow("tabs are not trimmed") << list << QStringLiteral("\tjoe@example.test") << false;
    // Trimming applies to the address asked for, not to the lines. The stored line keeps its
    // leading blank and so never equals a trimmed address.
    QTest::newRow("a line with blanks suppresses nothing")
        << QStringLiteral(" joe@example.test\r\n") << QStringLiteral("joe@example.test") << false;
    QTest::newRow("lines ended by LF alone")
        << QStringLiteral("a@example.test\nb@example.test") << QStringLiteral("b@example.test") << true;
    QTest::newRow("empty text, empty address") << QString() << QString() << true;
    QTest::newRow("empty text, blank address") << QString() << QStringLiteral("   ") << true;
    QTest::newRow("text ending in a line end, empty address")
        << QStringLiteral("a@example.test\r\n") << QString() << true;
    QTest::newRow("empty line inside") << QStringLiteral("a@example.test\r\n\r\nb@example.test") << QStringLiteral(" ")
                                       << true;
    QTest::newRow("no empty line, empty address") << QStringLiteral("a@example.test") << QString() << false;
    QTest::newRow("empty text, real address") << QString() << QStringLiteral("a@example.test") << false;
}

void TestPersonalize::unsubscribed()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(bool, suppressed);
    QCOMPARE(UnsubscribedList(text).contains(address), suppressed);
}

void TestPersonalize::unsubscribedListOfManyAddressesIsQuick()
{
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines.append(QStringLiteral("person%1@example.test").arg(i));
    const QString text = lines.join(QStringLiteral("\r\n"));

    QElapsedTimer clock;
    clock.start();
    // Built after the clock has started, so the time limit covers preparing the list as well as
    // the lookups.
    const UnsubscribedList list(text);
    int found = 0;
    for (int i = 0; i < 100000; ++i) {
        // Every other one is on the list.
        if (list.contains(QStringLiteral("Person%1@Example.Test").arg(i * 2)))
            ++found;
    }
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(found, 50000);
    // A search through the whole text per recipient takes minutes here.
    QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void TestPersonalize::failureText_data()
{
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("stored");

    // Double quotes are dropped, while CR and LF each become one blank. The CR LF at the end thus
    // leaves two blanks, which are not trimmed.
    QTest::newRow("quotes and CR LF end")
        << QStringLiteral("550 \"nobody\" here\r\n") << QStringLiteral("550 nobody here  ");
    QTest::newRow("300 characters") << QString(300, QLatin1Char('x')) << QString(124, QLatin1Char('x'));
    // Ten quotes and 130 y make 140 characters. Removing the quotes first leaves 130, cut to 124;
    // cutting first would leave only 114.
    QTest::newRow("quotes go before the cut")
        << (QString(10, QLatin1Char('"')) + QString(130, QLatin1Char('y'))) << QString(124, QLatin1Char('y'));
    QTest::newRow("line ends inside") << QStringLiteral("a\rb\nc") << QStringLiteral("a b c");
    QTest::newRow("single quote kept") << QStringLiteral("it's refused") << QStringLiteral("it's refused");
    QTest::newRow("exactly 124") << QString(124, QLatin1Char('z')) << QString(124, QLatin1Char('z'));
    QTest::newRow("empty") << QString() << QString();
    // The four UTF-8 bytes form one character that takes two QChars, at positions 124 and 125. A
    // cut at 124 would keep only the first half of the pair, so the whole character is dropped and
    // 123 remain.
    QTest::newRow("no half character at the cut")
        << (QString(123, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail"))
        << QString(123, QLatin1Char('a'));
}

void TestPersonalize::failureText()
{
    QFETCH(QString, explanation);
    QFETCH(QString, stored);
    const QString text = SendFailedText(explanation);
    QCOMPARE(text, stored);
    QVERIFY(text.size() <= 124);
}

void TestPersonalize::errorRemarkKeepsWholeText()
{
    // 311 characters go in and 311 come out: unlike SendFailedText, the remark is not cut at 124
    // and keeps its double quotes. Only the line ends change, one blank for each CR or LF.
    const QString description = QString(150, QLatin1Char('e')) + QStringLiteral("\r\n\"quoted\"\r")
        + QString(150, QLatin1Char('f'));
    const QString remark = ErrorRemark(description);
    QCOMPARE(remark, QString(150, QLatin1Char('e')) + QStringLiteral("  \"quoted\" ") + QString(150, QLatin1Char('f')));
}

void TestPersonalize::checkAttachments_data()
{
    QTest::addColumn<QStringList>("attachments");  // "*name" stands for an existing file
    QTest::addColumn<QString>("message");  // "" = true, no box

    QTest::newRow("none") << QStringList{QString(), QString(), QString()} << QString();
    QTest::newRow("all there") << QStringList{QStringLiteral("*a.txt"), QString(), QStringLiteral("*c.pdf")}
                               << QString();
    // The third path is missing too, but only the second is reported: the check ends at the first
    // missing file, and the test accepts exactly one box.
    QTest::newRow("second missing") << QStringList{QStringLiteral("*a.txt"), QStringLiteral("/no/such/b.doc"),
                                                   QStringLiteral("/no/such/c.doc")}
                                    << QStringLiteral("Attachment not found : /no/such/b.doc !");
    // A star alone stands for the temporary folder. Its path is known only when the test runs, so
    // the message carries the word FOLDER until then.
    QTest::newRow("a folder is no file") << QStringList{QString(), QString(), QStringLiteral("*")}
                                         << QStringLiteral("Attachment not found : FOLDER !");
}

void TestPersonalize::checkAttachments()
{
    QFETCH(QStringList, attachments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& a : attachments) {
        // This must come before the startsWith test, which a lone star would also pass; the code
        // would then try to open the folder itself for writing.
        if (a == QLatin1String("*")) {
            paths.append(dir.path());
        } else if (a.startsWith(QLatin1Char('*'))) {
            const QString path = dir.filePath(a.mid(1));
            // The QFile is local to this branch, so it is closed before CheckAttachments looks at
            // the path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            paths.append(path);
        } else {
            paths.append(a);
        }
    }
    // An empty message stays empty here, so isEmpty() below still means that the check should
    // succeed without a box.
    message.replace(QStringLiteral("FOLDER"), dir.path());

    // Has to exist before CheckAttachments runs, as the boxes it shows are read back from here.
    ScriptedUi scripted;
    MailFields mail;
    mail.attach01 = paths[0];
    mail.attach02 = paths[1];
    mail.attach03 = paths[2];
    QCOMPARE(CheckAttachments(mail), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(scripted.boxes.isEmpty());
    } else {
        QCOMPARE(scripted.boxes.size(), 1);
        QCOMPARE(scripted.lastBox().text, message);
        QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
        QCOMPARE(scripted.lastBox().title, applicationTitle());
    }
}

void TestPersonalize::attachPaths_data()
{
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<QString>("joined");
    QTest::newRow("none") << QStringList{QString(), QString(), QString()} << QString();
    // Empty slots are left out together with their separator, so the result is "/a;/c" and not
    // "/a;;/c". The order of the slots is kept.
    QTest::newRow("one and three") << QStringList{QStringLiteral("/a"), QString(), QStringLiteral("/c")}
                                   << QStringLiteral("/a;/c");
    QTest::newRow("all") << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}
                         << QStringLiteral("/a;/b;/c");
    QTest::newRow("only the second") << QStringList{QString(), QStringLiteral("/b"), QString()} << QStringLiteral("/b");
}

void TestPersonalize::attachPaths()
{
    QFETCH(QStringList, attachments);
    QFETCH(QString, joined);
    MailFields mail;
    mail.attach01 = attachments[0];
    mail.attach02 = attachments[1];
    mail.attach03 = attachments[2];
    QCOMPARE(AttachPathsOf(mail), joined);
}

PP_TEST_MAIN(TestPersonalize)
#include "tst_personalize.moc"
