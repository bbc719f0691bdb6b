/*
 * Checks what sending to one recipient reports back and how the outcome is written to the list
 * database. The sending tests build a list in a test program folder, read its first row back, call
 * SendOne through a transport, and compare the error text and, in the first two, the number of
 * messages at the test server. The status tests write with RecipientStatements::SetMailStatus and
 * read the row back through the folder helper. One server, started before the first test, serves
 * the whole class, so message counts are compared with a count taken before the call.
 */
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "jobs/MailTransport.h"
#include "jobs/SendOne.h"
#include "maillists/RecipientStatements.h"
#include "sendmail/SendMail.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <memory>

// One recipient at a time, against real list databases and the test SMTP server.
class TestSendOne : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addressWithoutValue_data();
    void addressWithoutValue();
    void sendsPersonalisedBodyAndPlainSubject();
    void releasedComponentFailsTheRecipient();
    void setMailStatusStoresRemarkAsWritten_data();
    void setMailStatusStoresRemarkAsWritten();
    void setMailStatusCommitsAtOnce();
    void setMailStatusRefusedThrows();

private:
    RecipientStatements::PassRecipient onlyRow(TestProgramFolder& folder, qint64 listid);
    // Lives as long as the test object, so its messages add up from test to test.
    TestSmtpServer m_server;
};

