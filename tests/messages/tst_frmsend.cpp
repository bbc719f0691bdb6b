// The test send over the real SMTP test server, with the Options window's settings
// and the real keyring.
#include "common/Windows.h"
#include "messages/frmSend.h"
#include "ScriptedUi.h"
#include "StoredSettings.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"
#include "sendmail/SendMail.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"
#include "settings/frmPinfo.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// One name serves two stores: the settings are kept under it and so is the password in the
// keyring.
const QString kKey = QStringLiteral("Software\\Pelicanpost");

// Each test creates one of these on its stack. Members are destroyed in reverse order, so the
// component and the server go before the program folder does.
struct Fixture {
    TestProgramFolder folder;
    ScriptedUi scripted;
    TestSmtpServer server;
    SendMail mail;
    Fixture()
    {
        // A test must start without windows, settings or a password from the one before. The
        // keyring and the windows aren't part of the fixture's members, so they are reset by hand.
        Windows::destroyAll();
        QFile::remove(SetVal::storeFile());
        PasswordStore::write(kKey, QString());
    }
    // This body runs before the members are destroyed. The send window keeps a pointer to mail, so
    // it has to be gone first.
    ~Fixture() { Windows::destroyAll(); }

    // The window as the manager prepares it for message `msgid`.
    frmSend& prepare(qint64 msgid, const QString& address)
    {
        frmSend& w = window<frmSend>();
        w.setWindowTitle(QStringLiteral("Send Testing Email"));
        w.txtEmail->setText(address);
        w.lbStatus->clear();
        w.Get_Msg(static_cast<qint32>(msgid));
        // Connects the window to the component's events. No second argument is given, so a test
        // that needs to say a job is running calls this again with a query.
        w.setPoSendMail2(&mail);
        w.show();
        return w;
    }
    // Call this after server.start(), because the address it stores is that of the running server.
    void useServer()
    {
        storeSettings([this](Settings& s) { s.smtp = server.hostPort(); });
    }
};

// QVERIFY can't be used in a function that returns a value, so a file that can't be created ends
// the program. The bytes are complete on disk once this returns, because the QFile is closed on
// the way out.
QString writeFile(const TestProgramFolder& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

// Only parts marked as attachments count, which leaves out the body. The names keep the order they
// have in the message, and a message without parts gives an empty list.
QStringList attachmentNames(const QJsonObject& parsed)
{
    QStringList names;
    for (const QJsonValue& part : parsed.value(QStringLiteral("parts")).toArray())
        if (part.toObject().value(QStringLiteral("disposition")).toString() == QLatin1String("attachment"))
            names << part.toObject().value(QStringLiteral("filename")).toString();
    return names;
}
}

class TestFrmSend : public QObject {
    Q_OBJECT
private slots:
    void firstLook();
    void getMsgTakesTheStoredMessage_data();
    void getMsgTakesTheStoredMessage();
    void getMsgOfAMissingRowKeepsThePrevious();

    void emptyAddressSendsNothing();
    void noServerOpensTheOptions();
    void missingAttachmentLeavesTheButtonsUsable();

    void successHidesTheWindow();
    void componentKeepsWhatTheTestSet();
    void logonOverTlsWithThePasswordFromTheKeyring();
    void refusedLogonShowsNoPassword();
    void unreadablePasswordSendsNothing();
    void refusedRecipientKeepsTheWindowOpen();
    void unreachableServerIsAFailure();
    void failureText_data();
    void failureText();
    void noEventIsASuccess();
    void testNeverSendsDuringAPass();
};

