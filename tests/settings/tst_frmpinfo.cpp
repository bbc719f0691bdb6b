/*
 * Drives the Options window through its own widgets and checks what reaches three stores: the
 * settings file, the keyring and ulist.txt in the program folder. A test first fills the stores,
 * then calls window<frmPinfo>(), which creates the window and loads them, so values seeded later
 * would not show until a reload. Edits stay in the widgets until Apply writes them, while Close
 * hides the window and loads the stores again. ScriptedUi takes the place of message boxes,
 * prompts and the busy state: it records them and gives the queued answers, so it has to exist
 * before the action it observes. The fixture is reset before each test, and the windows are
 * destroyed after it.
 */
#include "ScriptedUi.h"
#include "SettingsFixture.h"
#include "TestMain.h"
#include "common/Windows.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"
#include "settings/frmPinfo.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace SetVal;

// The Options window over the real settings file and the real keyring.
class TestFrmPinfo : public QObject {
    Q_OBJECT
private:
    // Shared by all tests. A reset replaces the temporary folder, so a path from programFile() is
    // good only until the next reset.
    SettingsFixture fixture;
    // The same key names the settings in the file and the password entry in the keyring.
    const QString key = SettingsFixture::key();

    // For tests that depend on focus or visibility. QApplication::focusWidget() and focus events
    // work only in an active window, and a child widget counts as visible only while its window is
    // shown. Tests that just read values use window<frmPinfo>() and leave the window hidden.
    frmPinfo& shownWindow()
    {
        frmPinfo& w = window<frmPinfo>();
        w.show();
        w.activateWindow();
        // A window that stays inactive gives only a warning here. A test that needs the focus then
        // fails at its own comparison, with this warning above it in the log.
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("the Options window did not become active");
        return w;
    }

    // Leaves the password box with Tab after typing a new text into it.
    static void changePassword(frmPinfo& w, const QString& text)
    {
        // The box must hold the focus before Tab is sent, because leaving it is what brings up the
        // confirmation. The events are processed before the text changes, so the window has seen
        // the box entered with its old text.
        w.txtPassword->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        w.txtPassword->setText(text);
        QTest::keyClick(w.txtPassword, Qt::Key_Tab);
    }

    // The controls that are enabled only while chkLogin is checked. The check box itself is not
    // among them, since it has to stay usable to switch them on again.
    static QList<QWidget*> logonControls(const frmPinfo& w)
    {
        return {w.lbLogin, w.lbUsername, w.lbPassword, w.txtUsername, w.txtPassword};
    }

private slots:
    // Checks once that a keyring answers. reset() ignores the outcome of its own password write,
    // so a missing keyring would otherwise show up as many unrelated failures. When this function
    // fails, Qt Test runs none of the test functions. The probe entry is gone before the first
    // test, because init() resets again.
    void initTestCase()
    {
        fixture.reset();
        const PasswordStore::Outcome probe = PasswordStore::write(key, QStringLiteral("probe"));
        QVERIFY2(probe.stored,
                 qPrintable(QStringLiteral("no keyring answers (run under dbus-run-session with "
                                           "gnome-keyring, as scripts/test does): ")
                            + probe.reason));
    }
    // Qt Test calls this before every test function and before every row of a data-driven one, so
    // rows do not see each other's stored values.
    void init() { fixture.reset(); }
    // Runs after a failed test too. The test's local ScriptedUi is already out of scope by then.
    void cleanup() { Windows::destroyAll(); }

    void firstStartShowsEmptySettings()
    {
        ScriptedUi scripted;
        // Establishes that the start was clean, so a settings file found at the end can only come
        // from creating and reading the window.
        QVERIFY(!QFileInfo::exists(storeFile()));
        frmPinfo& w = window<frmPinfo>();
        QVERIFY(!w.isVisible());
        for (QLineEdit* box : {w.txtOperator, w.txtSMTP, w.txtUsername, w.txtPassword})
            QCOMPARE(box->text(), QString());
        for (QCheckBox* box : {w.chkLogin, w.chkLog, w.chkValidEmail})
            QVERIFY(!box->isChecked());
        for (QWidget* control : logonControls(w))
            QVERIFY(!control->isEnabled());
        QCOMPARE(w.txtUList->toPlainText(), QString());
        QCOMPARE(w.unsubscribedText(), QString());
        QVERIFY(scripted.boxes.isEmpty());
        QVERIFY(scripted.inputs.isEmpty());
        // Reading creates no file.
        QVERIFY(!QFileInfo::exists(storeFile()));
        QVERIFY(!QFileInfo::exists(fixture.programFile(QStringLiteral("ulist.txt"))));
    }

