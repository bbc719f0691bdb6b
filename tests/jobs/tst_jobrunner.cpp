/*
 * Sends whole mailing jobs through a JobRunner and checks the outcome in three places: what the
 * test SMTP server received, what the job and list databases hold, and which boxes, panel texts
 * and list rows the user would have seen. A test builds a Rig, creates a list, a message and a job
 * in it, adjusts settings or rows, and calls start(), which returns once the run is over. To act
 * in the middle of a pass, a test installs a hook on the host's panel or mail status texts before
 * starting. Edits to the job or message tables need the job selected again before the start.
 */
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/ProgramFolder.h"
#include "jobs/JobRunner.h"
#include "jobs/SendLog.h"
#include "messages/MailStore.h"
#include "runner_fakehost.h"
#include "sendmail/SendMail.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Has to give the same addresses that addRecipients() puts into the list, because tests compare
// these strings with what the server received and with the texts in the panels.
QString address(int n)
{
    return QStringLiteral("user%1@example.test").arg(n);
}

// Both ends are included, so addresses(7, 10) is four addresses, and a range whose start lies past
// its end gives an empty list. The order is ascending, the order in which a pass works through the
// mids.
QStringList addresses(int from, int to)
{
    QStringList list;
    for (int n = from; n <= to; ++n)
        list << address(n);
    return list;
}

// The constant second line of the resend question. The first line holds the number of failures, so
// each test that expects the box puts that line in front.
const QString kQuestion = QStringLiteral("Do you want to resend fail emails ?");
}

// One job against a real program folder and the test SMTP server, run through
// a main window without a window.
struct Rig {
    // A failed QVERIFY returns just from the function it stands in, so a check here would not stop
    // the test. The result is kept in serverStarted instead, and each test checks it before
    // anything else.
    explicit Rig(const TestSmtpServer::Options& options = {})
    {
        serverStarted = server.start(options);
        host.attach(runner);
        host.settings.smtp = server.hostPort();
        // A question nobody scripted is answered No, so a test never loops through passes.
        scripted.onMessageBox = [this](const Ui::MessageBox& box) {
            // Answers a test has queued are left as they are. The No is added just when the queue
            // is empty, since each Yes starts one more resend pass, and a recipient that fails for
            // good would bring the question back again and again.
            if (box.buttons == Ui::YesNo && scripted.answers.empty())
                scripted.answers.push_back(Ui::AnswerNo);
        };
    }

    // A list of `count` recipients (user<n>@example.test, First<n>, Last<n>), a message and a job.
    void job(int count, const QString& body = QStringLiteral("Hello %%FIRSTNAME%%"),
             const QString& subject = QStringLiteral("Subject"))
    {
        // The job refers to the list and the message, so both ids must exist before addJob().
        // Selecting the job comes last, so the host's row is taken from a finished job. A test
        // that changes mjob or mmsg afterwards has to select the job again, or the run starts from
        // the earlier values.
        listid = folder.addList(QStringLiteral("Readers"));
        folder.addRecipients(listid, count);
        msgid = folder.addMessage(subject, body);
        jobid = folder.addJob(QStringLiteral("June news"), listid, msgid);
        reloadMids();
        host.selectJob(jobid);
    }
    // Fills mids in ascending order, so mids[n - 1] belongs to recipient n whatever numbers the
    // database handed out. A test that adds recipients after job(), or builds its list without
    // job(), must call this before it uses mids or recipient().
    void reloadMids()
    {
        mids.clear();
        Connection c(ConnStr::listFile(listid));
        auto rs = c.select(QStringLiteral("select mid from email order by mid"));
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
            mids << rs->value(0).toLongLong();
    }
    // Starts a normal pass. The false tells it from the Resend Fail command, which tests start
    // with host.start(runner, true).
    void start() { host.start(runner, false); }
    QVariant jobValue(const QString& column)
    {
        // Reads the stored job, not the row the host shows, so a test can tell whether the two
        // agree. A column name cannot be a bound parameter, so it is put into the text, while the
        // id is bound. A job that was never run has a null progress.
        return folder.scalarSys(QStringLiteral("select %1 from mjob where jobid=?").arg(column), {jobid});
    }
    QVariant recipient(int n, const QString& column)
    {
        // Recipients are counted from 1, so n = 1 reads mids.at(0), and an n outside the list
        // fails an assertion in at(). A null status means that no result was ever stored for the
        // recipient, which tests use to show that a pass left it alone.
        return folder.scalarList(listid, QStringLiteral("select %1 from email where mid=?").arg(column),
                                 {mids.at(n - 1)});
    }
    void setLastMid(qint64 mid)
    {
        // Puts the resume point straight into mjob and selects the job again, so that the row the
        // run starts from carries it too. No recipient gets a status by this, so those before the
        // resume point still count as unsent.
        folder.execSys(QStringLiteral("update mjob set last_mid=? where jobid=?"), {mid, jobid});
        host.selectJob(jobid);
    }
    // Addresses the server received, in order.
    QStringList received() const
    {
        // Covers everything since the server started, not just the last run, so a test with two
        // runs sees both lists joined. Each message goes to a single recipient, hence the first
        // entry of rcpt_tos. A refused recipient leads to no message and does not appear.
        QStringList list;
        for (int i = 0; i < server.messageFiles().size(); ++i)
            list << server.envelope(i).value(QStringLiteral("rcpt_tos")).toArray().at(0).toString();
        return list;
    }
    QString logContent() const
    {
        // The file is opened without text mode so that the CR LF line ends survive for the tests
        // that split on them. If it cannot be opened, the marker text makes a comparison fail with
        // something readable. The name depends on today's date, as it does for the runner.
        QFile f(ProgramFolder::file(SendLog::fileName(QDate::currentDate())));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no log>");
    }
    // Sends the pass's handler a failure text while recipient `n` is being sent.
    void failWhileSending(int n, const QString& explanation)
    {
        // The failure arrives after the server has taken the message, so it tests how the runner
        // treats the signal, not a refusal. The dot after the address keeps user1 from also
        // matching user10. The hook stays installed and fires again when the resend pass reaches
        // the same recipient.
        host.onMailStatus = [this, n, explanation](const QString& text) {
            if (text.startsWith(QStringLiteral("Message sent to ") + address(n) + QLatin1Char('.')))
                emit host.mail->SendFailed(explanation);
        };
    }
    void stopWhenSending(int n, std::function<void()> action)
    {
        // The whole text is compared, so user1 does not match user10 and the " Resend to " of a
        // resend pass that follows by itself does not match either. A pause made here takes effect
        // after recipient n, not before: paused at 50, the pass has sent 1 to 50. Setting this
        // replaces an earlier panel hook.
        host.onPanel = [n, action](int panel, const QString& text) {
            if (panel == 3 && text == QStringLiteral(" Send to ") + address(n))
                action();
        };
    }

    ScriptedUi scripted;
    TestProgramFolder folder;
    TestSmtpServer server;
    bool serverStarted = false;
    FakeRunnerHost host;
    // Must stay below host: members are built in the order they are declared, and this one calls
    // into host while it is being built. Destruction runs the other way, so the runner is gone
    // before the host it was given.
    JobRunner runner{host.transport(), host.settingsSource()};
    qint64 listid = 0;
    qint64 msgid = 0;
    qint64 jobid = 0;
    // Ascending, with recipient n at index n - 1. Resume points are compared with these values
    // rather than with n, since a mid need not equal the position in the list.
    QList<qint64> mids;
};

// Qt Test calls each private slot as a test and takes the rows for it from the slot of the same
// name with _data added. A QFETCH must use the name and type given in addColumn. Each test, and
// each row of a test, builds a Rig of its own, so no database, server or hook carries over to the
// next.
class TestJobRunner : public QObject {
    Q_OBJECT
private slots:
    void emptyListCompletes();
    void resumePointAtOrPastLastMid_data();
    void resumePointAtOrPastLastMid();
    void pauseAfterFiftiethThenResume();
    void pauseAfterLastRecipientStillCompletes();
    void pauseDuringReconnectionWait();
    void resumedPassProgress_data();
    void resumedPassProgress();
    void unsubscribedAddressResendPasses();
    void resendFailFromItsCommand();
    void pausedResendKeepsTheJobsState_data();
    void pausedResendKeepsTheJobsState();
    void reconnectsAfterEveryFifty();
    void refusedRecipientsKeepTheConnection();
    void tokensInTheSentMessages();
    void bodySavedDuringThePass();
    void componentSetUpFromThePane_data();
    void componentSetUpFromThePane();
    void addressValidation();
    void failureTextsStored_data();
    void failureTextsStored();
    void refusedRecipientFails();
    void logFileNameAndLines();
    void loggingOffMakesNoFolder();
    void noServerOpensOptions();
    void missingAttachmentStopsBeforeSending();
    void databaseErrorOpeningTheList();
    void databaseErrorWritingAStatus_data();
    void databaseErrorWritingAStatus();
    void rowFoundAgainAfterRebuildAndFilter();
    void runSendsItsOwnJobsMessage();
    void closeDuringPass_data();
    void closeDuringPass();
    void releasedComponentEndsThePass();
    void statusTextsShownWithoutPassword_data();
    void statusTextsShownWithoutPassword();
    void refusedLogonEndsConnectionAttempts_data();
    void refusedLogonEndsConnectionAttempts();
    void pauseWhileOpeningSendsNothing_data();
    void pauseWhileOpeningSendsNothing();
    void listWithoutAColumn_data();
    void listWithoutAColumn();
    void listMovedDuringPass();
    void unreadablePasswordStopsTheRun();
    void failedWriteBackThenStartAgain();
};