void TestFrmSend::firstLook()
{
    Fixture f;
    frmSend& w = window<frmSend>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Receiver Information"));
    QCOMPARE(w.Label1->text(), QStringLiteral("Email Address :"));
    QCOMPARE(w.Label1->buddy(), w.txtEmail);
    QCOMPARE(w.cmdCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(w.cmdSend->text(), QStringLiteral("Send"));
    QVERIFY(w.lbStatus->text().isEmpty());
    // A default or auto-default button in a dialog is pressed by Enter, even while the cursor is
    // in the address box. With both switched off, Enter can neither send nor cancel by accident.
    QVERIFY(!w.cmdSend->isDefault() && !w.cmdSend->autoDefault());
    QVERIFY(!w.cmdCancel->isDefault() && !w.cmdCancel->autoDefault());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    // The focus chain is a ring that also holds labels and other widgets Tab doesn't stop at. This
    // skips those and ends at the starting widget if it finds no other stop.
    const auto nextStop = [](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        while (next != from && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    };
    QCOMPARE(nextStop(w.txtEmail), w.cmdCancel);
    QCOMPARE(nextStop(w.cmdCancel), w.cmdSend);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(413, 130));
    // Neither the title bar, Escape nor Enter closes it.
    w.close();
    QVERIFY(w.isVisible());
    w.txtEmail->setFocus();
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(w.txtEmail, Qt::Key_Return);
    QVERIFY(w.isVisible());
    QVERIFY(f.scripted.boxes.isEmpty());
    // Cancel does what the title bar and the keys could not.
    w.cmdCancel->click();
    QVERIFY(!w.isVisible());
}

// In these rows only the exact word "TEXT" stays text. Lower case and an empty value both become
// HTML.
void TestFrmSend::getMsgTakesTheStoredMessage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("format");
    QTest::newRow("TEXT") << QStringLiteral("TEXT") << QStringLiteral("TEXT");
    QTest::newRow("HTML") << QStringLiteral("HTML") << QStringLiteral("HTML");
    QTest::newRow("lower-case text") << QStringLiteral("text") << QStringLiteral("HTML");
    QTest::newRow("empty") << QString() << QStringLiteral("HTML");
}

void TestFrmSend::getMsgTakesTheStoredMessage()
{
    QFETCH(QString, stored);
    QFETCH(QString, format);
    Fixture f;
    const qint64 id = f.folder.addMessage(QStringLiteral("Offer"), QStringLiteral("Hi %%FIRSTNAME%%"), stored,
                                          QStringLiteral("Ann"), QStringLiteral("ann@example.test"));
    // The columns that addMessage() isn't given are set directly. A null attachment must arrive as
    // empty text.
    f.folder.execSys(QStringLiteral("update mmsg set replyemail='r@example.test', attach02='/tmp/x.pdf', attach03=null"
                                    " where msgid=?"),
                     {id});
    frmSend& w = window<frmSend>();
    // Reading a message needs no mail component, so none is attached here.
    w.Get_Msg(static_cast<qint32>(id));
    QCOMPARE(w.message().subject, QStringLiteral("Offer"));
    QCOMPARE(w.message().sendername, QStringLiteral("Ann"));
    QCOMPARE(w.message().senderemail, QStringLiteral("ann@example.test"));
    QCOMPARE(w.message().replyemail, QStringLiteral("r@example.test"));
    QCOMPARE(w.message().attach02, QStringLiteral("/tmp/x.pdf"));
    QVERIFY(w.message().attach03.isEmpty());
    // The token is still in place: loading the message doesn't personalise it.
    QCOMPARE(w.message().source, QStringLiteral("Hi %%FIRSTNAME%%"));
    QCOMPARE(w.message().format, format);
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestFrmSend::getMsgOfAMissingRowKeepsThePrevious()
{
    Fixture f;
    const qint64 id = f.folder.addMessage(QStringLiteral("Kept"), QStringLiteral("body"));
    frmSend& w = window<frmSend>();
    w.Get_Msg(static_cast<qint32>(id));
    // No message has this id, so the call fails after a good one has been loaded.
    w.Get_Msg(static_cast<qint32>(id + 40));
    QCOMPARE(f.scripted.boxes.size(), 1);
    QVERIFY2(f.scripted.lastBox().text.startsWith(QStringLiteral("Get_Msg :  Error # ")),
             qPrintable(f.scripted.lastBox().text));
    QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Error"));
    // A failed read must not leave a half-filled message behind, so both the subject and the body
    // are compared with the earlier ones.
    QCOMPARE(w.message().subject, QStringLiteral("Kept"));
    QCOMPARE(w.message().source, QStringLiteral("body"));
}

void TestFrmSend::emptyAddressSendsNothing()
{
    Fixture f;
    // The server is running and configured, so the empty address is the one thing that can stop
    // this send.
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QString());
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Please enter email address !")});
    QCOMPARE(f.scripted.lastBox().title, applicationTitle());
    QCOMPARE(f.server.connectionCount(), 0);
    QVERIFY(w.isVisible());
    // After a refused send both buttons have to work again, or the user could neither correct the
    // address nor leave.
    QVERIFY(w.cmdSend->isEnabled() && w.cmdCancel->isEnabled());
}

