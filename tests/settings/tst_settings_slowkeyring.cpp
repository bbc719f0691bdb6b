#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestSmtpServer.h"
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"
#include "settings/frmPinfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace SetVal;

// The Options window with a keyring that takes every request and never
// answers: a private session bus whose Secret Service stays silent.
class TestSettingsSlowKeyring : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_secrets;
    const QString key = QStringLiteral("Software\\Pelicanpost");

    QString logPath() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Presses Cancel on the box that says we wait for the keyring, once it shows;
    // how long it took to show.
    static void cancelTheWaitWhenShown(qint64* shownAfterMs)
    {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, clock, shownAfterMs] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QProgressDialog*>(w);
                if (!box || !box->isVisible())
                    continue;
                *shownAfterMs = clock->elapsed();
                poll->stop();
                poll->deleteLater();
                // Input reaches the box while the wait goes on.
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
                return;
            }
        });
        poll->start(20);
    }

private slots:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted() && m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before anything in this process talks to a bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_secrets.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_secrets.start(TestSmtpServer::python(), {QStringLiteral(PP_SILENT_SECRETS), logPath()});
        QVERIFY(m_secrets.waitForStarted() && m_secrets.waitForReadyRead(10000));
        QCOMPARE(m_secrets.readLine().trimmed(), QByteArray("READY"));
        ProgramFolder::setPath(m_dir.path());
        QFile::remove(SetVal::storeFile());
    }
    void cleanupTestCase()
    {
        Windows::destroyAll();
        m_secrets.closeWriteChannel();
        m_secrets.waitForFinished(3000);
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }

    // A silent keyring gets a box with Cancel after a moment; the window is
    // usable meanwhile, and the password reads as not read, never as empty.
    void waitCanBeCancelled()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Login"), QStringLiteral("1"));
        qint64 shownAfter = -1;
        cancelTheWaitWhenShown(&shownAfter);
        QElapsedTimer clock;
        clock.start();
        frmPinfo& w = window<frmPinfo>();
        const qint64 waited = clock.elapsed();
        QVERIFY2(shownAfter >= 0 && shownAfter < 2000, qPrintable(QString::number(shownAfter)));
        QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));
        QVERIFY(!calls().isEmpty());  // the keyring was asked
        QCOMPARE(w.password(), QString());
        QCOMPARE(w.txtPassword->placeholderText(), QStringLiteral("not read from the keyring"));
        QVERIFY2(w.txtPassword->toolTip().contains(QStringLiteral("the wait for the keyring was cancelled")),
                 qPrintable(w.txtPassword->toolTip()));
        QVERIFY(scripted.boxes.isEmpty());
    }

    // Apply after a failed read leaves the keyring alone: no request to delete
    // or overwrite the entry it could not read.
    void applyAfterAFailedReadAsksTheKeyringNothing()
    {
        ScriptedUi scripted;
        frmPinfo& w = window<frmPinfo>();
        const QStringList before = calls();
        w.txtSMTP->setText(QStringLiteral("mail.example.test"));
        QElapsedTimer clock;
        clock.start();
        w.Command1_Click();
        QVERIFY(clock.elapsed() < 2000);
        QTest::qWait(200);
        QCOMPARE(calls(), before);
        QCOMPARE(GetRegValue(key, QStringLiteral("SMTP")), QStringLiteral("mail.example.test"));
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
        QVERIFY(scripted.boxes.isEmpty());
    }
    // Removing the password from a keyring that does not answer is not done,
    // and is not reported as done: the old entry would come back when the keyring does.
    void removalThatTheKeyringDidNotDoIsAFailure()
    {
        ScriptedUi scripted;
        SetRegValue(key, QStringLiteral("Password"), QStringLiteral("old-plain-pw"));
        qint64 shownAfter = -1;
        cancelTheWaitWhenShown(&shownAfter);
        const PasswordStore::Outcome removed = PasswordStore::write(key, QString());
        QVERIFY(shownAfter >= 0);
        QCOMPARE(removed.stored, false);
        QVERIFY2(removed.reason.contains(QStringLiteral("cancelled")), qPrintable(removed.reason));
        // The plain copy goes all the same: the user asked for no password.
        QVERIFY(!RegValueExists(key, QStringLiteral("Password")));
    }
};

PP_TEST_MAIN(TestSettingsSlowKeyring)
#include "tst_settings_slowkeyring.moc"