void TestSendOne::initTestCase()
{
    // When initTestCase fails, Qt Test runs none of the test functions, so no test meets a server
    // that did not start.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// The list's first recipient as a pass reads it.
RecipientStatements::PassRecipient TestSendOne::onlyRow(TestProgramFolder&, qint64 listid)
{
    Connection c(ConnStr::listFile(listid));
    RecipientStatements::PassRecipients recipients(c, false, 0);
    const RecipientStatements::PassRecipient* first = recipients.next();
    // Copied while the recordset and the connection are still open, since both go at the end of
    // this function and the pointer must not outlive them. A list without recipients gives a
    // default-built PassRecipient.
    return first ? *first : RecipientStatements::PassRecipient();
}

void TestSendOne::addressWithoutValue_data()
{
    QTest::addColumn<QVariant>("email");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("unsubscribed");
    QTest::addColumn<QString>("lastError");

    // Two refusals can apply to a recipient without an address, and the rows fix which one wins. A
    // missing address matches an empty line of the unsubscribed list: "a@x\r\n" counts as "a@x"
    // followed by an empty line.
    const QString noValue = QStringLiteral("The recipient's email has no value.");
    QTest::newRow("no value, list holds an empty line")
        << QVariant() << QStringLiteral("Hi") << QStringLiteral("a@x\r\n") << QStringLiteral("Un-subscribed Email");
    // An empty list text still counts as one empty line, so the missing address matches it.
    QTest::newRow("no value, empty list")
        << QVariant() << QStringLiteral("Hi") << QString() << QStringLiteral("Un-subscribed Email");
    // The token needs the missing value, and that refusal wins although the list holds an empty
    // line here too.
    QTest::newRow("no value, body holds the address token")
        << QVariant() << QStringLiteral("To %%EMAIL%%") << QStringLiteral("a@x\r\n") << noValue;
    // Without a line end after a@x there is no empty line to match, so the missing value itself is
    // the reason.
    QTest::newRow("no value, not on the list")
        << QVariant() << QStringLiteral("Hi") << QStringLiteral("a@x") << noValue;
    // Blanks are a value, so the token is no obstacle; trimmed, the address is empty and matches
    // the line after the last line end.
    QTest::newRow("blank address, list ends in a line end")
        << QVariant(QStringLiteral("   ")) << QStringLiteral("Hi %%EMAIL%%") << QStringLiteral("a@x\r\n")
        << QStringLiteral("Un-subscribed Email");
    // Outer blanks and letter case do not count: " A@X " is taken as a@x and meets the second
    // line.
    QTest::newRow("listed address in other case")
        << QVariant(QStringLiteral(" A@X ")) << QStringLiteral("Hi") << QStringLiteral("b@x\r\na@x")
        << QStringLiteral("Un-subscribed Email");
}

void TestSendOne::addressWithoutValue()
{
    QFETCH(QVariant, email);
    QFETCH(QString, body);
    QFETCH(QString, unsubscribed);
    QFETCH(QString, lastError);

    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipient(listid, {email, QStringLiteral("Ann")});
    auto rs = onlyRow(folder, listid);

    SendMail mail;
    mail.ServerName = m_server.hostPort();
    mail.FromAddress = QStringLiteral("sender@example.test");
    int failed = 0;
    connect(&mail, &SendMail::SendFailed, this, [&] { ++failed; });
    const int before = m_server.messageCount();

    PassMessage pass;
    pass.MailSubject = QStringLiteral("S");
    pass.TokenFlags = Personalize::ScanTokens(body);
    pass.UnsubList = UnsubscribedList(unsubscribed);
    // A refused recipient must leave the caller's status alone. With a marker text even the
    // writing of an empty status would show.
    QString lastStatus = QStringLiteral("untouched");
    QString lastErrorText;
    SendMailTransport transport([&mail] { return &mail; });
    QVERIFY(!SendOne(transport, rs, body, pass, lastStatus, lastErrorText));
    QCOMPARE(lastErrorText, lastError);
    QCOMPARE(lastStatus, QStringLiteral("untouched"));
    // The refusal comes before the mail component sends anything: no failure signal and no new
    // message at the server.
    QCOMPARE(failed, 0);
    QCOMPARE(m_server.messageCount(), before);
}

void TestSendOne::sendsPersonalisedBodyAndPlainSubject()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipient(listid,
                        {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QVariant(), QStringLiteral("Dr")});
    auto rs = onlyRow(folder, listid);

    SendMail mail;
    mail.ServerName = m_server.hostPort();
    mail.FromAddress = QStringLiteral("sender@example.test");
    // The recipient has no last name, so that token becomes an empty text and "Ann !" keeps its
    // blank. Token names are matched in capitals only, so %%firstname%% stays as typed.
    const QString body = QStringLiteral("Dear %%TITLE%% %%FIRSTNAME%% %%LASTNAME%%! (%%firstname%%) %%EMAIL%%");
    PassMessage pass;
    // The subject is not personalised on this path; its token reaches the server unchanged.
    pass.MailSubject = QStringLiteral("For %%FIRSTNAME%%");
    pass.TokenFlags = Personalize::ScanTokens(body);
    pass.UnsubList = UnsubscribedList(QStringLiteral("other@example.test"));
    QString lastStatus;
    QString lastError;
    const int before = m_server.messageCount();
    SendMailTransport transport([&mail] { return &mail; });
    QVERIFY(SendOne(transport, rs, body, pass, lastStatus, lastError));
    QCOMPARE(lastStatus, QStringLiteral("S"));
    QCOMPARE(lastError, QString());
    QCOMPARE(m_server.messageCount(), before + 1);
    // Messages are numbered from 0, so the count taken before the send is the index of the new
    // one.
    const QJsonObject parsed = m_server.parsedMessage(before);
    QCOMPARE(parsed.value(QStringLiteral("subject")).toString(), QStringLiteral("For %%FIRSTNAME%%"));
    const QString text =
        parsed.value(QStringLiteral("parts")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
    QCOMPARE(text.trimmed(), QStringLiteral("Dear Dr Ann ! (%%firstname%%) ann@example.test"));
    QCOMPARE(m_server.envelope(before).value(QStringLiteral("rcpt_tos")).toArray().at(0).toString(),
             QStringLiteral("ann@example.test"));
}

void TestSendOne::releasedComponentFailsTheRecipient()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipient(listid, {QStringLiteral("ann@example.test")});
    auto rs = onlyRow(folder, listid);
    PassMessage pass;
    // This list holds neither the recipient nor an empty line, so being unsubscribed cannot be the
    // reason for the failure.
    pass.UnsubList = UnsubscribedList(QStringLiteral("x@y"));
    QString lastStatus;
    QString lastError;
    // The transport gets the component through this function, so a null result stands for one that
    // is already gone. The recipient then fails with its own error text.
    SendMailTransport released([] { return static_cast<SendMail*>(nullptr); });
    QVERIFY(!SendOne(released, rs, QStringLiteral("Hi"), pass, lastStatus, lastError));
    QCOMPARE(lastError, QStringLiteral("The mail component is not available."));
}