void TestFrmSend::noServerOpensTheOptions()
{
    Fixture f;
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral("to@example.test"));
    bool optionsShown = false;
    // Creates the Options window in advance, so the timer below finds it and only has to wait for
    // it to become visible.
    window<frmPinfo>();
    // The click further down doesn't return while the modal Options window is open, so something
    // running inside that window's event loop has to close it.
    auto* poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, [poll, &optionsShown] {
        frmPinfo& options = window<frmPinfo>();
        if (!options.isVisible())
            return;
        // Stopped before the click, so the timer can't fire again while the window is closing.
        poll->stop();
        // Has to be read while the window is open, since it is closed on the next line.
        optionsShown = options.isModal();
        options.cmdClose->click();
    });
    poll->start(20);
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(),
             QStringList{QStringLiteral("Please enter the SMTP server address in the Option window and send again !")});
    QVERIFY(optionsShown);
    QVERIFY(w.isVisible());
    // Nothing was put on the component, so the missing server was noticed before the message was
    // prepared.
    QVERIFY(f.mail.ServerName.isEmpty());
}

void TestFrmSend::missingAttachmentLeavesTheButtonsUsable()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    const QString present = writeFile(f.folder, QStringLiteral("a.txt"), "a");
    const QString missing = f.folder.file(QStringLiteral("gone.pdf"));
    const qint64 id = f.folder.addMessage(QStringLiteral("S"));
    // The first attachment exists and the second doesn't, so the box must name the second. This
    // shows that each file is checked and not just the first.
    f.folder.execSys(QStringLiteral("update mmsg set attach01=?, attach02=? where msgid=?"), {present, missing, id});
    frmSend& w = f.prepare(id, QStringLiteral("to@example.test"));
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(),
             QStringList{QStringLiteral("Attachment not found : ") + missing + QStringLiteral(" !")});
    // The files are checked before the server is contacted.
    QCOMPARE(f.server.connectionCount(), 0);
    QVERIFY(w.cmdSend->isEnabled() && w.cmdCancel->isEnabled());
    QVERIFY(w.isVisible());
    w.cmdCancel->click();
    QVERIFY(!w.isVisible());
}