// A list without recipients still makes a full pass: the window goes to running and back, start
// and end times are stored, and the job ends as Complete with the usual box. It must not be
// treated as an error or leave the job without a state.
void TestJobRunner::emptyListCompletes()
{
    Rig r;
    QVERIFY2(r.serverStarted, qPrintable(r.server.errorString()));
    r.job(0);
    r.start();
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
    QCOMPARE(r.scripted.lastBox().buttons, Ui::Ok);
    QCOMPARE(r.scripted.lastBox().title, applicationTitle());
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("total")).toInt(), 0);
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    // Anchored at both ends, so the stored times must consist of exactly four-digit year, month,
    // day, hour, minute and second, with leading zeros. The values themselves depend on the clock
    // and are not compared.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    QVERIFY(stamp.match(r.jobValue(QStringLiteral("start_time")).toString()).hasMatch());
    QVERIFY(stamp.match(r.jobValue(QStringLiteral("end_time")).toString()).hasMatch());
    // Counts the passes that put the window into its running state. Here it is one; a resend pass
    // that follows by itself adds another, which is how other tests tell whether one took place.
    QCOMPARE(r.host.runningStates, 1);
    QVERIFY(!r.host.running);
    QCOMPARE(r.host.markedJobs, QList<qint64>{r.jobid});
    QCOMPARE(r.host.clicks, 1);
    QCOMPARE(r.server.messageCount(), 0);
    // Neither the busy state of the user interface nor the running state of the runner may outlast
    // the run, or the user could not start the next one.
    QVERIFY(!r.scripted.busy);
    QVERIFY(!r.runner.isRunning());
}

void TestJobRunner::resumePointAtOrPastLastMid_data()
{
    // Added to the highest mid of the list. With 0 the resume point is the last recipient itself,
    // with 7 it is a mid that no recipient has, so the runner cannot rely on finding the row of
    // the resume point.
    QTest::addColumn<int>("beyond");
    QTest::newRow("at the last mid") << 0;
    QTest::newRow("past the last mid") << 7;
}

// A pass takes the recipients whose mid is greater than last_mid, so in both rows nothing is left
// to send. The job then completes and last_mid returns to 0, which lets the next Start begin with
// the first recipient again.
void TestJobRunner::resumePointAtOrPastLastMid()
{
    QFETCH(int, beyond);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(5);
    r.setLastMid(r.mids.last() + beyond);
    r.start();
    QCOMPARE(r.server.messageCount(), 0);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QCOMPARE(r.jobValue(QStringLiteral("total")).toInt(), 5);
    // Unsent is counted from the statuses in the list, not from the resume point. No recipient has
    // a status here, so all 5 count as unsent although the job is Complete.
    QCOMPARE(r.jobValue(QStringLiteral("unsent")).toInt(), 5);
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
}

// Puts the pause on the very recipient after which the runner would drop the connection and open
// the next. The pause has to win: the pass ends on its first connection, and the resumed one goes
// on with recipient 51, with nobody skipped or mailed twice.
void TestJobRunner::pauseAfterFiftiethThenResume()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(60);
    r.stopWhenSending(50, [&r] { r.runner.pause(); });
    r.start();

    QCOMPARE(r.received(), addresses(1, 50));
    QCOMPARE(r.server.connectionCount(), 1);  // stopped before the reconnection
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    // Index 49 is recipient 50, the last one handled. The resume point names a finished recipient,
    // and the next pass takes those after it.
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids.at(49));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 50);
    QCOMPARE(r.jobValue(QStringLiteral("unsent")).toInt(), 10);
    QCOMPARE(r.jobValue(QStringLiteral("total")).toInt(), 60);
    QVERIFY(r.scripted.boxes.isEmpty());
    QCOMPARE(r.host.lastPanel(5), QStringLiteral("Sent:50"));
    QCOMPARE(r.host.lastPanel(6), QStringLiteral("Success:50"));
    QCOMPARE(r.host.lastPanel(7), QStringLiteral("Failed:0"));
    QVERIFY(!r.host.running);

    r.host.onPanel = nullptr;
    r.host.selectJob(r.jobid);
    r.start();
    QCOMPARE(r.received(), addresses(1, 60));
    // One connection for each of the two runs. The 10 recipients of the second run stay below the
    // limit of 50, so it needs no reconnection.
    QCOMPARE(r.server.connectionCount(), 2);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 60);
    QCOMPARE(r.jobValue(QStringLiteral("unsent")).toInt(), 0);
    // The panel counts the recipients of this pass, 10, while success in mjob covers the whole
    // list, 50 + 10 = 60.
    QCOMPARE(r.host.lastPanel(5), QStringLiteral("Sent:10"));
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
}

// When the pause comes on the last recipient of a pass over the whole list, nobody is left to
// resume with. The job must end as Complete with last_mid 0, not as Paused at the end of the list.
void TestJobRunner::pauseAfterLastRecipientStillCompletes()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(5);
    r.stopWhenSending(5, [&r] { r.runner.pause(); });
    r.start();
    QCOMPARE(r.received(), addresses(1, 5));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
}

void TestJobRunner::resumedPassProgress_data()
{
    QTest::addColumn<bool>("pauseOnLast");
    QTest::newRow("runs to the end") << false;
    QTest::newRow("paused on its last recipient") << true;
}

// Starts after recipient 5 of 10, so the pass sends 6 to 10 and the first five never get a status.
// In contrast to a pass over the whole list, a pause on the last recipient leaves this job Paused
// at that recipient, without the completion box.
void TestJobRunner::resumedPassProgress()
{
    QFETCH(bool, pauseOnLast);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(10);
    r.setLastMid(r.mids.at(4));
    if (pauseOnLast)
        r.stopWhenSending(10, [&r] { r.runner.pause(); });
    r.start();
    QCOMPARE(r.received(), addresses(6, 10));
    // The step is measured against the whole list, not the five recipients of this pass: each adds
    // 1 of 10, or 10 percent, so the fifth reaches 50 and not 100. The first 0 sets the bar up and
    // the last one clears it.
    QCOMPARE(r.host.progressValues, (QList<int>{0, 10, 20, 30, 40, 50, 0}));
    QCOMPARE(r.jobValue(QStringLiteral("total")).toInt(), 10);
    QCOMPARE(r.jobValue(QStringLiteral("unsent")).toInt(), 5);
    if (pauseOnLast) {
        QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
        QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids.at(9));
        QVERIFY(r.scripted.boxes.isEmpty());
    } else {
        QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
        QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    }
}