    // The reader methods work on a window nobody has opened: the first window<frmPinfo>() call
    // creates it hidden and loads the stores.
    void readersLoadTheStoreWithoutShowingIt()
    {
        SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("mail.example.test"));
        SetRegValue(key, QStringLiteral("Operator"), QStringLiteral("operator@example.test"));
        SetRegValue(key, QStringLiteral("Username"), QStringLiteral("account"));
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        SetRegValue(key, QStringLiteral("Log"), QStringLiteral("1"));
        SetRegValue(key, QStringLiteral("ValidateEmail"), QStringLiteral("1"));
        QCOMPARE(PasswordStore::write(key, QStringLiteral("pa55")).stored, true);
        SettingsFixture::writeFile(fixture.programFile(QStringLiteral("ulist.txt")), "gone@example.test\r\n");
        // Seeding the stores must not have created the window already, or the readers below would
        // return values loaded before the seeding.
        QVERIFY(!windowExists<frmPinfo>());

        QCOMPARE(window<frmPinfo>().smtpServer(), QStringLiteral("mail.example.test"));
        const frmPinfo& w = window<frmPinfo>();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.operatorEmail(), QStringLiteral("operator@example.test"));
        QVERIFY(w.loginRequired());
        QCOMPARE(w.username(), QStringLiteral("account"));
        QCOMPARE(w.password(), QStringLiteral("pa55"));
        QVERIFY(w.logOutgoing());
        QVERIFY(w.validateEmail());
        // unsubscribedText() gives each address with a CR LF end, the form the list has in
        // ulist.txt, while the text box itself works with plain line feeds.
        QCOMPARE(w.unsubscribedText(), QStringLiteral("gone@example.test\r\n"));
    }

    // Only the exact text "1" counts as checked. The value is neither trimmed nor read as a
    // number: "1 ", " 1" and "01" would all pass as 1 if it were, and here they leave the box
    // unchecked.
    void loginReadings_data()
    {
        QTest::addColumn<QVariant>("stored");  // an invalid variant: no value at all
        QTest::addColumn<bool>("checked");
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("1 and a blank") << QVariant(QStringLiteral("1 ")) << false;
        QTest::newRow("a blank and 1") << QVariant(QStringLiteral(" 1")) << false;
        QTest::newRow("leading zero") << QVariant(QStringLiteral("01")) << false;
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << false;
        QTest::newRow("word") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("missing") << QVariant() << false;
    }
    void loginReadings()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, checked);
        // QVariant(QString()) is valid and holds an empty text, so the "empty" row stores three
        // empty values. A default QVariant is invalid and takes the other branch, where the three
        // values do not exist at all.
        if (stored.isValid()) {
            for (const char* name : {"Login", "Log", "ValidateEmail"})
                SetRegValue(key, QString::fromLatin1(name), stored.toString());
        } else {
            // Another value is written so that the key has content while Login, Log and
            // ValidateEmail are missing from it.
            SetRegValue(key, QStringLiteral("SMTP"), QStringLiteral("host"));
        }
        frmPinfo& w = window<frmPinfo>();
        QCOMPARE(w.chkLogin->isChecked(), checked);
        QCOMPARE(w.loginRequired(), checked);
        QCOMPARE(w.chkLog->isChecked(), checked);
        QCOMPARE(w.chkValidEmail->isChecked(), checked);
        // The logon controls must follow the loaded value, not only a click on the check box.
        for (QWidget* control : logonControls(w))
            QCOMPARE(control->isEnabled(), checked);
    }

    // Loading drops lines that are empty or hold only blanks but does not trim the others. Of the
    // four lines here the second and third go, and the last keeps its two leading blanks and its
    // trailing one.
    void fourLineUListLoadsAsTwoLines()
    {
        ScriptedUi scripted;
        SettingsFixture::writeFile(fixture.programFile(QStringLiteral("ulist.txt")),
                                   "first@example.test\r\n\r\n   \r\n  second@example.test \r\n");
        frmPinfo& w = window<frmPinfo>();
        QCOMPARE(w.unsubscribedText(), QStringLiteral("first@example.test\r\n  second@example.test \r\n"));
        QCOMPARE(w.txtUList->document()->blockCount(), 3);  // two addresses and the empty line after the last end
        // The busy state is switched on once and off once while the list loads. ScriptedUi is
        // created before the window because this loading happens as the window is created.
        QCOMPARE(scripted.busyChanges, (QList<bool>{true, false}));
        QVERIFY(scripted.boxes.isEmpty());
    }

    // Covers the whole path of Apply: plain values to the settings file, the list to ulist.txt and
    // the password to the keyring. Blanks around the operator and server texts are stored as
    // typed.
    void applyWritesEveryValueAndTheList()
    {
        ScriptedUi scripted;
        frmPinfo& w = window<frmPinfo>();
        w.txtOperator->setText(QStringLiteral(" operator@example.test"));
        w.txtSMTP->setText(QStringLiteral("mail.example.test:465 "));
        w.chkLogin->setChecked(true);
        w.txtUsername->setText(QStringLiteral("account"));
        w.txtPassword->setText(QStringLiteral("Secr3t-Value"));
        w.chkLog->setChecked(false);
        w.chkValidEmail->setChecked(true);
        w.txtUList->setPlainText(QStringLiteral("a@example.test\n\nb@example.test"));
        // Drops whatever creating the window recorded, so that the busy changes compared below
        // belong to Apply alone.
        scripted.clear();

        // Called directly, so no mouse click moves the focus out of the password box. No prompt
        // answer is queued here, and the password is stored all the same.
        w.Command1_Click();

        QVERIFY(scripted.boxes.isEmpty());
        QCOMPARE(GetRegValue(key, QStringLiteral("Operator")), QStringLiteral(" operator@example.test"));
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("mail.example.test:465 "));
        QCOMPARE(GetRegValue(key, QStringLiteral("Username")), QStringLiteral("account"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QStringLiteral("1"));
        // An unchecked box is written as "0" and not left out.
        QCOMPARE(GetRegValue(key, QStringLiteral("Log")), QStringLiteral("0"));
        QCOMPARE(GetRegValue(key, QStringLiteral("ValidateEmail")), QStringLiteral("1"));
        // The empty middle line is written too, as blank lines are dropped when loading and not
        // when saving. Each line feed becomes CR LF and the last line gets an end of its own, so
        // the two breaks in the box become three in the file.
        QCOMPARE(SettingsFixture::readFile(fixture.programFile(QStringLiteral("ulist.txt"))),
                 QByteArray("a@example.test\r\n\r\nb@example.test\r\n"));
        QCOMPARE(scripted.busyChanges, (QList<bool>{true, false}));
        // The password is in the keyring and nowhere in the settings file.
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        QVERIFY(!SettingsFixture::storeFileBytes().contains("Secr3t-Value"));
        QCOMPARE(PasswordStore::read(key).password, QStringLiteral("Secr3t-Value"));
        // The window stays open with what was written.
        QCOMPARE(w.txtUList->toPlainText(), QStringLiteral("a@example.test\n\nb@example.test"));
        QCOMPARE(w.txtSMTP->text(), QStringLiteral("mail.example.test:465 "));
    }

    // Shows that a second window gets its values from the stores and not from leftover widget
    // state. The password has umlauts and a trailing blank, which must survive the way through the
    // keyring unchanged.
    void appliedSettingsComeBackInANewWindow()
    {
        {
            frmPinfo& w = window<frmPinfo>();
            w.txtSMTP->setText(QStringLiteral("mail.example.test"));
            w.chkLogin->setChecked(true);
            w.txtUsername->setText(QStringLiteral("account"));
            w.txtPassword->setText(QStringLiteral("pässwörd with blanks "));
            w.chkLog->setChecked(true);
            w.Command1_Click();
        }
        // Ends the life of the first window. The inner block above keeps its reference out of
        // reach from here on.
        Windows::destroyAll();
        const frmPinfo& again = window<frmPinfo>();
        QCOMPARE(again.smtpServer(), QStringLiteral("mail.example.test"));
        QVERIFY(again.loginRequired());
        QCOMPARE(again.username(), QStringLiteral("account"));
        QCOMPARE(again.password(), QStringLiteral("pässwörd with blanks "));
        QVERIFY(again.logOutgoing());
        QVERIFY(!again.validateEmail());
        // An empty list comes back as an empty text, not as a single line end.
        QCOMPARE(again.unsubscribedText(), QString());
    }

    // A password may stand as plain text in the settings file. The window accepts it, and the next
    // Apply writes it to the keyring and removes the plain value.
    void plainPasswordIsReadAndMigratedByApply()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("old-plain-pw"));
        // Proves that a stored value appears in the file's bytes as typed. Without this, the
        // opposite check after Apply would also pass if the file merely encoded its values.
        QVERIFY(SettingsFixture::storeFileBytes().contains("old-plain-pw"));
        frmPinfo& w = window<frmPinfo>();
        QCOMPARE(w.txtPassword->text(), QStringLiteral("old-plain-pw"));

        w.Command1_Click();

        QVERIFY(scripted.boxes.isEmpty());
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        QVERIFY(!SettingsFixture::storeFileBytes().contains("old-plain-pw"));
        QCOMPARE(PasswordStore::read(key).password, QStringLiteral("old-plain-pw"));
        // With the plain value gone, a newly created window can only get this password from the
        // keyring.
        Windows::destroyAll();
        QCOMPARE(window<frmPinfo>().password(), QStringLiteral("old-plain-pw"));
    }

    // When both places hold a password, the one in the settings file is used.
    void plainValueWinsOverTheKeyring()
    {
        QCOMPARE(PasswordStore::write(key, QStringLiteral("in-keyring")).stored, true);
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("written-by-hand"));
        QCOMPARE(window<frmPinfo>().password(), QStringLiteral("written-by-hand"));
    }

    // Applying an emptied box clears the stored password: the keyring then reads as empty, and no
    // empty Password value is left in the settings file instead.
    void emptiedPasswordLeavesNoEntry()
    {
        QCOMPARE(PasswordStore::write(key, QStringLiteral("to-be-removed")).stored, true);
        frmPinfo& w = window<frmPinfo>();
        QCOMPARE(w.password(), QStringLiteral("to-be-removed"));
        w.txtPassword->clear();
        w.Command1_Click();
        QCOMPARE(PasswordStore::read(key).password, QString());
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
    }

    // Close hides the window without destroying it, so the reference stays usable, and reloads all
    // fields. The readers return what is in the stores straight away, before the window is shown
    // again.
    void closeDropsUnsavedEdits()
    {
        ScriptedUi scripted;
        frmPinfo& w = shownWindow();
        w.txtSMTP->setText(QStringLiteral("stored.example.test"));
        w.txtPassword->setText(QStringLiteral("stored-pw"));
        // Sets the stored state that Close has to return to: a server and a password, with
        // everything else empty or unchecked.
        w.Command1_Click();

        w.txtSMTP->setText(QStringLiteral("edited.example.test"));
        w.txtOperator->setText(QStringLiteral("edited@example.test"));
        w.txtPassword->setText(QStringLiteral("edited-pw"));
        w.chkLogin->setChecked(true);
        w.chkValidEmail->setChecked(true);
        w.txtUList->setPlainText(QStringLiteral("edited@example.test"));
        QTest::mouseClick(w.cmdClose, Qt::LeftButton);

        QVERIFY(!w.isVisible());
        QVERIFY(windowExists<frmPinfo>());
        QCOMPARE(w.smtpServer(), QStringLiteral("stored.example.test"));
        QCOMPARE(w.operatorEmail(), QString());
        QCOMPARE(w.password(), QStringLiteral("stored-pw"));
        QVERIFY(!w.loginRequired());
        // Reloading Login as "0" must also disable the logon controls that the unsaved check had
        // enabled.
        QVERIFY(!w.txtUsername->isEnabled());
        QVERIFY(!w.validateEmail());
        QCOMPARE(w.unsubscribedText(), QString());
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("stored.example.test"));
        // Shown again, it shows the stores.
        w.show();
        QCOMPARE(w.txtSMTP->text(), QStringLiteral("stored.example.test"));
    }

    // Apply writes all four lines and leaves the box as typed, but the reload at Close drops the
    // empty line and the one with only blanks. The list therefore shrinks from four lines to two
    // although nothing was edited in between.
    void closeShowsTheListInItsReloadedForm()
    {
        ScriptedUi scripted;
        frmPinfo& w = window<frmPinfo>();
        w.txtUList->setPlainText(QStringLiteral("a@example.test\n\n   \nb@example.test"));
        w.Command1_Click();
        w.cmdClose_Click();
        QCOMPARE(w.unsubscribedText(), QStringLiteral("a@example.test\r\nb@example.test\r\n"));
    }

    // Unchecking affects only whether the controls are enabled. Apply still stores the texts of
    // disabled boxes, so the account and the password are there when logon is switched on again.
    void uncheckingLogonDisablesButKeepsTexts()
    {
        frmPinfo& w = window<frmPinfo>();
        w.chkLogin->setChecked(true);
        w.txtUsername->setText(QStringLiteral("account"));
        w.txtPassword->setText(QStringLiteral("kept-pw"));
        for (QWidget* control : logonControls(w))
            QVERIFY(control->isEnabled());
        w.chkLogin->click();
        QVERIFY(!w.chkLogin->isChecked());
        for (QWidget* control : logonControls(w))
            QVERIFY(!control->isEnabled());
        QCOMPARE(w.txtUsername->text(), QStringLiteral("account"));
        QCOMPARE(w.txtPassword->text(), QStringLiteral("kept-pw"));
        w.Command1_Click();
        QCOMPARE(GetRegValue(key, QStringLiteral("Login")), QStringLiteral("0"));
        QCOMPARE(GetRegValue(key, QStringLiteral("Username")), QStringLiteral("account"));
        QCOMPARE(PasswordStore::read(key).password, QStringLiteral("kept-pw"));
        w.chkLogin->click();
        for (QWidget* control : logonControls(w))
            QVERIFY(control->isEnabled());
    }

    void failedListWriteShowsItsDescriptionAfterTheValues()
    {
        ScriptedUi scripted;
        // A folder of that name makes it impossible to open ulist.txt for writing, which forces
        // the list write to fail.
        QVERIFY(QDir().mkdir(fixture.programFile(QStringLiteral("ulist.txt"))));
        QStringList storedWhenShown;
        // Reads the settings at the moment the box appears. This proves the order: the values are
        // written before the list, so a failing list does not lose them. ValidateEmail has to be
        // "0" by then, since a missing value would read as empty.
        scripted.onMessageBox = [&](const Ui::MessageBox&) {
            storedWhenShown << GetRegValue(key, QStringLiteral("SMTP"))
                            << GetRegValue(key, QStringLiteral("ValidateEmail"));
        };
        frmPinfo& w = window<frmPinfo>();
        w.txtSMTP->setText(QStringLiteral("mail.example.test"));
        w.txtUList->setPlainText(QStringLiteral("a@example.test"));
        // Clears the records of loading, which also met the folder in place of the file. A box
        // shown at that time would still be noticed, because it would have added two more entries
        // to storedWhenShown.
        scripted.clear();
        w.Command1_Click();

        QCOMPARE(scripted.boxes.size(), 1);
        QVERIFY(!scripted.lastBox().text.isEmpty());
        // The box shows a description alone, without an error number before it.
        QVERIFY(!scripted.lastBox().text.contains(QStringLiteral("Error #")));
        QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
        QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
        QCOMPARE(storedWhenShown, (QStringList{QStringLiteral("mail.example.test"), QStringLiteral("0")}));
        // The busy state must end after a failed write as well, or the program would go on looking
        // busy.
        QVERIFY(!scripted.busy);
    }

    // The rows follow one rule. A matching answer keeps the typed text. A different one keeps it
    // too but complains, and case counts: "n3W" does not confirm "n3w". Cancel or an empty answer
    // puts the previous text back, and complains only if that text was not empty.
    void passwordConfirmation_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("answer");  // invalid: Cancel
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("complaint");
        QTest::newRow("confirmed") << QString() << QStringLiteral("n3w") << QVariant(QStringLiteral("n3w"))
                                   << QStringLiteral("n3w") << false;
        QTest::newRow("confirmed over a previous one")
            << QStringLiteral("old") << QStringLiteral("n3w") << QVariant(QStringLiteral("n3w"))
            << QStringLiteral("n3w") << false;
        QTest::newRow("mismatched") << QStringLiteral("old") << QStringLiteral("n3w") << QVariant(QStringLiteral("n3W"))
                                    << QStringLiteral("n3w") << true;
        QTest::newRow("cancelled, empty previous")
            << QString() << QStringLiteral("n3w") << QVariant() << QString() << false;
        QTest::newRow("cancelled, previous kept")
            << QStringLiteral("old") << QStringLiteral("n3w") << QVariant() << QStringLiteral("old") << true;
        QTest::newRow("empty answer, previous kept")
            << QStringLiteral("old") << QStringLiteral("n3w") << QVariant(QString()) << QStringLiteral("old") << true;
        // The empty answer equals the emptied box, yet it counts as no answer, so "old" comes
        // back.
        QTest::newRow("emptied and confirmed empty")
            << QStringLiteral("old") << QString() << QVariant(QString()) << QStringLiteral("old") << true;
    }
    void passwordConfirmation()
    {
        QFETCH(QString, previous);
        QFETCH(QString, typed);
        QFETCH(QVariant, answer);
        QFETCH(QString, result);
        QFETCH(bool, complaint);
        ScriptedUi scripted;
        // A queued nullopt stands for Cancel, while a valid empty variant becomes an empty answer
        // given with OK.
        if (answer.isValid())
            scripted.inputAnswers.push_back(answer.toString());
        else
            scripted.inputAnswers.push_back(std::nullopt);
        // Without Login the password box would be disabled, and a disabled widget cannot take the
        // focus.
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        QCOMPARE(PasswordStore::write(key, previous).stored, true);
        frmPinfo& w = shownWindow();
        QCOMPARE(w.txtPassword->text(), previous);

        changePassword(w, typed);

        // Exactly one prompt, also where the complaint sends the focus back to the box.
        QCOMPARE(scripted.inputs.size(), 1);
        QCOMPARE(scripted.inputs[0].prompt, QStringLiteral("Password"));
        QCOMPARE(scripted.inputs[0].title, QStringLiteral("Password Confirm"));
        QCOMPARE(scripted.inputs[0].defaultText, QString());
        QVERIFY(scripted.inputs[0].masked);
        QCOMPARE(w.txtPassword->text(), result);
        if (complaint) {
            QCOMPARE(scripted.boxTexts(), QStringList{QStringLiteral("Password incorrect, please enter again !")});
            QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
            QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
            // After a complaint the focus returns to the password box. Otherwise Tab moves on as
            // usual, and the next control is chkLog.
            QCOMPARE(QApplication::focusWidget(), w.txtPassword);
        } else {
            QVERIFY(scripted.boxes.isEmpty());
            QCOMPARE(QApplication::focusWidget(), w.chkLog);
        }
        // Nothing is stored until Apply.
        QCOMPARE(PasswordStore::read(key).password, previous);
    }

    // The prompt depends on the text differing from the earlier one, not on the box having been
    // edited: the same text is set again and nothing is asked.
    void unchangedPasswordAsksNothing()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        QCOMPARE(PasswordStore::write(key, QStringLiteral("same")).stored, true);
        frmPinfo& w = shownWindow();
        changePassword(w, QStringLiteral("same"));
        QVERIFY(scripted.inputs.isEmpty());
        QVERIFY(scripted.boxes.isEmpty());
        QCOMPARE(QApplication::focusWidget(), w.chkLog);
    }

    // Once confirmed, the new text is what later changes are measured against, even though it is
    // not stored yet. Entering and leaving the box again without an edit must not ask a second
    // time.
    void confirmedPasswordIsNotAskedAgain()
    {
        ScriptedUi scripted;
        scripted.inputAnswers.push_back(QStringLiteral("n3w"));
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        frmPinfo& w = shownWindow();
        changePassword(w, QStringLiteral("n3w"));
        QCOMPARE(scripted.inputs.size(), 1);
        w.txtPassword->setFocus(Qt::BacktabFocusReason);
        QTest::keyClick(w.txtPassword, Qt::Key_Tab);
        QCOMPARE(scripted.inputs.size(), 1);
    }

    // Clicking Apply takes the focus from the password box, so the confirmation comes before the
    // writing. If it fails, nothing at all is applied, including the server name, which has no
    // part in the confirmation.
    void clickingApplyConfirmsFirst_data()
    {
        QTest::addColumn<QVariant>("answer");  // invalid: Cancel
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("stored");
        QTest::newRow("confirmed") << QVariant(QStringLiteral("n3w")) << true << QStringLiteral("n3w");
        QTest::newRow("mismatched") << QVariant(QStringLiteral("other")) << false << QStringLiteral("old");
        QTest::newRow("cancelled") << QVariant() << false << QStringLiteral("old");
    }
    void clickingApplyConfirmsFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, applied);
        QFETCH(QString, stored);
        ScriptedUi scripted;
        scripted.inputAnswers.push_back(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        QCOMPARE(PasswordStore::write(key, QStringLiteral("old")).stored, true);
        frmPinfo& w = shownWindow();
        w.txtPassword->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        w.txtPassword->setText(QStringLiteral("n3w"));
        w.txtSMTP->setText(QStringLiteral("applied.example.test"));

        // The click goes to the window at the button's centre, mapped to window coordinates, and
        // reaches the button through the window as a user's click would, moving the focus on the
        // way.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.Command1->mapTo(&w, w.Command1->rect().center()));
        QCoreApplication::processEvents();

        QCOMPARE(scripted.inputs.size(), 1);
        // The prompt interrupts the click, and the button must not stay pressed afterwards.
        QVERIFY(!w.Command1->isDown());
        // No server was stored before, so an empty value means that Apply did not run.
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")),
                 applied ? QStringLiteral("applied.example.test") : QString());
        QCOMPARE(PasswordStore::read(key).password, stored);
        // A complaint appears exactly when nothing was applied. Cancel complains here as well,
        // because the previous password "old" is not empty.
        QCOMPARE(scripted.boxes.isEmpty(), applied);
    }

    // Unlike Apply, other controls do not wait for the confirmation: the check box toggles first
    // and the prompt follows.
    void clickingAnotherControlConfirmsAfterTheClick()
    {
        ScriptedUi scripted;
        scripted.inputAnswers.push_back(QStringLiteral("n3w"));
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        frmPinfo& w = shownWindow();
        w.txtPassword->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        w.txtPassword->setText(QStringLiteral("n3w"));
        bool askedBeforeToggle = false;
        // Records whether a prompt had already been shown when the box toggled. The flag starts as
        // false, so the isChecked() test below is needed to show that the toggle took place.
        connect(w.chkLog, &QCheckBox::toggled, this, [&] { askedBeforeToggle = !scripted.inputs.isEmpty(); });

        // A check box answers clicks only over its indicator and caption, and the widget may be
        // wider than both, so the point lies 6 pixels from its left edge instead of in the middle.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.chkLog->mapTo(&w, QPoint(6, w.chkLog->height() / 2)));
        QVERIFY(w.chkLog->isChecked());
        QVERIFY(!askedBeforeToggle);
        // The prompt comes from a later turn of the event loop, so this waits for it. One more
        // round of events below then shows that no second prompt follows.
        QTRY_COMPARE(scripted.inputs.size(), 1);
        QCOMPARE(w.txtPassword->text(), QStringLiteral("n3w"));
        QVERIFY(scripted.boxes.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(scripted.inputs.size(), 1);
    }

    // Compares the captions character by character, including the leading blank in the window
    // title.
    void captionsAndLayout()
    {
        frmPinfo& w = window<frmPinfo>();
        QCOMPARE(w.windowTitle(), QStringLiteral(" Options"));
        QCOMPARE(w.lbJob->text(), QStringLiteral("System Options"));
        QVERIFY(w.lbJob->font().bold());
        QCOMPARE(w.Shape1->palette().color(QPalette::Window), QColor(128, 128, 128));
        QCOMPARE(w.TabStrip1->count(), 2);
        QCOMPARE(w.TabStrip1->tabText(0), QStringLiteral("General"));
        QCOMPARE(w.TabStrip1->tabText(1), QStringLiteral("Un-subscribed List"));
        QCOMPARE(w.Label6->text(), QStringLiteral("Operator Email :"));
        QCOMPARE(w.Label4->text(), QStringLiteral("SMTP Server :"));
        // The check box has no caption of its own. lbLogin carries it and is tied to the box as
        // its buddy, as checked below.
        QCOMPARE(w.chkLogin->text(), QString());
        QCOMPARE(w.lbLogin->text(), QStringLiteral("Require Logon:"));
        QCOMPARE(w.lbUsername->text(), QStringLiteral("Account :"));
        QCOMPARE(w.lbPassword->text(), QStringLiteral("Password :"));
        QCOMPARE(w.chkLog->text(), QStringLiteral("Log Outgoing Email"));
        QCOMPARE(w.chkValidEmail->text(), QStringLiteral("Validate Email Address"));
        QCOMPARE(w.lbUList->text(),
                 QStringLiteral("The emails you entered in the above textbox will be considered "
                                "as un-subscribed emails.  Each line should contain only one "
                                "email address."));
        QCOMPARE(w.cmdClose->text(), QStringLiteral("Close"));
        QCOMPARE(w.Command1->text(), QStringLiteral("Apply"));
        QCOMPARE(w.txtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w.txtUList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w.Label6->buddy(), w.txtOperator);
        QCOMPARE(w.Label4->buddy(), w.txtSMTP);
        QCOMPARE(w.lbLogin->buddy(), w.chkLogin);
        QCOMPARE(w.lbUsername->buddy(), w.txtUsername);
        QCOMPARE(w.lbPassword->buddy(), w.txtPassword);
        QCOMPARE(w.lbUList->buddy(), w.txtUList);
        // The design size, or wider where the fonts need it.
        QCOMPARE(w.height(), 402);
        QVERIFY(w.width() >= 413);
    }

    // Login is stored as "1" because Tab skips disabled controls, and the account and password
    // boxes would be missing from the order. Passing through the unchanged password box brings up
    // no prompt.
    void tabOrder()
    {
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        frmPinfo& w = shownWindow();
        w.txtOperator->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> expected{w.txtSMTP,       w.chkLogin, w.txtUsername, w.txtPassword,        w.chkLog,
                                       w.chkValidEmail, w.cmdClose, w.Command1,    w.TabStrip1->tabBar()};
        QList<QWidget*> visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Each key goes to the widget that has the focus at that moment, so every step starts
            // where the last one ended. Nine steps lead from the operator box to the tab bar.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited, expected);
        // On the second page the list follows the tab bar.
        w.TabStrip1->setCurrentIndex(1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.txtUList);
    }

    void tabsShowTheirPage()
    {
        frmPinfo& w = shownWindow();
        QVERIFY(w.Frame1->isVisible());
        QVERIFY(!w.Frame2->isVisible());
        w.TabStrip1->setCurrentIndex(1);
        QVERIFY(!w.Frame1->isVisible());
        QVERIFY(w.Frame2->isVisible());
        // Selecting the current tab again must leave its page visible.
        w.TabStrip1->setCurrentIndex(1);
        QVERIFY(w.Frame2->isVisible());
        w.TabStrip1->setCurrentIndex(0);
        QVERIFY(w.Frame1->isVisible());
        QVERIFY(!w.Frame2->isVisible());
    }

    // Only the Close button may hide the window: there is no close button in the title bar,
    // close() is refused, and Escape, Return and Enter do nothing.
    void windowCannotBeClosedButByClose()
    {
        frmPinfo& w = shownWindow();
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        // In a QDialog, Enter presses the default button or an auto-default one. With both
        // properties off, Enter in a text box can neither apply nor close.
        for (QPushButton* button : {w.cmdClose, w.Command1}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        ScriptedUi scripted;
        w.txtSMTP->setFocus();
        w.txtSMTP->setText(QStringLiteral("unsaved.example.test"));
        for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(w.txtSMTP, k);
            QVERIFY(w.isVisible());
        }
        // The same keys must do nothing even when the Close button itself has the focus. Space,
        // the usual key for pressing a focused button, still works and is tried last.
        w.cmdClose->setFocus();
        for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(w.cmdClose, k);
            QVERIFY(w.isVisible());
        }
        // Nothing was applied by the keys either.
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QString());
        QCOMPARE(w.txtSMTP->text(), QStringLiteral("unsaved.example.test"));
        QTest::keyClick(w.cmdClose, Qt::Key_Space);
        QVERIFY(!w.isVisible());
    }

    // Extra room goes to the list on the second page. The boxes on the first page keep their place
    // and size, and the buttons stay at the lower right.
    void resizingKeepsTheGeneralPageAndStretchesTheRest()
    {
        frmPinfo& w = shownWindow();
        const QRect operatorBox = w.txtOperator->geometry();
        const QRect passwordBox = w.txtPassword->geometry();
        const QRect logBox = w.chkValidEmail->geometry();
        // The list's page is brought to the front and the events are processed first, so that its
        // size is the one the layout has given it.
        w.TabStrip1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        const QSize listBefore = w.txtUList->size();

        w.resize(w.width() + 200, w.height() + 150);
        QCoreApplication::processEvents();

        QCOMPARE(w.txtUList->width(), listBefore.width() + 200);
        // At least the window's growth: the wrapped label below may need fewer lines.
        QVERIFY(w.txtUList->height() >= listBefore.height() + 150);
        w.TabStrip1->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(w.txtOperator->geometry(), operatorBox);
        QCOMPARE(w.txtPassword->geometry(), passwordBox);
        QCOMPARE(w.chkValidEmail->geometry(), logBox);
        // Both right edges are mapped to window coordinates, because positions relative to
        // different parents could not be compared.
        const int bandRight = w.Shape1->mapTo(&w, QPoint(w.Shape1->width(), 0)).x();
        const int applyRight = w.Command1->mapTo(&w, QPoint(w.Command1->width(), 0)).x();
        QCOMPARE(applyRight, bandRight);
        // The lower edge of Apply stays within 10 pixels of the window's bottom. At a height of
        // 552, for example, it must lie below 542.
        QVERIFY(w.Command1->geometry().bottom() > w.height() - 10);
        QVERIFY(w.cmdClose->geometry().right() < w.Command1->geometry().left());
        QCOMPARE(w.cmdClose->y(), w.Command1->y());
        QVERIFY(w.lbUList->mapTo(&w, QPoint(0, 0)).y() > w.txtUList->mapTo(&w, QPoint(0, w.txtUList->height())).y());
    }
};

// The class is declared with Q_OBJECT in a source file, so its moc output has to be included here
// after the class. Without it the meta-object code would be missing and the test would not link.
PP_TEST_MAIN(TestFrmPinfo)
#include "tst_frmpinfo.moc"