void TestFrmSend::successHidesTheWindow()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    const QString first = writeFile(f.folder, QStringLiteral("first.txt"), "one");
    const QString third = writeFile(f.folder, QStringLiteral("third.txt"), "three");
    const qint64 id = f.folder.addMessage(QStringLiteral("Spring offer"),
                                          QStringLiteral("Dear %%FIRSTNAME%%,\r\nhello"), QStringLiteral("TEXT"),
                                          QStringLiteral("Ann Sender"), QStringLiteral("ann@example.test"));
    // The second attachment slot stays empty on purpose: the gap must not leave an empty entry in
    // the list.
    f.folder.execSys(QStringLiteral("update mmsg set attach01=?, attach03=? where msgid=?"), {first, third, id});
    frmSend& w = f.prepare(id, QStringLiteral("tester@example.test"));
    QString statusAtSuccess;
    // Qt calls slots in the order they were connected. The window connected its own in prepare(),
    // so the label already has its new text when this one reads it.
    QObject::connect(&f.mail, &SendMail::SendSuccesful, &w, [&] { statusAtSuccess = w.lbStatus->text(); });
    bool buttonsAtBox = false;
    // Samples the button while the success box is up, because the window is hidden by the time the
    // click returns.
    f.scripted.onMessageBox = [&](const Ui::MessageBox&) { buttonsAtBox = w.cmdSend->isEnabled(); };
    w.cmdSend->click();

    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QCOMPARE(f.scripted.lastBox().title, applicationTitle());
    QCOMPARE(statusAtSuccess, QStringLiteral("Send Success !"));
    QVERIFY(buttonsAtBox);
    QVERIFY(!w.isVisible());
    QVERIFY(!f.scripted.busy);
    QCOMPARE(f.server.messageCount(), 1);
    // Slots one and three are joined with a single semicolon, giving "first;third" and not
    // "first;;third".
    QCOMPARE(f.mail.AttachList, first + QLatin1Char(';') + third);
    const QJsonObject parsed = f.server.parsedMessage(0);
    const QByteArray json = QJsonDocument(parsed).toJson();
    // A test send delivers the body with its tokens as written; no recipient record is involved.
    QVERIFY2(json.contains("Dear %%FIRSTNAME%%,"), json);
    QCOMPARE(attachmentNames(parsed), (QStringList{QStringLiteral("first.txt"), QStringLiteral("third.txt")}));
    QCOMPARE(f.server.envelope(0).value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
             QStringLiteral("tester@example.test"));
    // The envelope sender is the message's own sender address.
    QCOMPARE(f.server.envelope(0).value(QStringLiteral("mail_from")).toString(), QStringLiteral("ann@example.test"));
    // The connection was closed after the one message.
    QTRY_COMPARE(f.server.commandCount(QStringLiteral("QUIT")), 1);
}

void TestFrmSend::componentKeepsWhatTheTestSet()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    const qint64 id = f.folder.addMessage(QStringLiteral("Html news"), QStringLiteral("<b>Hi</b>"),
                                          QStringLiteral("HTML"), QStringLiteral("News desk"),
                                          QStringLiteral("news@example.test"));
    // What an earlier job run left on the component.
    f.mail.ValidateAddress = 1;
    // The left-over values differ from anything this test sends, so it is plain afterwards which
    // were replaced and which were kept.
    f.mail.AuthUser = QStringLiteral("run-user");
    f.mail.AuthPassword = QStringLiteral("run-password");
    f.mail.NeedAuth = true;
    f.mail.AttachList = QStringLiteral("/earlier/file.pdf");
    // Switches the logon off while keeping the server address stored by useServer(), which the
    // send below still depends on.
    storeSettings([](Settings& s) { s.login = false; });
    frmSend& w = f.prepare(id, QStringLiteral("reader@example.test"));
    w.cmdSend->click();

    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QCOMPARE(f.mail.ServerName, f.server.hostPort());
    QCOMPARE(f.mail.FromAddress, QStringLiteral("news@example.test"));
    QCOMPARE(f.mail.FromName, QStringLiteral("News desk"));
    QCOMPARE(f.mail.ToAddress, QStringLiteral("reader@example.test"));
    QCOMPARE(f.mail.SubjectText, QStringLiteral("Html news"));
    // The message has no attachments, and the old list must still be cleared, or the earlier file
    // would go out with it.
    QCOMPARE(f.mail.AttachList, QString());
    QCOMPARE(f.mail.HtmlFormat, true);
    // The left-over true has to be switched off, or the component would try to log on with the old
    // account.
    QCOMPARE(f.mail.NeedAuth, false);
    QCOMPARE(f.mail.BodyText, QStringLiteral("<b>Hi</b>"));
    // Without logon the account and password are not touched, nor is address validation.
    QCOMPARE(f.mail.AuthUser, QStringLiteral("run-user"));
    QCOMPARE(f.mail.AuthPassword, QStringLiteral("run-password"));
    QCOMPARE(f.mail.ValidateAddress, 1);
    QCOMPARE(f.server.commandCount(QStringLiteral("AUTH")), 0);
}