// An unsubscribed address fails without a message to the server, and no resend can change that. So
// it leads through the whole chain: the first pass, the resend pass that needs no question, the
// question answered Yes, a third pass, and the question answered No.
void TestJobRunner::unsubscribedAddressResendPasses()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(3);
    r.host.settings.unsubscribed = QStringLiteral("someone@else.test\r\nUSER2@Example.Test");
    r.scripted.answers = {Ui::AnswerYes, Ui::AnswerNo};
    r.start();

    QCOMPARE(r.received(), (QStringList{address(1), address(3)}));
    const QString question = QStringLiteral("There are 1 fail emails.\r\n") + kQuestion;
    QCOMPARE(r.scripted.boxTexts(), (QStringList{question, question}));
    for (const Ui::MessageBox& box : r.scripted.boxes) {
        QCOMPARE(box.buttons, Ui::YesNo);
        QCOMPARE(box.title, QStringLiteral("Resend fail emails "));
    }
    // The first pass, the resend pass that follows at once, the one answered Yes.
    QCOMPARE(r.host.runningStates, 3);
    QCOMPARE(r.host.writtenRows.size(), 3);
    QStringList connecting;
    // Case is ignored because the words open the text in the first pass but stand in the middle of
    // it, in lower case, in the resend passes.
    for (const QString& text : r.host.panelTexts(3))
        if (text.contains(QStringLiteral("connecting to "), Qt::CaseInsensitive))
            connecting << text;
    const QString server = r.server.hostPort();
    QCOMPARE(connecting,
             (QStringList{QStringLiteral("Connecting to ") + server + QStringLiteral(" ... "),
                          QStringLiteral("Resend fail emails, connecting to ") + server + QStringLiteral(" ... "),
                          QStringLiteral("Resend fail emails, connecting to ") + server + QStringLiteral(" ... ")}));
    QCOMPARE(r.host.panelTexts(3).count(QStringLiteral(" Resend to ") + address(2)), 2);
    QCOMPARE(r.recipient(2, QStringLiteral("status")).toString(), QStringLiteral("F"));
    QCOMPARE(r.recipient(2, QStringLiteral("remark")).toString(), QStringLiteral("Un-subscribed Email"));
    // A success stores an empty remark, never no value.
    QVERIFY(!r.recipient(1, QStringLiteral("remark")).isNull());
    QCOMPARE(r.recipient(1, QStringLiteral("remark")).toString(), QString());
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    // The counts are of recipients, not of attempts: user2 failed in all three passes but counts
    // as one failure beside the two successes.
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 2);
    QCOMPARE(r.jobValue(QStringLiteral("failure")).toInt(), 1);
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QVERIFY(!r.runner.isRunning());
}

void TestJobRunner::resendFailFromItsCommand()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(4);
    // Recipients 1 and 3 have failed, 2 and 4 were sent, and the resume point is recipient 2.
    // Resend Fail has to choose by status alone: user1 lies before the resume point and must be
    // mailed, user4 lies after it and must not.
    r.folder.execList(r.listid, QStringLiteral("update email set status='F', remark='earlier' where mid in (?, ?)"),
                      {r.mids[0], r.mids[2]});
    r.folder.execList(r.listid, QStringLiteral("update email set status='S', remark='' where mid in (?, ?)"),
                      {r.mids[1], r.mids[3]});
    r.setLastMid(r.mids[1]);
    r.host.settings.log = true;
    r.host.start(r.runner, true);

    QCOMPARE(r.received(), (QStringList{address(1), address(3)}));
    // The command shows the plain "Connecting to" and "Send to" texts, not the "Resend" wording of
    // a resend pass that follows by itself. Reading with value() gives an empty text if nothing
    // was shown, so the check fails instead of running past the end of the list.
    QCOMPARE(r.host.panelTexts(3).value(0),
             QStringLiteral("Connecting to ") + r.server.hostPort() + QStringLiteral(" ... "));
    QCOMPARE(r.host.panelTexts(3).mid(1, 2),
             (QStringList{QStringLiteral(" Send to ") + address(1), QStringLiteral(" Send to ") + address(3)}));
    // The total stays the size of the list, 4, even though this pass mails two recipients. In the
    // same way success ends at 4: the two sent earlier and the two sent now.
    QCOMPARE(r.host.writtenRows.value(0).sub(JobRow::Total), QStringLiteral("4"));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[1]);  // a resend pass keeps it
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 4);
    QCOMPARE(r.recipient(1, QStringLiteral("remark")).toString(), QString());
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
    // A pass opens its block in the log with two empty lines. Split at CR LF these are entries 0
    // and 1, so the heading of the resend is entry 2 and the job's name entry 3.
    const QString log = r.logContent();
    QVERIFY2(log.startsWith(QStringLiteral("\r\n\r\n")), qPrintable(log));
    const QStringList lines = log.split(QStringLiteral("\r\n"));
    QVERIFY2(lines.value(2).endsWith(QStringLiteral(" Resend Fail Email")), qPrintable(log));
    QVERIFY2(lines.value(3).endsWith(QStringLiteral(" Job : June news")), qPrintable(log));
}

// A Pause pressed during the wait before the reconnection opens no new
// connection: against a silent server that opening alone would hold the pass.
void TestJobRunner::pauseDuringReconnectionWait()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(60);
    // Lets the hook act on the first disconnection and no other. Both this and the Rig are
    // captured by reference, which holds because start() does not return before the pass has
    // ended.
    bool armed = false;
    r.host.onMailStatus = [&r, &armed](const QString& text) {
        if (!armed && text.startsWith(QStringLiteral("Disconnected from "))) {
            armed = true;
            // The runner waits at least a second before it reconnects, as the time measured in
            // reconnectsAfterEveryFifty shows, so 300 ms falls well inside that wait. The timer
            // fires only if the runner keeps handling events while it waits.
            QTimer::singleShot(300, &r.runner, [&r] { r.runner.pause(); });
        }
    };
    r.start();
    QCOMPARE(r.received(), addresses(1, 50));
    // A second connection here would mean that the pause was noticed only after the wait, once the
    // next connection was already being opened.
    QCOMPARE(r.server.connectionCount(), 1);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids.at(49));
}

// A resend pass paused midway leaves the job as its last normal pass left it, so a
// later Start never takes the resend's stop for a place to resume the whole list.
void TestJobRunner::pausedResendKeepsTheJobsState_data()
{
    QTest::addColumn<bool>("normalPassPaused");
    QTest::newRow("after a complete pass") << false;
    QTest::newRow("after a paused pass") << true;
}

void TestJobRunner::pausedResendKeepsTheJobsState()
{
    QFETCH(bool, normalPassPaused);
    TestSmtpServer::Options options;
    // The @ after the digit matters: without it user10 would be refused as well, and the ranges
    // expected at the end would no longer hold.
    options.refuseRcpt = QStringLiteral("^user[1-4]@");
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(10);
    if (normalPassPaused) {
        // By recipient 6 the pass has four refusals and two successes, and it stops with the
        // resume point at mids[5]. The Resend Fail that follows is stopped at recipient 2; if it
        // stored its own stop, last_mid would go back to mids[1] and the next Start would mail 5
        // and 6 again.
        r.stopWhenSending(6, [&r] { r.runner.pause(); });
        r.start();
        QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
        QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[5]);
        r.host.selectJob(r.jobid);
        r.stopWhenSending(2, [&r] { r.runner.pause(); });
        r.host.start(r.runner, true);  // Resend Fail, paused after its second address
    } else {
        // The first pass completes with 4 failures; the resend that follows by itself is paused.
        bool resending = false;
        // The hook refers to resending, which exists only in this branch, so it must be taken off
        // before the job is started again. Left in place it would also pause the resend pass of
        // that last run.
        r.host.onPanel = [&r, &resending](int panel, const QString& text) {
            if (panel == 3 && text.startsWith(QStringLiteral("Resend fail emails")))
                resending = true;
            if (resending && panel == 3 && text == QStringLiteral(" Resend to ") + address(2))
                r.runner.pause();
        };
        r.start();
    }
    const QString before = normalPassPaused ? QStringLiteral("Paused") : QStringLiteral("Complete");
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), before);
    // The row shown in the list and the stored job must agree, since the row is what the user sees
    // and what the next Start goes by.
    QCOMPARE(r.host.listRow->sub(JobRow::Progress), before);
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), normalPassPaused ? r.mids[5] : 0);

    // Start goes on where the last normal pass left off: after a paused pass no recipient
    // marked sent is mailed again; after a complete one Start sends the list anew, as it
    // does for any completed job (the refused four are not received).
    r.host.onPanel = {};
    const QStringList receivedBefore = r.received();
    r.host.selectJob(r.jobid);
    r.scripted.clear();
    r.start();
    // received() includes the earlier runs, so what they brought is cut off the front. Resumed
    // after recipient 6 this leaves 7 to 10; sent anew it leaves 5 to 10, as 1 to 4 are refused
    // each time.
    const QStringList again = r.received().mid(receivedBefore.size());
    QCOMPARE(again, normalPassPaused ? addresses(7, 10) : addresses(5, 10));
}

