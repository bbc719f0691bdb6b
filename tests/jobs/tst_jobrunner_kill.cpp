#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtTest>

#ifndef RUNNER_PASSCHILD
#error RUNNER_PASSCHILD names the helper that runs a pass
#endif

// A pass killed at any moment leaves every recipient it handled marked in the
// list database, and the database opens cleanly afterwards.
class TestJobRunnerKill : public QObject {
    Q_OBJECT
private slots:
    void killedPassKeepsEveryResult_data();
    void killedPassKeepsEveryResult();
};

void TestJobRunnerKill::killedPassKeepsEveryResult_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::newRow("after the first message") << 1;
    QTest::newRow("in the first fifty") << 37;
    QTest::newRow("after the reconnection") << 53;
}

void TestJobRunnerKill::killedPassKeepsEveryResult()
{
    QFETCH(int, killAfter);
    TestProgramFolder folder;
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const qint64 listid = folder.addList(QStringLiteral("Big"));
    folder.addRecipients(listid, 200);
    const qint64 msgid = folder.addMessage(QStringLiteral("S"), QStringLiteral("Hello %%FIRSTNAME%%"));
    const qint64 jobid = folder.addJob(QStringLiteral("Killed"), listid, msgid);

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(RUNNER_PASSCHILD), {folder.path(), QString::number(jobid), server.hostPort()});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    QDeadlineTimer deadline(60000);
    while (server.messageCount() < killAfter && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::msleep(2);
    QVERIFY2(child.state() == QProcess::Running, child.readAll().constData());
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QThread::msleep(300);  // whatever the server was still taking in

    QStringList received;
    for (int i = 0; i < server.messageFiles().size(); ++i)
        received << server.envelope(i).value(QStringLiteral("rcpt_tos")).toArray().at(0).toString();
    QVERIFY(received.size() >= killAfter);
    QVERIFY(received.size() < 200);

    Connection c(ConnStr::listFile(listid));
    QCOMPARE(c.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    auto rs = c.select(QStringLiteral("select mid, email, status, remark from email order by mid"));
    QStringList marked;
    int unmarked = 0;
    for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
        const QVariant status = rs->value(2);
        if (status.isNull()) {
            ++unmarked;
            continue;
        }
        // Marked recipients come first, in mid order, and were all sent.
        QCOMPARE(unmarked, 0);
        QCOMPARE(status.toString(), QStringLiteral("S"));
        QCOMPARE(rs->value(3).toString(), QString());
        marked << rs->value(1).toString();
    }
    QCOMPARE(marked, received.mid(0, marked.size()));
    qInfo("%lld received, %lld marked", qint64(received.size()), qint64(marked.size()));
    // At most the one message in flight when the pass died went out unmarked.
    QVERIFY2(received.size() - marked.size() <= 1,
             qPrintable(QStringLiteral("%1 received, %2 marked").arg(received.size()).arg(marked.size())));
    // The file takes writes again.
    c.execute(QStringLiteral("update email set status=null"));
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from email where status is null")).toInt(), 200);
}

PP_TEST_MAIN(TestJobRunnerKill)
#include "tst_jobrunner_kill.moc"