void TestFrmSend::logonOverTlsWithThePasswordFromTheKeyring()
{
    Fixture f;
    const QString password = QStringLiteral("k3yr!ng pass");
    TestSmtpServer::Options options;
    options.starttls = true;
    options.authUser = QStringLiteral("bob");
    options.authPassword = password;
    QVERIFY2(f.server.start(options), qPrintable(f.server.errorString()));
    // These entries are written one by one under their stored names, so the test also fails if the
    // window reads different ones.
    SetVal::SetRegValue(kKey, QStringLiteral("SMTP"), f.server.hostPort());
    SetVal::SetRegValue(kKey, QStringLiteral("Login"), QStringLiteral("1"));
    SetVal::SetRegValue(kKey, QStringLiteral("Username"), QStringLiteral("bob"));
    const PasswordStore::Outcome stored = PasswordStore::write(kKey, password);
    // Without a working keyring the test stops here with the reason, instead of failing later with
    // a logon error that says little.
    QVERIFY2(stored.stored, qPrintable(QStringLiteral("no keyring (run under scripts/test): ") + stored.reason));
    // Nowhere in the settings file.
    QFile store(SetVal::storeFile());
    // Searches the raw bytes of the settings file, so the password would be found under whatever
    // name it was stored.
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains(password.toUtf8()));

    // The component has to be told about the test server's certificate authority, or it has no
    // ground to accept the TLS connection.
    f.mail.setCaFile(f.server.caFile());
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("Logon")), QStringLiteral("to@example.test"));
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QCOMPARE(f.server.authSuccesses(), 1);
    QCOMPARE(f.server.envelope(0).value(QStringLiteral("auth_user")).toString(), QStringLiteral("bob"));
    // The logon must have happened on an encrypted connection, so the envelope is asked for that
    // as well as for the account.
    QCOMPARE(f.server.envelope(0).value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(f.mail.AuthUser, QStringLiteral("bob"));
    // The keyring outlives the fixture. If a check above ends the test first, the next fixture's
    // constructor clears the entry instead.
    PasswordStore::write(kKey, QString());
}

void TestFrmSend::refusedLogonShowsNoPassword()
{
    // The server's refusal repeats the client's AUTH line: the box must not carry the logon.
    Fixture f;
    const QString password = QStringLiteral("Sup3r-secret");
    TestSmtpServer::Options options;
    options.starttls = true;
    options.authUser = QStringLiteral("bob");
    options.authPassword = password;
    options.refuseAuth = true;
    QVERIFY2(f.server.start(options), qPrintable(f.server.errorString()));
    // Checks that the keyring took the password. Otherwise the send could stop before any logon,
    // and there would be no refusal to look at.
    QVERIFY(storeSettings([&](Settings& s) {
                s.smtp = f.server.hostPort();
                s.login = true;
                s.username = QStringLiteral("bob");
                s.password = password;
            }).passwordStored);
    f.mail.setCaFile(f.server.caFile());
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("Logon")), QStringLiteral("to@example.test"));
    w.cmdSend->click();

    // One refusal ends the attempt: the logon isn't tried again and no message goes out.
    QCOMPARE(f.server.authAttempts(), 1);
    QCOMPARE(f.server.messageCount(), 0);
    QCOMPARE(f.scripted.boxes.size(), 1);
    const QString text = f.scripted.lastBox().text;
    // The reply code must still be readable, so hiding the logon can't be done by dropping the
    // server's whole answer.
    QVERIFY2(text.contains(QStringLiteral("535")), qPrintable(text));
    // This is the text AUTH PLAIN sends: a zero byte, the account, a zero byte and the password.
    // The length 5 is needed because the literal begins with a zero byte and would otherwise be
    // taken as empty.
    const QByteArray plain = QByteArray("\0bob\0", 5) + password.toUtf8();
    // Three forms are searched for: the password itself, the encoded AUTH PLAIN text, and the
    // password encoded alone as AUTH LOGIN sends it.
    for (const QString& secret :
         {password, QString::fromLatin1(plain.toBase64()), QString::fromLatin1(password.toUtf8().toBase64())})
        QVERIFY2(!text.contains(secret), qPrintable(text));
    QVERIFY(!w.lbStatus->text().contains(password));
    QVERIFY(w.isVisible());
}