void TestJobRunner::reconnectsAfterEveryFifty()
{
    Rig r;
    QVERIFY(r.serverStarted);
    // 120 recipients take two reconnections and a last connection that is not full: 1 to 50, 51 to
    // 100 and 101 to 120.
    r.job(120);
    QElapsedTimer clock;
    clock.start();
    r.start();
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(r.received(), addresses(1, 120));
    QCOMPARE(r.server.connectionCount(), 3);
    // i counts from 0, so i = 49, the 50th recipient, gives 49 / 50 + 1 = 1, and i = 50 gives 2.
    // This pins the change of connection to the exact recipient, which the bare count of three
    // would not.
    for (int i = 0; i < 120; ++i)
        QCOMPARE(r.server.envelope(i).value(QStringLiteral("connection")).toInt(), i / 50 + 1);
    // Two reconnections, each with a wait of at least a second before it. Only the lower bound is
    // checked, since sending adds a varying time.
    QVERIFY2(elapsed >= 2000, qPrintable(QString::number(elapsed)));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 120);
    // The last value clears the bar, so the full 100 percent is the one before it.
    QCOMPARE(r.host.progressValues.value(r.host.progressValues.size() - 2), 100);
    // The component's progress texts reach the window on every connection of the pass.
    for (int n : {1, 51, 120}) {
        const QString sent = QStringLiteral("Message sent to ") + address(n) + QLatin1Char('.');
        QVERIFY2(std::any_of(r.host.mailStatuses.cbegin(), r.host.mailStatuses.cend(),
                             [&sent](const QString& text) { return text.startsWith(sent); }),
                 qPrintable(sent));
    }
}

// Refused recipients cost no connection of their own: a pass of 120 with every
// fourth refused still reconnects only after the 50th and the 100th.
void TestJobRunner::refusedRecipientsKeepTheConnection()
{
    TestSmtpServer::Options options;
    // Matches multiples of 4 by their last two digits: an even tens digit followed by 0, 4 or 8,
    // or an odd one followed by 2 or 6. The alternative at the end takes the single digits. So 24
    // and 100 match the first form, 12 the second and 8 the last, while 14 matches none.
    options.refuseRcpt = QStringLiteral("^user([0-9]*([02468][048]|[13579][26])|[048])@");  // 4, 8, 12 ...
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(120);
    r.start();
    QStringList accepted;
    for (int n = 1; n <= 120; ++n) {
        const bool refused = n % 4 == 0;
        if (!refused)
            accepted << address(n);
        QCOMPARE(r.recipient(n, QStringLiteral("status")).toString(),
                 refused ? QStringLiteral("F") : QStringLiteral("S"));
        if (refused)
            QVERIFY2(r.recipient(n, QStringLiteral("remark")).toString().startsWith(QStringLiteral("550 5.1.1 ")),
                     qPrintable(r.recipient(n, QStringLiteral("remark")).toString()));
    }
    QCOMPARE(r.received(), accepted);
    for (int i = 0; i < accepted.size(); ++i) {
        const int n = accepted.at(i).mid(4).section(QLatin1Char('@'), 0, 0).toInt();
        QCOMPARE(r.server.envelope(i).value(QStringLiteral("connection")).toInt(), (n - 1) / 50 + 1);
    }
    // Three for the pass, one for the resend pass that follows at once and
    // meets the same 30 refusals.
    QCOMPARE(r.server.connectionCount(), 4);
    // Each connection is closed in order with one QUIT. Each refusal is cleared with one RSET on
    // the connection it happened on, 30 in the pass and 30 in the resend pass, which makes the 60
    // checked next.
    QCOMPARE(r.server.commandCount(QStringLiteral("QUIT")), 4);
    QCOMPARE(r.server.commandCount(QStringLiteral("RSET")), 60);
    QCOMPARE(r.jobValue(QStringLiteral("failure")).toInt(), 30);
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 90);
}

// Shows three rules at once: tokens are replaced in the body but not in the subject, their names
// must be in capitals, and a recipient without a value gets nothing in that place, so Cy's line
// reads "Dear Cy ,".
void TestJobRunner::tokensInTheSentMessages()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.listid = r.folder.addList(QStringLiteral("Tokens"));
    r.folder.addRecipient(r.listid, {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QStringLiteral("Lee")});
    // The first name is itself the text of a token. The first name is put in before the last name
    // is looked for, so the inserted token is replaced as well and the line becomes "Dear Smith
    // Smith". Replacing in another order would leave the token in the message.
    r.folder.addRecipient(
        r.listid, {QStringLiteral("bob@example.test"), QStringLiteral("%%LASTNAME%%"), QStringLiteral("Smith")});
    r.folder.addRecipient(r.listid, {QStringLiteral("cy@example.test"), QStringLiteral("Cy")});
    r.msgid = r.folder.addMessage(QStringLiteral("News for %%FIRSTNAME%%"),
                                  QStringLiteral("Dear %%FIRSTNAME%% %%LASTNAME%%, %%firstname%% <%%EMAIL%%>"));
    r.jobid = r.folder.addJob(QStringLiteral("Tokens"), r.listid, r.msgid);
    r.reloadMids();
    r.host.selectJob(r.jobid);
    r.start();

    const QStringList expected{QStringLiteral("Dear Ann Lee, %%firstname%% <ann@example.test>"),
                               QStringLiteral("Dear Smith Smith, %%firstname%% <bob@example.test>"),
                               QStringLiteral("Dear Cy , %%firstname%% <cy@example.test>")};
    QCOMPARE(r.server.messageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject m = r.server.parsedMessage(i);
        QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("News for %%FIRSTNAME%%"));
        // The body is the first part of the message. It is trimmed before comparing because a line
        // end after the body is of no interest here.
        const QString text =
            m.value(QStringLiteral("parts")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
        QCOMPARE(text.trimmed(), expected[i]);
    }
}

// A message saved during a pass goes to the later recipients with every token it
// holds replaced, also those the body of the start did not hold.
void TestJobRunner::bodySavedDuringThePass()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(4, QStringLiteral("Hello %%FIRSTNAME%%"));
    // Saved as the editor saves it, while the third recipient is being sent to.
    r.stopWhenSending(3, [&r] {
        // All fields are read first and only the body is changed, so that the update, which takes
        // the whole set, writes the sender, format and the rest back as they were. The hook runs
        // before the third message is made up, so recipient 3 already gets the new body and not
        // just recipient 4.
        MailFields mail;
        MailStore::read(ConnStr::sysFile(), static_cast<qint32>(r.msgid), mail);
        mail.source = QStringLiteral("Bye %%LASTNAME%% <%%EMAIL%%>");
        MailStore::update(ConnStr::sysFile(), static_cast<qint32>(r.msgid), mail);
    });
    r.start();
    const QStringList expected{QStringLiteral("Hello First1"), QStringLiteral("Hello First2"),
                               QStringLiteral("Bye Last3 <user3@example.test>"),
                               QStringLiteral("Bye Last4 <user4@example.test>")};
    QCOMPARE(r.server.messageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString text = r.server.parsedMessage(i)
                                 .value(QStringLiteral("parts"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("text"))
                                 .toString();
        QCOMPARE(text.trimmed(), expected[i]);
    }
}

void TestJobRunner::componentSetUpFromThePane_data()
{
    // The format is compared with its case: only "HTML" in capitals makes an HTML message, and the
    // other two rows are sent as plain text.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("HTML") << QStringLiteral("HTML") << QStringLiteral("text/html");
    QTest::newRow("lower-case html is text") << QStringLiteral("html") << QStringLiteral("text/plain");
    QTest::newRow("TEXT") << QStringLiteral("TEXT") << QStringLiteral("text/plain");
}

void TestJobRunner::componentSetUpFromThePane()
{
    QFETCH(QString, format);
    QFETCH(QString, contentType);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(1, QStringLiteral("<p>Hello</p>"));
    // The first and third attachment fields are used and the second stays empty, so a gap must not
    // end the search for attachments. The space in the first name checks that a file name reaches
    // the message whole.
    const QString first = r.folder.file(QStringLiteral("price list.txt"));
    const QString third = r.folder.file(QStringLiteral("terms.txt"));
    for (const QString& path : {first, third}) {
        // The file object is local to the loop, so each file is closed and its content written out
        // before the run reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("attached\n");
    }
    r.folder.execSys(
        QStringLiteral("update mmsg set format=?, attach01=?, attach03=?, sendername=?, senderemail=? "
                       "where msgid=?"),
        {format, first, third, QStringLiteral("Pelican Post"), QStringLiteral("news@example.test"), r.msgid});
    // The message was changed after job() had selected it, so it is loaded again; the run takes
    // the format, sender and attachments from what the host shows.
    r.host.selectJob(r.jobid);
    r.start();

    QCOMPARE(r.server.messageCount(), 1);
    QCOMPARE(r.server.envelope(0).value(QStringLiteral("mail_from")).toString(), QStringLiteral("news@example.test"));
    const QJsonObject m = r.server.parsedMessage(0);
    QCOMPARE(m.value(QStringLiteral("from_name")).toString(), QStringLiteral("Pelican Post"));
    const QJsonArray parts = m.value(QStringLiteral("parts")).toArray();
    // The body and the two attachments. An empty second field must not add a part of its own.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).toObject().value(QStringLiteral("content_type")).toString(), contentType);
    QCOMPARE(parts.at(1).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("price list.txt"));
    QCOMPARE(parts.at(2).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("terms.txt"));
}

