/*
 * Opens the Options window while the keyring cannot be reached and checks what it shows, what
 * Apply still stores and what it reports. The tests seed plain settings through SetRegValue(),
 * open the window with window<frmPinfo>(), drive its controls and handlers directly, then look at
 * the settings store and at the message boxes ScriptedUi recorded. The settings are reset before
 * each test and the windows destroyed after it, so a window is filled from what its own test
 * seeded.
 */
#include "ScriptedUi.h"
#include "SettingsFixture.h"
#include "TestMain.h"
#include "common/Windows.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"
#include "settings/frmPinfo.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace SetVal;

// The Options window when no Secret Service answers: the session bus this test
// runs with points nowhere.
class TestSettingsNoKeyring : public QObject {
    Q_OBJECT
private:
    SettingsFixture fixture;
    const QString key = SettingsFixture::key();

private slots:
    void initTestCase()
    {
        // Looks only at the text of the address, before any test runs: with a live bus the tests
        // could reach the user's own keyring.
        QVERIFY2(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("nonexistent")),
                 "run with a session bus address that points nowhere");
    }
    void init() { fixture.reset(); }
    void cleanup() { Windows::destroyAll(); }

    // A keyring that cannot be read is never taken for an empty password: the
    // box says it was not read, and the run is told why.
    void unreadPasswordIsShownAsUnread()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("mail.example.test"));
        QElapsedTimer clock;
        clock.start();
        frmPinfo& w = window<frmPinfo>();
        // An unreachable bus has to fail fast; the 5000 ms cover the whole opening, keyring
        // attempt included.
        QVERIFY(clock.elapsed() < 5000);
        // password() gives the same empty text for an unread password as for none, so the
        // placeholder, the tooltip and passwordReadFailure() below carry the difference.
        QCOMPARE(w.password(), QString());
        QCOMPARE(w.smtpServer(), QStringLiteral("mail.example.test"));
        QVERIFY(scripted.boxes.isEmpty());
        QCOMPARE(w.txtPassword->placeholderText(), QStringLiteral("not read from the keyring"));
        QVERIFY2(
            w.txtPassword->toolTip().startsWith(QStringLiteral("The password could not be read from the keyring : ")),
            qPrintable(w.txtPassword->toolTip()));
        const QString failure = w.passwordReadFailure();
        QVERIFY(!failure.isEmpty());
        QVERIFY(w.txtPassword->toolTip().contains(failure));
        // A password typed since stands on its own.
        w.txtPassword->setText(QStringLiteral("typed-now"));
        QCOMPARE(w.passwordReadFailure(), QString());
    }

    void applyStoresEverythingButThePasswordAndSaysWhy()
    {
        ScriptedUi scripted;
        frmPinfo& w = window<frmPinfo>();
        w.txtOperator->setText(QStringLiteral("operator@example.test"));
        w.txtSMTP->setText(QStringLiteral("mail.example.test"));
        w.chkLogin->setChecked(true);
        w.txtUsername->setText(QStringLiteral("account"));
        w.txtPassword->setText(QStringLiteral("Unstorable-Pw"));
        w.chkLog->setChecked(true);
        w.txtUList->setPlainText(QStringLiteral("a@example.test"));
        // Drops what opening the window recorded, so the count of one box below belongs to Apply
        // alone.
        scripted.clear();
        QElapsedTimer clock;
        clock.start();

        w.Command1_Click();

        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(scripted.boxes.size(), 1);
        const Ui::MessageBox& box = scripted.lastBox();
        QVERIFY2(box.text.startsWith(QStringLiteral("The password could not be stored in the keyring : ")),
                 qPrintable(box.text));
        // The reason follows, and never the password itself.
        QVERIFY(box.text.size() > QStringLiteral("The password could not be stored in the keyring :  !").size());
        QVERIFY(!box.text.contains(QStringLiteral("Unstorable-Pw")));
        QCOMPARE(box.title, QStringLiteral("Pelicanpost"));
        QCOMPARE(box.buttons, Ui::Ok);

        QCOMPARE(GetRegValue(key, QStringLiteral("Operator")), QStringLiteral("operator@example.test"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("mail.example.test"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Username")), QStringLiteral("account"));
        // Check boxes are stored as "1" or "0"; ValidateEmail was left alone and is written too,
        // as "0".
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QStringLiteral("1"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Log")), QStringLiteral("1"));
        QCOMPARE(GetRegValue(key, QStringLiteral("ValidateEmail")), QStringLiteral("0"));
        // The list goes to its own file, with one CR LF added to the text typed.
        QCOMPARE(SettingsFixture::readFile(fixture.programFile(QStringLiteral("ulist.txt"))),
                 QByteArray("a@example.test\r\n"));
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        // Searching the raw bytes also finds the password under another name, which the check by
        // name above would miss.
        QVERIFY(!SettingsFixture::storeFileBytes().contains("Unstorable-Pw"));
        // The box keeps what the user typed; the store has nothing.
        QCOMPARE(w.password(), QStringLiteral("Unstorable-Pw"));
        // Closing empties the password box but leaves the window object alive, so w can still be
        // asked.
        w.cmdClose_Click();
        QCOMPARE(w.password(), QString());
        QVERIFY(scripted.boxes.size() == 1);
    }

    void plainPasswordStaysReadableUntilItCanBeProtected()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("legacy-pw"));
        frmPinfo& w = window<frmPinfo>();
        // A plain value in the settings is readable without a keyring, so here the read succeeds
        // and only the store fails.
        QCOMPARE(w.password(), QStringLiteral("legacy-pw"));
        w.Command1_Click();
        QCOMPARE(scripted.boxes.size(), 1);
        QVERIFY(scripted.lastBox().text.startsWith(QStringLiteral("The password could not be stored")));
        // Not protected, so not dropped either: the old value keeps its data.
        QCOMPARE(GetRegValue(key, QStringLiteral("Password")), QStringLiteral("legacy-pw"));
    }

    void emptyPasswordNeedsNoKeyring()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("legacy-pw"));
        frmPinfo& w = window<frmPinfo>();
        // Nothing is left to protect, so Apply removes the plain value and shows no box even
        // though the keyring is unreachable.
        w.txtPassword->clear();
        w.Command1_Click();
        QVERIFY(scripted.boxes.isEmpty());
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QStringLiteral("0"));
    }
};

PP_TEST_MAIN(TestSettingsNoKeyring)
#include "tst_settings_nokeyring.moc"