void TestFrmSend::unreadablePasswordSendsNothing()
{
    // Only useful where the session bus address leads nowhere, so that reading the keyring fails.
    // The check comes before the fixture, which would otherwise be set up for nothing.
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
        QSKIP("runs where no keyring answers (tst_frmsend_nokeyring)");
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    SetVal::SetRegValue(kKey, QStringLiteral("SMTP"), f.server.hostPort());
    SetVal::SetRegValue(kKey, QStringLiteral("Login"), QStringLiteral("1"));
    SetVal::SetRegValue(kKey, QStringLiteral("Username"), QStringLiteral("bob"));
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral("to@example.test"));
    // A marker that must survive: when the password can't be read, the component's old one is
    // neither replaced nor used.
    f.mail.AuthPassword = QStringLiteral("left by a run");
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxes.size(), 1);
    QVERIFY2(f.scripted.lastBox().text.startsWith(
                 QStringLiteral("The logon password could not be read from the keyring : ")),
             qPrintable(f.scripted.lastBox().text));
    QCOMPARE(f.server.connectionCount(), 0);
    QCOMPARE(f.mail.AuthPassword, QStringLiteral("left by a run"));
    QVERIFY(w.cmdSend->isEnabled() && w.cmdCancel->isEnabled());
    QVERIFY(w.isVisible());
}

void TestFrmSend::refusedRecipientKeepsTheWindowOpen()
{
    Fixture f;
    TestSmtpServer::Options options;
    // A pattern for the recipient address: anything starting with "nobody@" is refused, and other
    // addresses are accepted.
    options.refuseRcpt = QStringLiteral("^nobody@");
    QVERIFY2(f.server.start(options), qPrintable(f.server.errorString()));
    f.useServer();
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral("nobody@example.test"));
    w.cmdSend->click();

    QCOMPARE(f.scripted.boxes.size(), 1);
    const QString text = f.scripted.lastBox().text;
    QVERIFY2(text.contains(QStringLiteral("550")), qPrintable(text));
    // The failure text has its quotation marks removed and is held to 255 characters;
    // failureText() tests both rules on chosen input.
    QVERIFY(!text.contains(QLatin1Char('"')));
    QVERIFY(text.size() <= 255);
    QCOMPARE(f.scripted.lastBox().title, applicationTitle());
    // The window keeps the text exactly as the box showed it, after the clean-up.
    QCOMPARE(w.FailText, text);
    QCOMPARE(w.LastStatus, QStringLiteral("F"));
    QVERIFY(w.isVisible());
    QVERIFY(w.cmdSend->isEnabled() && w.cmdCancel->isEnabled());
    QVERIFY(!f.scripted.busy);
    QCOMPARE(f.server.messageCount(), 0);

    // Another try to an address the server takes.
    f.scripted.clear();
    // The same window is used again, so the "F" from the failed attempt must not make this one
    // count as a failure.
    w.txtEmail->setText(QStringLiteral("somebody@example.test"));
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QCOMPARE(f.server.messageCount(), 1);
}

void TestFrmSend::unreachableServerIsAFailure()
{
    Fixture f;
    // A port where nothing listens refuses the connection.
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    // The address is taken while the server runs. Stopping it afterwards leaves a port that was
    // valid a moment ago and now has no listener.
    const QString hostPort = f.server.hostPort();
    f.server.stop();
    storeSettings([&hostPort](Settings& s) { s.smtp = hostPort; });
    // One blank isn't an empty address, so it passes the check that asks for one and the send gets
    // as far as connecting.
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral(" "));
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxes.size(), 1);
    QVERIFY(f.scripted.lastBox().text != QStringLiteral("Send success !"));
    QCOMPARE(w.LastStatus, QStringLiteral("F"));
    // An address of one blank goes to the component as typed.
    QCOMPARE(f.mail.ToAddress, QStringLiteral(" "));
    QVERIFY(w.isVisible());
}