void TestJobRunner::addressValidation()
{
    // The same list is sent with and without validation, each time with a new Rig, so statuses and
    // command counts start from nothing.
    for (const bool validate : {true, false}) {
        Rig r;
        QVERIFY(r.serverStarted);
        r.listid = r.folder.addList(QStringLiteral("V"));
        // An address whose domain has no dot: validation rejects it, while the test server accepts
        // it. The difference in the results therefore comes from the setting alone.
        r.folder.addRecipient(r.listid, {QStringLiteral("nobody@localhost")});
        r.folder.addRecipient(r.listid, {QStringLiteral("good@example.test")});
        r.msgid = r.folder.addMessage(QStringLiteral("S"), QStringLiteral("B"));
        r.jobid = r.folder.addJob(QStringLiteral("V"), r.listid, r.msgid);
        r.reloadMids();
        r.host.selectJob(r.jobid);
        r.host.settings.validateEmail = validate;
        r.start();
        QCOMPARE(r.recipient(1, QStringLiteral("status")).toString(),
                 validate ? QStringLiteral("F") : QStringLiteral("S"));
        QCOMPARE(r.recipient(2, QStringLiteral("status")).toString(), QStringLiteral("S"));
        QCOMPARE(r.recipient(1, QStringLiteral("remark")).toString().isEmpty(), !validate);
        // With validation the address never reaches the server, not even in the resend pass.
        QCOMPARE(r.server.commandCount(QStringLiteral("RCPT")), 2 - (validate ? 1 : 0));
    }
}

void TestJobRunner::failureTextsStored_data()
{
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("remark");
    // Double quotes are dropped, and CR and LF each become one space, which is why the expected
    // text ends in two spaces. The second row shows the cut to 124 characters, from 300. The last
    // shows that a single quote is kept and does not upset the statement that stores the remark.
    QTest::newRow("quotes and a CR LF end")
        << QStringLiteral("Mailbox \"full\" today\r\n") << QStringLiteral("Mailbox full today  ");
    QTest::newRow("300 characters") << QString(300, QLatin1Char('w')) << QString(124, QLatin1Char('w'));
    QTest::newRow("single quote") << QStringLiteral("can't deliver") << QStringLiteral("can't deliver");
}

void TestJobRunner::failureTextsStored()
{
    QFETCH(QString, explanation);
    QFETCH(QString, remark);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(2);
    r.host.settings.log = true;
    // The server accepts both recipients, so the one failure comes from the signal sent by this
    // hook and its text is known exactly. That makes it possible to compare the stored remark
    // character by character.
    r.failWhileSending(1, explanation);
    r.start();
    QCOMPARE(r.recipient(1, QStringLiteral("status")).toString(), QStringLiteral("F"));
    QCOMPARE(r.recipient(1, QStringLiteral("remark")).toString(), remark);
    QCOMPARE(r.recipient(2, QStringLiteral("status")).toString(), QStringLiteral("S"));
    // The first two entries belong to the first pass, one for each recipient in order. The resend
    // pass adds more after them, so the last entry could not be used for this.
    QCOMPARE(r.host.panelTexts(4).value(0), QStringLiteral("Last Status : Failed"));
    QCOMPARE(r.host.panelTexts(4).value(1), QStringLiteral("Last Status : Success"));
    // The log must hold the cleaned text, the same as the remark in the list. With the raw text a
    // CR LF inside the explanation would split the entry over two lines.
    QVERIFY2(r.logContent().contains(QStringLiteral(" ") + address(1) + QStringLiteral("\tF\t") + remark
                                     + QStringLiteral("\r\n")),
             qPrintable(r.logContent()));
    // The resend pass followed at once and failed again; the question got No.
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("There are 1 fail emails.\r\n") + kQuestion});
}

// Here the text comes from the server, so its wording is not compared, only the rules for a stored
// remark: not empty, at most 124 characters, without double quotes or line ends. The two running
// states are the pass and the resend pass, after which the question gets its No.
void TestJobRunner::refusedRecipientFails()
{
    TestSmtpServer::Options options;
    options.refuseRcpt = QStringLiteral("^user2@");
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(3);
    r.start();
    QCOMPARE(r.received(), (QStringList{address(1), address(3)}));
    QCOMPARE(r.recipient(2, QStringLiteral("status")).toString(), QStringLiteral("F"));
    const QString remark = r.recipient(2, QStringLiteral("remark")).toString();
    QVERIFY(!remark.isEmpty());
    QVERIFY(remark.size() <= 124);
    QVERIFY(!remark.contains(QLatin1Char('"')) && !remark.contains(QLatin1Char('\r'))
            && !remark.contains(QLatin1Char('\n')));
    QCOMPARE(r.jobValue(QStringLiteral("failure")).toInt(), 1);
    QCOMPARE(r.host.runningStates, 2);
}

void TestJobRunner::logFileNameAndLines()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(3);
    // A recipient whose address is null, not just empty. It gets a failure of its own with a fixed
    // text, and the pass has to go on over it.
    r.folder.addRecipient(r.listid, {QVariant(), QStringLiteral("Nobody")});
    r.reloadMids();
    r.host.settings.unsubscribed = QStringLiteral("user2@example.test");
    r.host.settings.log = true;
    r.start();

    const QString name = QStringLiteral("log/log") + QDate::currentDate().toString(QStringLiteral("yyMMdd"))
        + QStringLiteral(".txt");
    QVERIFY(QFile::exists(r.folder.file(name)));
    // mid(4) takes off "log/". Both passes write to the same file, so the resend pass must append
    // to it and not start another.
    QCOMPARE(QDir(r.folder.file(QStringLiteral("log"))).entryList(QDir::Files), QStringList{name.mid(4)});

    // The address stands before the first tab and is missing here, so the entry starts with the
    // tab itself.
    const QString noValue = QStringLiteral("\tF\tThe recipient's email has no value.");
    // Two blocks, one for each pass: two empty lines, the headings, then a line for each recipient
    // handled. The second block has an extra heading and just the two failures. The empty text at
    // the end is what split() leaves after the last CR LF.
    const QStringList expected{QString(),
                               QString(),
                               QStringLiteral("Job : June news"),
                               QStringLiteral("Email Subject : Subject"),
                               address(1) + QStringLiteral("\tS\t"),
                               address(2) + QStringLiteral("\tF\tUn-subscribed Email"),
                               address(3) + QStringLiteral("\tS\t"),
                               noValue,
                               QString(),
                               QString(),
                               QStringLiteral("Resend Fail Email"),
                               QStringLiteral("Job : June news"),
                               QStringLiteral("Email Subject : Subject"),
                               address(2) + QStringLiteral("\tF\tUn-subscribed Email"),
                               noValue,
                               QString()};
    const QString content = r.logContent();
    const QStringList lines = content.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), expected.size());
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ');
    // A line starts with the date in the system's short format and ends with the expected text.
    // The time between the two cannot be foretold and is not compared. The separating lines must
    // be quite empty, without a date.
    for (int i = 0; i < lines.size(); ++i) {
        if (expected[i].isEmpty()) {
            QVERIFY2(lines[i].isEmpty(), qPrintable(content));
        } else {
            QVERIFY2(lines[i].startsWith(date), qPrintable(lines[i]));
            QVERIFY2(lines[i].endsWith(QLatin1Char(' ') + expected[i]), qPrintable(lines[i]));
        }
    }
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("There are 2 fail emails.\r\n") + kQuestion});
}

// The folder itself is checked and not just the file, so with logging off the run must not prepare
// a place for the log either.
void TestJobRunner::loggingOffMakesNoFolder()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(2);
    r.host.settings.log = false;
    r.start();
    QCOMPARE(r.server.messageCount(), 2);
    QVERIFY(!QFileInfo::exists(r.folder.file(QStringLiteral("log"))));
}

