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

namespace {
constexpr int kRecipients = 120;
constexpr int kSentBefore = 20;  // a paused job's recipients handled before this run

QStringList receivedAddresses(const TestSmtpServer& server)
{
    QStringList received;
    for (int i = 0; i < server.messageFiles().size(); ++i)
        received << server.envelope(i).value(QStringLiteral("rcpt_tos")).toArray().at(0).toString();
    return received;
}
}

// A pass killed at any moment leaves every recipient it handled marked in the
// list database and its resume point in mjob, the database opens cleanly
// afterwards, and the next Start mails nobody a second time but the one
// recipient in flight at the kill.
class TestJobRunnerKill : public QObject {
    Q_OBJECT
private slots:
    void killedPassThenStartAgain_data();
    void killedPassThenStartAgain();
};

void TestJobRunnerKill::killedPassThenStartAgain_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("paused");
    for (const bool paused : {false, true}) {
        const char* job = paused ? "paused job" : "new job";
        QTest::addRow("%s, after the first message", job) << 1 << paused;
        QTest::addRow("%s, in the first fifty", job) << 37 << paused;
        QTest::addRow("%s, after the reconnection", job) << 53 << paused;
    }
}

void TestJobRunnerKill::killedPassThenStartAgain()
{
    QFETCH(int, killAfter);
    QFETCH(bool, paused);
    TestProgramFolder folder;
    TestSmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const qint64 listid = folder.addList(QStringLiteral("Big"));
    folder.addRecipients(listid, kRecipients);
    const qint64 msgid = folder.addMessage(QStringLiteral("S"), QStringLiteral("Hello %%FIRSTNAME%%"));
    const qint64 jobid = folder.addJob(QStringLiteral("Killed"), listid, msgid);
    QStringList everyone;
    QList<qint64> mids;
    {
        Connection c(ConnStr::listFile(listid));
        auto rs = c.select(QStringLiteral("select mid, email from email order by mid"));
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            mids << rs->value(0).toLongLong();
            everyone << rs->value(1).toString();
        }
    }
    const int skipped = paused ? kSentBefore : 0;
    if (paused) {
        folder.execList(listid, QStringLiteral("update email set status='S', remark='' where mid<=?"),
                        {mids[kSentBefore - 1]});
        folder.execSys(QStringLiteral("update mjob set progress='Paused', last_mid=?, success=?, unsent=?, total=? "
                                      "where jobid=?"),
                       {mids[kSentBefore - 1], kSentBefore, kRecipients - kSentBefore, kRecipients, jobid});
    }
    const QStringList childArgs{folder.path(), QString::number(jobid), server.hostPort()};

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(RUNNER_PASSCHILD), childArgs);
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    QDeadlineTimer deadline(60000);
    while (server.messageCount() < killAfter && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::msleep(2);
    QVERIFY2(child.state() == QProcess::Running, child.readAll().constData());
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QThread::msleep(300);  // whatever the server was still taking in

    const QStringList beforeRestart = receivedAddresses(server);
    QVERIFY(beforeRestart.size() >= killAfter);
    QVERIFY(beforeRestart.size() < kRecipients - skipped);

    {
        Connection c(ConnStr::listFile(listid));
        QCOMPARE(c.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        auto rs = c.select(QStringLiteral("select mid, email, status, remark from email order by mid"));
        QStringList marked;
        qint64 lastMarked = 0;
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
            lastMarked = rs->value(0).toLongLong();
        }
        const QStringList markedNow = marked.mid(skipped);
        QCOMPARE(markedNow, beforeRestart.mid(0, markedNow.size()));
        // At most the one message in flight when the pass died went out unmarked.
        QVERIFY2(beforeRestart.size() - markedNow.size() <= 1,
                 qPrintable(QStringLiteral("%1 received, %2 marked").arg(beforeRestart.size()).arg(markedNow.size())));

        // The job row reads as not finished, with its resume point and the list's counts:
        // the last recipient marked, or (killed between the two writes) the one before.
        const qint64 lastMid =
            folder.scalarSys(QStringLiteral("select last_mid from mjob where jobid=?"), {jobid}).toLongLong();
        QCOMPARE(folder.scalarSys(QStringLiteral("select progress from mjob where jobid=?"), {jobid}).toString(),
                 QStringLiteral("Paused"));
        const qsizetype at = mids.indexOf(lastMarked);
        // Before the first recipient of a new job, the resume point is the start: 0.
        const qint64 before = at > 0 ? mids[at - 1] : 0;
        QVERIFY2(lastMid == lastMarked || (at >= 0 && lastMid == before),
                 qPrintable(QStringLiteral("last_mid %1, last marked %2").arg(lastMid).arg(lastMarked)));
        if (lastMid == lastMarked) {
            QCOMPARE(folder.scalarSys(QStringLiteral("select success from mjob where jobid=?"), {jobid}).toInt(),
                     marked.size());
            QCOMPARE(folder.scalarSys(QStringLiteral("select unsent from mjob where jobid=?"), {jobid}).toInt(),
                     unmarked);
            QCOMPARE(folder.scalarSys(QStringLiteral("select total from mjob where jobid=?"), {jobid}).toInt(),
                     kRecipients);
        }
    }

    // Start again, from the job row as the list reads it, to the end.
    child.start(QStringLiteral(RUNNER_PASSCHILD), childArgs);
    QVERIFY2(child.waitForFinished(120000), child.readAll().constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QThread::msleep(100);

    const QStringList received = receivedAddresses(server);
    const QSet<QString> distinct(received.cbegin(), received.cend());
    QCOMPARE(distinct, QSet<QString>(everyone.cbegin() + skipped, everyone.cend()));
    QVERIFY2(received.size() - distinct.size() <= 1,
             qPrintable(QStringLiteral("%1 mails for %2 addresses").arg(received.size()).arg(distinct.size())));
    if (received.size() > distinct.size()) {
        // The one address mailed twice is the one in flight at the kill.
        QStringList twice = received;
        for (const QString& a : distinct)
            twice.removeOne(a);
        QCOMPARE(twice.size(), 1);
        QVERIFY(beforeRestart.contains(twice.first()));
    }
    QCOMPARE(folder.scalarSys(QStringLiteral("select progress from mjob where jobid=?"), {jobid}).toString(),
             QStringLiteral("Complete"));
    QCOMPARE(folder.scalarSys(QStringLiteral("select last_mid from mjob where jobid=?"), {jobid}).toInt(), 0);
    QCOMPARE(folder.scalarSys(QStringLiteral("select success from mjob where jobid=?"), {jobid}).toInt(), kRecipients);
    QCOMPARE(folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt(),
             kRecipients);
}

PP_TEST_MAIN(TestJobRunnerKill)
#include "tst_jobrunner_kill.moc"