// explanation is what the component reports, and shown is what the box must display.
void TestFrmSend::failureText_data()
{
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("shown");
    QTest::newRow("quotes removed") << QStringLiteral("550 \"bad\" address") << QStringLiteral("550 bad address");
    QTest::newRow("line breaks stay") << QStringLiteral("451 try\r\nlater") << QStringLiteral("451 try\r\nlater");
    QTest::newRow("cut at 255") << QString(300, QLatin1Char('x')) << QString(255, QLatin1Char('x'));
    // Shows the order of the two steps. Removing the 10 quotes leaves 260 letters, which are cut
    // to 255; cutting first would have left only 245.
    QTest::newRow("quotes go before the cut")
        << QString(10, QLatin1Char('"')) + QString(260, QLatin1Char('y')) << QString(255, QLatin1Char('y'));
    // The emoji takes two UTF-16 units, here the 255th and 256th. A cut at 255 would keep half of
    // it, so the text ends at 254 and the tail is lost as well.
    QTest::newRow("no half character") << QString(254, QLatin1Char('z')) + QStringLiteral("\U0001F600")
            + QStringLiteral("tail") << QString(254, QLatin1Char('z'));
}

void TestFrmSend::failureText()
{
    QFETCH(QString, explanation);
    QFETCH(QString, shown);
    Fixture f;
    frmSend& w = window<frmSend>();
    // Called directly as the event handler, so neither a server nor a component is needed.
    w.poSendMail2_SendFailed(explanation);
    QCOMPARE(f.scripted.boxTexts(), QStringList{shown});
    QCOMPARE(w.LastStatus, QStringLiteral("F"));
}

void TestFrmSend::noEventIsASuccess()
{
    // A component whose send raises no event counts as sent: here one whose events
    // are not connected to the window at all.
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral("to@example.test"));
    // Removes each connection from the component to the window, so the mail goes out but the
    // window hears nothing.
    f.mail.disconnect(&w);
    // An old failure is planted here. The window must reset it before sending, because no event
    // will arrive to do so.
    w.LastStatus = QStringLiteral("F");
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QVERIFY(!w.isVisible());
}

void TestFrmSend::testNeverSendsDuringAPass()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.useServer();
    frmSend& w = f.prepare(f.folder.addMessage(QStringLiteral("S")), QStringLiteral("to@example.test"));
    bool running = true;
    // The second argument is asked whether a job is being sent. It refers to running, so the test
    // can end the pass without attaching the component again.
    w.setPoSendMail2(&f.mail, [&running] { return running; });
    // Stands for a value the running job depends on. A refused test must leave it alone, as the
    // comparison below checks.
    f.mail.ServerName = QStringLiteral("the-run's-server");
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxes.size(), 1);
    QVERIFY2(f.scripted.lastBox().text.startsWith(QStringLiteral("A job is being sent.")),
             qPrintable(f.scripted.lastBox().text));
    QCOMPARE(f.server.connectionCount(), 0);
    QCOMPARE(f.mail.ServerName, QStringLiteral("the-run's-server"));
    QVERIFY(w.cmdSend->isEnabled() && w.cmdCancel->isEnabled());

    // The same window and query now let the send through, so the answer is asked for at each click
    // and not remembered.
    running = false;
    f.scripted.clear();
    w.cmdSend->click();
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});

    // Handed back: the window no longer hears the component.
    w.setPoSendMail2(nullptr);
    QVERIFY(!w.poSendMail2());
    f.scripted.clear();
    // Raises the event by hand. If the window were still connected, the text would appear in its
    // status label.
    emit f.mail.Status(QStringLiteral("late"));
    QVERIFY(w.lbStatus->text() != QStringLiteral("late"));
}

// The moc output is included after this because the test class is declared in this .cpp file and
// not in a header.
PP_TEST_MAIN(TestFrmSend)
#include "tst_frmsend.moc"