void TestJobRunner::noServerOpensOptions()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(2);
    // Emptied after the Rig has entered the test server. The run has to notice this before it
    // changes anything: no running state, no row written and no progress in mjob, so the job looks
    // as if Start had never been pressed.
    r.host.settings.smtp.clear();
    r.start();
    QCOMPARE(r.scripted.boxTexts(),
             QStringList{QStringLiteral("Please enter a SMTP server in the Options Window and send again !")});
    QCOMPARE(r.scripted.lastBox().title, applicationTitle());
    QCOMPARE(r.scripted.lastBox().buttons, Ui::Ok);
    QCOMPARE(r.host.optionsShown, 1);
    QCOMPARE(r.host.runningStates, 0);
    QVERIFY(r.host.writtenRows.isEmpty());
    QCOMPARE(r.server.connectionCount(), 0);
    QVERIFY(r.jobValue(QStringLiteral("progress")).isNull());
    QVERIFY(!r.scripted.busy);
    QVERIFY(!r.runner.isRunning());
}

void TestJobRunner::missingAttachmentStopsBeforeSending()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(2);
    // The first attachment exists and the second does not, so the check must look past the first,
    // and the box must name the path that is missing. It comes before the connection is opened, so
    // no recipient is mailed without the file or gets a status.
    const QString present = r.folder.file(QStringLiteral("present.txt"));
    QFile f(present);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString missing = r.folder.file(QStringLiteral("missing.pdf"));
    r.folder.execSys(QStringLiteral("update mmsg set attach01=?, attach02=? where msgid=?"),
                     {present, missing, r.msgid});
    r.host.selectJob(r.jobid);
    r.start();
    QCOMPARE(r.scripted.boxTexts(),
             QStringList{QStringLiteral("Attachment not found : ") + missing + QStringLiteral(" !")});
    QCOMPARE(r.host.runningStates, 0);
    QCOMPARE(r.server.connectionCount(), 0);
    QVERIFY(r.recipient(1, QStringLiteral("status")).isNull());
    QVERIFY(!r.scripted.busy);
}

void TestJobRunner::databaseErrorOpeningTheList()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(3);
    // The database is removed after the job was set up, so the job row can still be read and
    // written while the list cannot be opened.
    QVERIFY(QFile::remove(ConnStr::listDatabasePath(r.listid)));
    r.start();
    QCOMPARE(r.scripted.boxes.size(), 1);
    QVERIFY2(r.scripted.lastBox().text.startsWith(QStringLiteral("Error #  14 was generated by SQLite\r")),
             qPrintable(r.scripted.lastBox().text));
    QCOMPARE(r.scripted.lastBox().title, QStringLiteral("Error"));
    // The job is left Paused with last_mid 0 and an end time, so a later Start begins with the
    // first recipient once the list is back.
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QVERIFY(!r.jobValue(QStringLiteral("end_time")).toString().isEmpty());
    QCOMPARE(r.server.connectionCount(), 0);
    QVERIFY(!r.host.running);
    // SQLite creates a missing database when it is opened with its default flags. That would turn
    // the error into an empty list and the job into a completed one, so the file must still be
    // absent after the run.
    QVERIFY(!QFile::exists(ConnStr::listDatabasePath(r.listid)));
    QVERIFY(!r.runner.isRunning());
}

void TestJobRunner::databaseErrorWritingAStatus_data()
{
    QTest::addColumn<bool>("jobRowFails");
    QTest::newRow("job row written") << false;
    QTest::newRow("job row fails too") << true;
}

void TestJobRunner::databaseErrorWritingAStatus()
{
    QFETCH(bool, jobRowFails);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(6);
    // The trigger rejects the status of recipient 4 and of no other. By then the message has
    // already gone out, so the server has received 1 to 4 while the list holds results for only 1
    // to 3.
    r.folder.execList(r.listid,
                      QStringLiteral("create trigger full_disk before update of status on email when new.mid = %1 "
                                     "begin select raise(abort, 'database or disk is full'); end")
                          .arg(r.mids[3]));
    r.host.refuseWriteBack(jobRowFails);
    r.start();

    QCOMPARE(r.received(), addresses(1, 4));
    QVERIFY(r.scripted.boxes.size() >= 1);
    QVERIFY2(r.scripted.boxes[0].text.startsWith(QStringLiteral("Error # ")), qPrintable(r.scripted.boxes[0].text));
    QVERIFY(r.scripted.boxes[0].text.contains(QStringLiteral("database or disk is full")));
    // The box says whose result is missing.
    QVERIFY2(r.scripted.boxes[0].text.contains(
                 QStringLiteral("The result for %1 (sent) could not be written").arg(address(4))),
             qPrintable(r.scripted.boxes[0].text));
    QCOMPARE(r.scripted.boxes[0].title, QStringLiteral("Error"));
    // The second box is for the job row, whose write fails as well in that case. Each failure is
    // reported on its own, and the first box is the one about the recipient.
    QCOMPARE(r.scripted.boxes.size(), jobRowFails ? 2 : 1);
    // The host records the row even when it refuses to store it, so these checks hold for both
    // cases. Success and unsent are 3 each: recipients 1 to 3 have their status, and 4 counts as
    // unsent with 5 and 6.
    const JobRow& row = r.host.writtenRows.constLast();
    QCOMPARE(row.sub(JobRow::Progress), QStringLiteral("Paused"));
    // The resume point stays before the recipient whose status is not stored.
    QCOMPARE(row.sub(JobRow::LastSentId), QString::number(r.mids[2]));
    QCOMPARE(row.sub(JobRow::Success), QStringLiteral("3"));
    QCOMPARE(row.sub(JobRow::Unsent), QStringLiteral("3"));
    QVERIFY(!r.host.running);  // back to idle, also when the row could not be written
    if (jobRowFails)
        return;
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[2]);

    // The next Start begins with the recipient whose status was lost, the one that was in
    // flight, so every recipient ends with its status and the counts agree with the list.
    r.folder.execList(r.listid, QStringLiteral("drop trigger full_disk"));
    r.host.selectJob(r.jobid);
    r.scripted.clear();
    r.start();
    // Recipient 4 appears twice because it was mailed without its result being stored. The runner
    // prefers a second message to a recipient whose outcome nobody knows.
    QCOMPARE(r.received(), addresses(1, 4) + addresses(4, 6));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 6);
    QCOMPARE(r.folder.scalarList(r.listid, QStringLiteral("select count(*) from email where status='S'")).toInt(), 6);
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
}

void TestJobRunner::rowFoundAgainAfterRebuildAndFilter()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(6);
    QString seenWhenShownAgain;
    // Replaces the row in the list under the running pass: a new object at 2, none at 3, and one
    // with out-of-date values at 5. The runner therefore has to look its row up by job each time,
    // cope with finding none, and keep the current values itself.
    r.host.onPanel = [&r, &seenWhenShownAgain](int panel, const QString& text) {
        if (panel != 3)
            return;
        if (text == QStringLiteral(" Send to ") + address(2))
            r.host.listRow = FakeRunnerHost::rowFromDatabase(r.jobid);  // the search rebuilt the list
        else if (text == QStringLiteral(" Send to ") + address(3))
            r.host.listRow.reset();  // the filter hides the job
        else if (text == QStringLiteral(" Send to ") + address(5))
            r.host.listRow = FakeRunnerHost::rowFromDatabase(r.jobid);  // shown again, from mjob's old values
        else if (text == QStringLiteral(" Send to ") + address(6))
            seenWhenShownAgain = r.host.listRow->sub(JobRow::Progress) + QLatin1Char('/')
                + r.host.listRow->sub(JobRow::LastSentId);
    };
    r.start();
    // Read while recipient 6 is being sent, so the row that came back with old values at 5 has
    // been brought up to date after that recipient: state Sending and the mid of recipient 5.
    QCOMPARE(seenWhenShownAgain, QStringLiteral("Sending/") + QString::number(r.mids[4]));
    // The job is written back once, at the end. Rows that come and go in the list must not cause
    // further writes or a lost one.
    QCOMPARE(r.host.writtenRows.size(), 1);
    QCOMPARE(r.host.writtenRows[0].sub(JobRow::Progress), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 6);
    QCOMPARE(r.host.listRow->sub(JobRow::Progress), QStringLiteral("Complete"));
    QCOMPARE(r.host.listRow->sub(JobRow::Success), QStringLiteral("6"));
    QCOMPARE(r.received(), addresses(1, 6));
}