void TestSendOne::setMailStatusStoresRemarkAsWritten_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("remark");
    QTest::newRow("success clears an earlier failure") << QStringLiteral("S") << QStringLiteral("");
    // A null text has to be stored as an empty text and not as an SQL null; the test checks for
    // both.
    QTest::newRow("success with a null text") << QStringLiteral("S") << QString();
    // These characters come back unchanged only if the remark is handled as a value and not as
    // part of the statement.
    QTest::newRow("quotes of both kinds")
        << QStringLiteral("F") << QStringLiteral("it's \"gone\"'; drop table email;--");
}

void TestSendOne::setMailStatusStoresRemarkAsWritten()
{
    QFETCH(QString, status);
    QFETCH(QString, remark);
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    const qint64 mid = folder.addRecipient(listid, {QStringLiteral("a@x")});
    const qint64 other = folder.addRecipient(listid, {QStringLiteral("b@x")});
    // Both rows start as failures, so a status or remark that was not written shows, and so does
    // an update that also hit the other recipient.
    folder.execList(listid, QStringLiteral("update email set status='F', remark='old failure'"));

    Connection list(ConnStr::listFile(listid));
    RecipientStatements::SetMailStatus(list, mid, status, remark);
    QCOMPARE(folder.scalarList(listid, QStringLiteral("select status from email where mid=?"), {mid}).toString(),
             status);
    const QVariant stored = folder.scalarList(listid, QStringLiteral("select remark from email where mid=?"), {mid});
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.toString(), remark.isNull() ? QStringLiteral("") : remark);
    QCOMPARE(folder.scalarList(listid, QStringLiteral("select remark from email where mid=?"), {other}).toString(),
             QStringLiteral("old failure"));
}

void TestSendOne::setMailStatusCommitsAtOnce()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    const qint64 mid = folder.addRecipient(listid, {QStringLiteral("a@x")});
    // Still open during the check below, so closing it cannot be what made the write visible.
    Connection pass(ConnStr::listFile(listid));
    RecipientStatements::SetMailStatus(pass, mid, QStringLiteral("S"), QString());
    // Another connection sees it while the pass's connection is still open.
    QCOMPARE(folder.scalarList(listid, QStringLiteral("select status from email where mid=?"), {mid}).toString(),
             QStringLiteral("S"));
}

void TestSendOne::setMailStatusRefusedThrows()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipient(listid, {QStringLiteral("a@x")});
    // SQLite triggers fire once for each row updated, so the mid of 1 used below has to be that of
    // the recipient just added; an update that met no row would not be refused.
    folder.execList(listid,
                    QStringLiteral("create trigger refuse before update on email begin "
                                   "select raise(abort, 'refused'); end"));
    Connection pass(ConnStr::listFile(listid));
    // Without this flag the test would pass when nothing is thrown, because the check of the text
    // sits in the handler.
    bool thrown = false;
    try {
        RecipientStatements::SetMailStatus(pass, 1, QStringLiteral("S"), QString());
    } catch (const AppError& e) {
        thrown = true;
        QVERIFY(e.description().contains(QLatin1String("refused")));
    }
    QVERIFY(thrown);
}

// The class with Q_OBJECT is declared in a .cpp, so the code moc makes for it has to be included
// below.
PP_TEST_MAIN(TestSendOne)
#include "tst_jobrunner_sendone.moc"
