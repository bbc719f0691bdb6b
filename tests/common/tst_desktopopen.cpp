// Opening a file on the desktop through xdg-open, told apart from a failure: the
// openers are small scripts on the PATH standing in for a desktop's.
#include "common/DesktopOpen.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopOpen : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_bin;
    QByteArray m_path;

    // An xdg-open that runs `body`, its argument in $1.
    void installOpener(const QByteArray& body)
    {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // The opener found first is the test's, whatever the machine has.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << QByteArray("exit 0") << true;
        QTest::newRow("no browser") << QByteArray("echo 'xdg-open: no method available for opening' >&2; exit 3")
                                    << false;
        QTest::newRow("the action failed") << QByteArray("exit 4") << false;
        QTest::newRow("opener killed") << QByteArray("kill -9 $$") << false;
    }
    void outcomes()
    {
        QFETCH(QByteArray, opener);
        QFETCH(bool, opened);
        installOpener(opener);
        QCOMPARE(openWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/help/index.html"))), opened);
    }

    // The path goes to the opener as one argument, blanks and letters outside ASCII kept.
    void openerGetsThePath()
    {
        const QString seen = m_bin.filePath(QStringLiteral("seen"));
        installOpener("printf '%s' \"$1\" > '" + QFile::encodeName(seen) + "'");
        const QString path = QStringLiteral("/home/anne marie/Büro/help/index.html");
        QVERIFY(openWithDesktop(QUrl::fromLocalFile(path)));
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), path);
    }

    // A desktop whose opener stays with the program it started is not waited for
    // beyond the wait, and the opener is left running.
    void openerThatStaysCountsAsOpened()
    {
        const QString pidFile = m_bin.filePath(QStringLiteral("pid"));
        installOpener("echo $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 30");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(openWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/x.html")), 500));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pid = file.readAll().trimmed();
        QVERIFY(QDir(QStringLiteral("/proc/") + QString::fromLatin1(pid)).exists());
        QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(pid)});
    }

    void noOpenerAtAll()
    {
        QVERIFY(QFile::remove(m_bin.filePath(QStringLiteral("xdg-open"))));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        const bool opened = openWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/x.html")));
        qputenv("PATH", path);
        QVERIFY(!opened);
    }
};

PP_TEST_MAIN(TestDesktopOpen)
#include "tst_desktopopen.moc"