void TestJobRunner::runSendsItsOwnJobsMessage()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(1, QStringLiteral("The job's body"), QStringLiteral("The job's subject"));
    const qint64 other = r.folder.addMessage(QStringLiteral("Another subject"), QStringLiteral("Another body"));
    r.host.Show_Msg(other);  // the pane shows another job's message
    // Forgets the call made by the test itself, so that the list checked below holds just what the
    // run asked for: its own message, once.
    r.host.shownMessages.clear();
    r.start();
    QCOMPARE(r.host.shownMessages, QList<qint64>{r.msgid});
    QCOMPARE(r.server.messageCount(), 1);
    const QJsonObject m = r.server.parsedMessage(0);
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("The job's subject"));
    QCOMPARE(
        m.value(QStringLiteral("parts")).toArray().at(0).toObject().value(QStringLiteral("text")).toString().trimmed(),
        QStringLiteral("The job's body"));
}

void TestJobRunner::closeDuringPass_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("progress");
    // In both rows user1 has been refused, so a failure is on record when the pass ends. Closing
    // at 2 leaves recipients to resume with, closing at 5 leaves none, so the job is Complete in
    // spite of the failure.
    QTest::newRow("in the middle") << 2 << QStringLiteral("Paused");
    QTest::newRow("on the last recipient, with a failure") << 5 << QStringLiteral("Complete");
}

void TestJobRunner::closeDuringPass()
{
    QFETCH(int, at);
    QFETCH(QString, progress);
    TestSmtpServer::Options options;
    options.refuseRcpt = QStringLiteral("^user1@");
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(5);
    // Connected before the start, so that a signal sent during the run is counted. It has to come
    // exactly once, since whoever asked for the close waits for it.
    QSignalSpy ended(&r.runner, &JobRunner::runEnded);
    bool runningWhenAsked = false;
    r.stopWhenSending(at, [&r, &runningWhenAsked] {
        // Read inside the hook, while the pass is under way; after start() has returned it would
        // be false in any case.
        runningWhenAsked = r.runner.isRunning();
        r.runner.requestStopAndClose();
    });
    r.start();
    QVERIFY(runningWhenAsked);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!r.runner.isRunning());
    QCOMPARE(r.received(), addresses(2, at));
    QCOMPARE(r.host.runningStates, 1);  // no resend pass follows
    // One failure would normally bring a resend pass and then the question. During a close neither
    // may come, as a box would hold up the window that is trying to close.
    QVERIFY(r.scripted.boxes.isEmpty());
    QCOMPARE(r.host.writtenRows.size(), 1);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), progress);
    if (progress == QLatin1String("Paused"))
        QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[at - 1]);
}

void TestJobRunner::releasedComponentEndsThePass()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(5);
    QSignalSpy ended(&r.runner, &JobRunner::runEnded);
    r.host.onMailStatus = [&r](const QString& text) {
        // The status text comes from the component itself, so destroying it right here would pull
        // it away while it is still in its own call. The timer puts that off until control is back
        // in an event loop, which the runner must then survive.
        if (text.startsWith(QStringLiteral("Message sent to ") + address(2)))
            QTimer::singleShot(0, [&r] { r.host.mail.reset(); });
    };
    r.start();
    QVERIFY(!r.host.mail);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(r.received(), addresses(1, 2));
    // The message to user2 was finished before the component went away, so its result counts and
    // the resume point is mids[1]. The others must have no status at all; marked as failed they
    // would be lost to a later Start.
    for (int n = 3; n <= 5; ++n)
        QVERIFY(r.recipient(n, QStringLiteral("status")).isNull());
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[1]);
}

void TestJobRunner::statusTextsShownWithoutPassword_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("password");
    // The refused rows differ in how the server gets the password to repeat, PLAIN or LOGIN, and
    // in its length, as hiding it must not depend on either.
    QTest::newRow("logged on") << false << QString() << QStringLiteral("Tr1cky-Secret");
    QTest::newRow("refused, the server repeats AUTH PLAIN")
        << true << QStringLiteral("PLAIN") << QStringLiteral("Tr1cky-Secret");
    QTest::newRow("refused, the server repeats the LOGIN password")
        << true << QStringLiteral("LOGIN") << QStringLiteral("Tr1cky-Secret");
    QTest::newRow("refused, a short password") << true << QStringLiteral("PLAIN") << QStringLiteral("pw");
    QTest::newRow("refused, a long password")
        << true << QStringLiteral("LOGIN") << QStringLiteral("a-much-longer-pass-phrase-of-many-words-42");
}

// A logon over TLS for real: whatever the server says back, no text the user
// sees or the program keeps holds the password, in clear or as AUTH sends it.
void TestJobRunner::statusTextsShownWithoutPassword()
{
    QFETCH(bool, refused);
    QFETCH(QString, mechanism);
    QFETCH(QString, password);
    TestSmtpServer::Options options;
    options.starttls = true;
    options.authUser = QStringLiteral("operator");
    options.authPassword = password;
    options.refuseAuth = refused;
    options.authMechanism = mechanism;
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(2);
    // The component checks the certificate of the server, so it is given the file that vouches for
    // it. Without this the connection would end before any logon, and the test would show nothing
    // about the password.
    r.host.mail->setCaFile(r.server.caFile());
    r.host.settings.login = true;
    r.host.settings.username = QStringLiteral("operator");
    r.host.settings.password = password;
    r.host.settings.log = true;
    r.start();
    QVERIFY(!r.host.mailStatuses.isEmpty());
    // Gathers every place a server reply can end up in: the status texts, all panels, the log, the
    // boxes and the remarks of both recipients.
    QStringList everything = r.host.mailStatuses;
    for (const QStringList& texts : std::as_const(r.host.panels))
        everything << texts;
    everything << r.logContent() << r.scripted.boxTexts();
    everything << r.recipient(1, QStringLiteral("remark")).toString()
               << r.recipient(2, QStringLiteral("remark")).toString();
    const QByteArray secret = password.toUtf8();
    // The password in clear, in Base64 as LOGIN sends it, and as PLAIN sends it, where user name
    // and password are encoded together. The length 10 is given for the middle text because it
    // starts with a zero byte, at which a plain C string would end: 1 + 8 + 1.
    const QStringList forms{password, QString::fromLatin1(secret.toBase64()),
                            QString::fromLatin1((QByteArray("\0operator\0", 10) + secret).toBase64())};
    for (const QString& text : std::as_const(everything)) {
        for (const QString& form : forms)
            QVERIFY2(!text.contains(form), qPrintable(text));
    }
    QVERIFY(r.host.mailStatuses.join(QLatin1Char('\n')).contains(QStringLiteral("Starting TLS with ")));
    if (!refused) {
        // One logon for two recipients, as both go over the same connection.
        QCOMPARE(r.server.authSuccesses(), 1);
        QCOMPARE(r.recipient(1, QStringLiteral("status")).toString(), QStringLiteral("S"));
        QCOMPARE(r.recipient(2, QStringLiteral("status")).toString(), QStringLiteral("S"));
        return;
    }
    // A refused logon is not tried again for the second recipient, which gets the same remark. The
    // remark keeps the server's reply readable, with asterisks in the place of the password.
    QCOMPARE(r.server.authAttempts(), 1);
    const QString remark = r.recipient(1, QStringLiteral("remark")).toString();
    QVERIFY2(remark.startsWith(QStringLiteral("535 5.7.8 Authentication failed for ")), qPrintable(remark));
    QVERIFY2(remark.contains(QStringLiteral("********")), qPrintable(remark));
    QCOMPARE(r.recipient(2, QStringLiteral("remark")).toString(), remark);
}

void TestJobRunner::refusedLogonEndsConnectionAttempts_data()
{
    QTest::addColumn<bool>("certificate");
    QTest::newRow("wrong password") << false;
    QTest::newRow("untrusted certificate") << true;
}

// One refused logon or unverifiable certificate, never one per recipient: the
// rest of the pass fails with the same reason, no resend pass follows, one box
// says why, and Resend Fail sends them all once the setting is right.
void TestJobRunner::refusedLogonEndsConnectionAttempts()
{
    QFETCH(bool, certificate);
    TestSmtpServer::Options options;
    options.starttls = true;
    options.authUser = QStringLiteral("operator");
    options.authPassword = QStringLiteral("right-password");
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(20);
    // In the certificate case the component never learns of the server's own certificate
    // authority, so the check fails although the password is right. In the other case the
    // certificate passes and only the password is wrong, so each row has one cause.
    if (!certificate)
        r.host.mail->setCaFile(r.server.caFile());
    r.host.settings.login = true;
    r.host.settings.username = QStringLiteral("operator");
    r.host.settings.password = certificate ? QStringLiteral("right-password") : QStringLiteral("wrong-password");
    r.start();

    QCOMPARE(r.server.connectionCount(), 1);
    // The certificate is checked before the logon, so the password is not sent at all to a server
    // that could not be verified.
    QCOMPARE(r.server.authAttempts(), certificate ? 0 : 1);
    // A refused logon says QUIT; an unverified certificate ends the connection before it.
    QCOMPARE(r.server.commandCount(QStringLiteral("QUIT")), certificate ? 0 : 1);
    QCOMPARE(r.server.messageCount(), 0);
    const QString remark = r.recipient(1, QStringLiteral("remark")).toString();
    QVERIFY(!remark.isEmpty());
    for (int n = 1; n <= 20; ++n) {
        QCOMPARE(r.recipient(n, QStringLiteral("status")).toString(), QStringLiteral("F"));
        QCOMPARE(r.recipient(n, QStringLiteral("remark")).toString(), remark);
    }
    QCOMPARE(r.host.runningStates, 1);  // no resend pass
    QCOMPARE(r.scripted.boxes.size(), 1);
    const QString box = r.scripted.lastBox().text;
    QVERIFY2(box.startsWith(certificate ? QStringLiteral("The certificate of the SMTP server could not be verified : ")
                                        : QStringLiteral("The SMTP server refused the logon : ")),
             qPrintable(box));
    // Only the start of the reason is compared: it is enough to show that the box and the remarks
    // give the same one.
    QVERIFY2(box.contains(remark.left(40)), qPrintable(box));
    QCOMPARE(r.scripted.lastBox().buttons, Ui::Ok);
    QCOMPARE(r.jobValue(QStringLiteral("failure")).toInt(), 20);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));

    // The setting corrected, Resend Fail sends every one.
    if (certificate)
        r.host.mail->setCaFile(r.server.caFile());
    r.host.settings.password = QStringLiteral("right-password");
    r.scripted.clear();
    // All 20 have the status F, so the command picks up the whole list. This works because the
    // first run stored a failure for each of them instead of leaving them without a status.
    r.host.start(r.runner, true);
    QCOMPARE(r.received(), addresses(1, 20));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 20);
    QCOMPARE(r.scripted.boxTexts(), QStringList{QStringLiteral("Job [June news] completed successfully.")});
}

void TestJobRunner::pauseWhileOpeningSendsNothing_data()
{
    QTest::addColumn<QString>("stall");
    QTest::newRow("the server answers") << QString();
    // With this the server accepts the connection but never sends its greeting, so the pause has
    // to take effect while the component is still waiting for the first reply.
    QTest::newRow("the server stays silent") << QStringLiteral("greeting");
}

void TestJobRunner::pauseWhileOpeningSendsNothing()
{
    QFETCH(QString, stall);
    TestSmtpServer::Options options;
    options.stall = stall;
    Rig r(options);
    QVERIFY(r.serverStarted);
    r.job(3);
    // A short limit for a silent server, set before the run, so that the test does not have to sit
    // through the usual one.
    r.host.mail->setStallTimeout(2);
    r.host.onMailStatus = [&r](const QString& text) {
        if (text.startsWith(QStringLiteral("Connecting to ")))
            r.runner.pause();
    };
    r.start();
    QCOMPARE(r.server.connectionCount(), 1);
    QCOMPARE(r.server.messageCount(), 0);
    // Nobody may be marked as failed because the connection was given up: the user asked for the
    // pause, so it is no error. That is also why no box appears, and why last_mid stays 0 and the
    // next Start begins with the first recipient.
    for (int n = 1; n <= 3; ++n)
        QVERIFY(r.recipient(n, QStringLiteral("status")).isNull());
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toInt(), 0);
    QVERIFY(r.scripted.boxes.isEmpty());
}

void TestJobRunner::listWithoutAColumn_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("no mid") << QStringLiteral("mid");
    QTest::newRow("no email") << QStringLiteral("email");
}

void TestJobRunner::listWithoutAColumn()
{
    QFETCH(QString, missing);
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(3);
    // SQLite copies into the new table just the columns named here. The old table has to be
    // dropped before the renaming, as its name must be free by then.
    QStringList kept{QStringLiteral("mid"), QStringLiteral("email"), QStringLiteral("fname"), QStringLiteral("status"),
                     QStringLiteral("remark")};
    kept.removeOne(missing);
    r.folder.execList(
        r.listid, QStringLiteral("create table email_kept as select %1 from email").arg(kept.join(QLatin1Char(','))));
    r.folder.execList(r.listid, QStringLiteral("drop table email"));
    r.folder.execList(r.listid, QStringLiteral("alter table email_kept rename to email"));
    r.start();
    // The missing column must be reported once and end the pass, with the job Paused and the
    // window idle. Going on without it would mean mailing people whose result cannot be stored, or
    // having no address to send to.
    QCOMPARE(r.scripted.boxes.size(), 1);
    QVERIFY2(r.scripted.lastBox().text.startsWith(QStringLiteral("Error # ")), qPrintable(r.scripted.lastBox().text));
    QCOMPARE(r.scripted.lastBox().title, QStringLiteral("Error"));
    QCOMPARE(r.server.messageCount(), 0);
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QVERIFY(!r.host.running);
    QVERIFY(!r.runner.isRunning());
}

// The list database renamed away while the pass runs: the next status write
// fails instead of going into a file nobody reads.
void TestJobRunner::listMovedDuringPass()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(5);
    const QString path = ConnStr::listDatabasePath(r.listid);
    // The renaming happens while recipient 2 is being sent, so the message still goes out and the
    // write of its status is the first to meet the change. An open database stays tied to the
    // moved file, so without a check the write would succeed there. A QVERIFY in here leaves only
    // the lambda, but the test still counts as failed.
    r.stopWhenSending(2, [&path] { QVERIFY(QFile::rename(path, path + QStringLiteral(".moved"))); });
    r.start();
    QCOMPARE(r.received(), addresses(1, 2));
    QVERIFY(r.scripted.boxes.size() >= 1);
    const QString box = r.scripted.boxes.first().text;
    QVERIFY2(box.startsWith(QStringLiteral("Error #  1032 ")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("moved")), qPrintable(box));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    // The second one was mailed, but its status is not in the list: the resume point stays before it.
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[0]);
    QVERIFY2(box.contains(address(2)), qPrintable(box));
    QVERIFY(!r.host.running);
}

// A password the keyring would not give is never replaced by an empty one.
void TestJobRunner::unreadablePasswordStopsTheRun()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(2);
    r.host.settings.login = true;
    r.host.settings.username = QStringLiteral("operator");
    // Takes the place of a password in the settings. The run must stop before it connects, because
    // a logon without the right password would be refused and would mark the whole list as failed.
    r.host.settings.passwordFailure = QStringLiteral("the keyring did not answer");
    r.start();
    QCOMPARE(r.scripted.boxTexts(),
             QStringList{QStringLiteral("The logon password could not be read from the keyring : the keyring did not "
                                        "answer !\r\nThe job was not sent.")});
    QCOMPARE(r.server.connectionCount(), 0);
    QCOMPARE(r.host.runningStates, 0);
    QVERIFY(r.recipient(1, QStringLiteral("status")).isNull());
    QVERIFY(!r.runner.isRunning());
}

// A pass whose last write-back failed leaves the row as mjob has it, so the
// next Start goes on from there and mails nobody twice.
void TestJobRunner::failedWriteBackThenStartAgain()
{
    Rig r;
    QVERIFY(r.serverStarted);
    r.job(3);
    // Only the write of the job row is refused. The messages go out and the statuses in the list
    // are stored as usual, so the job row alone falls behind.
    r.host.refuseWriteBack(true);
    r.start();
    QCOMPARE(r.received(), addresses(1, 3));
    // mjob says Paused at recipient 3 although the closing write was refused. The row shown must
    // say the same: were it left at Complete with last_mid 0, the next Start would send the whole
    // list again.
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Paused"));
    QCOMPARE(r.jobValue(QStringLiteral("last_mid")).toLongLong(), r.mids[2]);
    QCOMPARE(r.host.listRow->sub(JobRow::Progress), QStringLiteral("Paused"));
    QCOMPARE(r.host.listRow->sub(JobRow::LastSentId), QString::number(r.mids[2]));

    r.host.refuseWriteBack(false);
    r.scripted.clear();
    r.start();
    // Unchanged by the second run. It resumes after mids[2], the last recipient, so it has nobody
    // left to mail and only completes the job, with success counted from the three statuses in the
    // list.
    QCOMPARE(r.received(), addresses(1, 3));
    QCOMPARE(r.jobValue(QStringLiteral("progress")).toString(), QStringLiteral("Complete"));
    QCOMPARE(r.jobValue(QStringLiteral("success")).toInt(), 3);
}

PP_TEST_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
