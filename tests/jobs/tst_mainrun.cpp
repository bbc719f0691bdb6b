// A job created in the main window and sent from its Start button to a real SMTP
// server, and the main window closed while a job is being sent.
#include "MainStart.h"
#include "ScriptedUi.h"
#include "StoredSettings.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"
#include "jobs/JobList.h"
#include "jobs/MainRunnerHost.h"
#include "jobs/frmNewJob.h"
#include "common/ConnStr.h"
#include "common/ListInUse.h"
#include "maillists/frmImport.h"
#include "maillists/frmemail.h"
#include "messages/RecipientPreview.h"
#include "messages/frmPreview.h"
#include "widgets/RecordsetGrid.h"
#include "sendmail/SendMail.h"
#include "settings/frmPinfo.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Seven of the eight tests here run a real pass: they build a Fixture, start the main window,
// point the stored SMTP setting at the test server, select a job and trigger Start. Start returns
// when the pass is over, so whatever has to happen during a pass is armed beforehand with a timer
// and leaves its findings in locals that are checked afterwards. The destructor body runs before
// the members go, so the windows are destroyed while the server, the scripted answers and the
// folder still exist. The remaining test reads the help pages.
struct Fixture {
    TestProgramFolder folder;
    ScriptedUi scripted;
    TestSmtpServer server;
    ~Fixture() { Windows::destroyAll(); }

    // The job "Newsletter" of the list "Many" with `recipients` recipients; its message id.
    qint64 newsletter(int recipients, qint64* listid)
    {
        *listid = folder.addList(QStringLiteral("Many"));
        // The list id is returned through the pointer, which must not be null, because callers
        // later query the list's own table with it.
        folder.addRecipients(*listid, recipients);
        const qint64 msgid = folder.addMessage(QStringLiteral("News"), QStringLiteral("Hello"));
        folder.addJob(QStringLiteral("Newsletter"), *listid, msgid);
        return msgid;
    }
};

// Runs `act` once `ready` holds, checking every 10 ms while a pass yields.
void when(std::function<bool()> ready, std::function<void()> act)
{
    // The timer fires only while events are being processed, and during a pass that happens inside
    // the blocking Start call. The condition has to come true while the caller's locals exist,
    // since the lambdas passed in often hold references to them.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, ready, act] {
        if (!ready())
            return;
        // Stopped before the action runs: an action that processes events itself would otherwise
        // let the timer fire again and run the action twice.
        poll->stop();
        // Deletion is deferred because this lambda belongs to the timer's own connection, and
        // deleting the timer here would destroy the captures still in use.
        poll->deleteLater();
        act();
    });
    poll->start(10);
}

void selectFirstJob(Main& m)
{
    // Setting the current item from code emits no click signal, so the click handler is called
    // directly afterwards. The list must hold at least one job, as topLevelItem(0) is null on an
    // empty one.
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(0));
    m.lvTask_Click();
}
}

// Qt Test runs the private slots in the order declared and treats the one ending in _data as the
// source of rows for its namesake. No state is shared between tests; what they need is built in
// each function.
class TestMainRun : public QObject {
    Q_OBJECT
private slots:
    void jobCreatedInTheWindowIsSentFromStart();
    void progressPaintedAsOftenAsSeen();
    void helpPageSaysWhatARunShows();
    void aPassOnScreenAndAPauseThatWaits();
    void closingDuringAPassAsks_data();
    void closingDuringAPassAsks();
    void recipientsOfTheListBeingSentAreKept();
    void recipientsOfTheListBeingSentAreNotChanged();
};

void TestMainRun::jobCreatedInTheWindowIsSentFromStart()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    const qint64 listid = f.folder.addList(QStringLiteral("Customers"));
    f.folder.addRecipient(listid, {QStringLiteral("ann@example.test"), QStringLiteral("Ann")});
    f.folder.addRecipient(listid, {QStringLiteral("bob@example.test"), QStringLiteral("Bob")});
    f.folder.addRecipient(listid, {QStringLiteral("cy@example.test"), QStringLiteral("Cy")});
    f.folder.addMessage(QStringLiteral("Spring offer"), QStringLiteral("Dear %%FIRSTNAME%%,\r\nnew prices."));

    Main& m = startMain();
    // Armed before the toolbar button is triggered, as the editor is filled in and confirmed while
    // that trigger is still running. The row count right after it relies on the job having been
    // saved by then.
    whenShown<frmNewJob>([](frmNewJob& editor) {
        editor.txtJobName->setText(QStringLiteral("Spring campaign"));
        editor.combMlist->setCurrentIndex(1);
        editor.combMmsg->setCurrentIndex(1);
        editor.cmdOK->click();
    });
    m.ToolbarButton(1)->trigger();  // "Job Manager"
    QCOMPARE(m.lvTask->topLevelItemCount(), 1);

    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    selectFirstJob(m);
    QVERIFY(m.ToolbarButton(9)->isEnabled());
    // Drops the boxes recorded so far, so that the later comparison sees exactly the ones the pass
    // raised.
    f.scripted.clear();
    m.ToolbarButton(9)->trigger();  // "Start": returns when the pass is over

    QCOMPARE(f.server.messageCount(), 3);
    QCOMPARE(f.folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt(), 3);
    const QJsonObject first = f.server.parsedMessage(0);
    // The placeholder in "Dear %%FIRSTNAME%%," has to arrive as "Dear Ann,". The whole JSON text
    // is searched, so the check does not depend on which field holds the body; a failure prints
    // the field names.
    QVERIFY2(QJsonDocument(first).toJson().contains("Dear Ann,"), first.keys().join(QLatin1Char(',')).toUtf8());
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select progress from mjob")).toString(), QStringLiteral("Complete"));
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select success from mjob")).toInt(), 3);
    // A completed pass leaves 0 here, whereas a paused one keeps the id of the last recipient
    // handled, as the closing test checks.
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select last_mid from mjob")).toInt(), 0);
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Job [Spring campaign] completed successfully.")});
    QCOMPARE(m.lvTask->topLevelItem(0)->text(JobColumn::Progress), QStringLiteral("Complete"));
    // The last values of the pass are on the status bar.
    QCOMPARE(m.StatusPanel(5)->text(), QStringLiteral("Sent:3"));
    QCOMPARE(m.StatusPanel(6)->text(), QStringLiteral("Success:3"));
    QCOMPARE(m.StatusPanel(7)->text(), QStringLiteral("Failed:0"));
    // This panel names the recipient while a pass runs and has to be empty again afterwards, just
    // as the progress bar returns to 0.
    QCOMPARE(m.StatusPanel(3)->text(), QString());
    QCOMPARE(m.ProgressBar1->value(), 0);
    QVERIFY(m.lvTask->isEnabled());
    QVERIFY(m.ToolbarButton(9)->isEnabled());
}

// A pass repaints its progress at most every 50 ms, whatever the rate of
// mail, and finds its row again in a list rebuilt meanwhile.
void TestMainRun::progressPaintedAsOftenAsSeen()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    qint64 listid = 0;
    const qint64 msgid = f.newsletter(60, &listid);
    // The extra jobs push the running one down to the last row, so code that updated the first row
    // instead of looking for its own would be caught.
    for (int i = 1; i <= 30; ++i)
        f.folder.addJob(QStringLiteral("Later %1").arg(i), listid, msgid);

    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    // The running job is the list's last row.
    QCOMPARE(m.lvTask->topLevelItem(m.lvTask->topLevelItemCount() - 1)->text(JobColumn::JobName),
             QStringLiteral("Newsletter"));
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(m.lvTask->topLevelItemCount() - 1));
    m.lvTask_Click();
    int paints = 0;
    // The signal is emitted only when the value really changes, so setting the same value again is
    // not counted. The return to 0 at the end is.
    connect(m.ProgressBar1, &QProgressBar::valueChanged, [&paints] { ++paints; });
    QPointer<Main> alive(&m);
    // Rebuilds the list a third of the way through, at 20 of 60 messages. Item pointers taken
    // earlier are not to be used after this, which is why the row is looked up by name below.
    when([&f] { return f.server.messageCount() >= 20; }, [alive] { alive->list_refresh(); });
    f.scripted.clear();
    QElapsedTimer clock;
    clock.start();
    m.ToolbarButton(9)->trigger();
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(f.server.messageCount(), 60);
    QVERIFY(paints >= 2);
    // The limit follows the measured time, so a slow machine does not fail it. A pass of 430 ms
    // gives 430 / 50 = 8 in whole numbers, plus 2, so 10 changes pass and 11 fail. The 2 leaves
    // room for a paint at the very start and the reset at the end.
    QVERIFY2(paints <= elapsed / 50 + 2, qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(elapsed)));
    const QList<QTreeWidgetItem*> rows = m.lvTask->findItems(QStringLiteral("Newsletter"), Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QTreeWidgetItem* row = rows.first();
    QCOMPARE(row->text(JobColumn::Progress), QStringLiteral("Complete"));
    QCOMPARE(row->text(JobColumn::Success), QStringLiteral("60"));
    QCOMPARE(m.StatusPanel(5)->text(), QStringLiteral("Sent:60"));
    QCOMPARE(m.StatusPanel(6)->text(), QStringLiteral("Success:60"));
}

// The text of a help page from the heading `heading` to the next heading of its level.
static QString helpSection(const QString& page, const QString& heading)
{
    // An unreadable file or a missing heading gives an empty string, so callers check for that
    // first; a "does not contain" check on an empty section would pass for nothing.
    QFile file(TestProgramFolder::templateFolder() + QStringLiteral("/help/") + page);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Runs of white space become single spaces, so a sentence wrapped over several lines of HTML
    // still matches a phrase written on one line.
    const QString text = QString::fromUtf8(file.readAll()).simplified();
    const qsizetype from = text.indexOf(heading);
    if (from < 0)
        return QString();
    // The search starts 4 characters on to step over the section's own "<h2"; starting at the
    // heading would find itself and give length 0. With the heading at 100 and the next at 340,
    // the result is the 240 characters from 100.
    return text.mid(from, text.indexOf(QStringLiteral("<h2"), from + 4) - from);
}

// Both help pages describe the row and the status bar as a pass fills them:
// Total and Last Sent ID in the row, the counts on the status bar, the row's
// other counts when the pass ends.
void TestMainRun::helpPageSaysWhatARunShows()
{
    const QString section = helpSection(QStringLiteral("help.htm"), QStringLiteral("<h2>While a job is sending</h2>"));
    QVERIFY(!section.isEmpty());
    QVERIFY2(section.contains(QStringLiteral("the job's row shows its Total and, in Last Sent ID, the last recipient "
                                             "handled")),
             qPrintable(section));
    QVERIFY(section.contains(QStringLiteral("the status bar shows the recipient being sent and how many have been sent "
                                            "to, how many succeeded and how many failed")));
    // The row's success and failure counts stand still during a pass, so a sentence promising them
    // in both places must not be on the page.
    QVERIFY(!section.contains(QStringLiteral("The job's row and the status bar show how many")));

    // The heading is matched by its opening tag and id alone, so its wording may change without
    // breaking the test.
    const QString full = helpSection(QStringLiteral("index.html"), QStringLiteral("<h2 id=\"sending\">"));
    QVERIFY(!full.isEmpty());
    for (const QString& said : {section, full}) {
        QVERIFY2(said.contains(QStringLiteral("still show the pass before")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("are brought up to date when the pass ends")), qPrintable(said));
    }
    QVERIFY2(full.contains(QStringLiteral("Last Sent ID follows the last recipient handled")), qPrintable(full));
    QVERIFY2(!full.contains(QStringLiteral("you can still search the job list")), qPrintable(full));
}

// What the window shows while a pass runs, as the help pages describe it: the row
// says "Sending" and keeps its counts of before, the status bar keeps the pass
// before's counts until the first result, the job list waits. A Pause waits for
// the recipient in flight, here one the server never answers.
void TestMainRun::aPassOnScreenAndAPauseThatWaits()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    qint64 listid = 0;
    f.newsletter(3, &listid);
    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    selectFirstJob(m);
    // This first, complete pass supplies the old values, 3 successes and an end time, that the
    // second pass must leave on screen until it has a result.
    m.ToolbarButton(9)->trigger();
    QCOMPARE(f.server.messageCount(), 3);
    QTreeWidgetItem* row = m.lvTask->topLevelItem(0);
    const QString firstEnd = row->text(JobColumn::End);
    QCOMPARE(row->text(JobColumn::Success), QStringLiteral("3"));

    // The next pass meets a server that stops answering at its first message.
    m.poSendMail->setStallTimeout(1);
    // The server goes silent at DATA, which holds one recipient in flight until the stall time-out
    // set above ends it. The snapshot below has to be taken within that time.
    f.server.setControl(QJsonObject{{QStringLiteral("stall"), QStringLiteral("data")}});
    f.scripted.clear();
    // Values are collected here and compared after Start returns, because a failing QCOMPARE
    // inside a lambda would leave only the lambda. listEnabled starts as true, the opposite of
    // what is expected, so a snapshot that was never taken fails the test.
    struct Seen {
        QStringList row;
        QStringList panels;
        bool listEnabled = true;
        QString progressAfterPause;
    } seen;
    // The server's count runs on across both passes, so the second pass is recognised by the count
    // rising above this value.
    const int dataBefore = f.server.commandCount(QStringLiteral("DATA"));
    when([&f, dataBefore] { return f.server.commandCount(QStringLiteral("DATA")) > dataBefore; },
         [&] {
             // Long enough for the window to have painted what the pass told it.
             QTimer::singleShot(4 * MainRunnerHost::kPaintEveryMs, [&] {
                 for (int column : {JobColumn::Progress, JobColumn::Total, JobColumn::Unsent, JobColumn::Success,
                                    JobColumn::Failed, JobColumn::End, JobColumn::LastSentId})
                     seen.row << row->text(column);
                 for (int panel = 3; panel <= 7; ++panel)
                     seen.panels << m.StatusPanel(panel)->text();
                 seen.listEnabled = m.lvTask->isEnabled();
                 // The progress text is read straight after the Pause to show that it is only a
                 // request: the row still says "Sending" while the recipient is unfinished.
                 m.ToolbarButton(10)->trigger();
                 seen.progressAfterPause = row->text(JobColumn::Progress);
             });
         });
    m.ToolbarButton(9)->trigger();

    // In column order: only the progress text belongs to the new pass in a visible way. Unsent 0,
    // Success 3, Failed 0 and the end time are those of the first pass, and Last Sent ID is 0
    // because no recipient has been finished yet.
    QCOMPARE(seen.row,
             QStringList({QStringLiteral("Sending"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("3"),
                          QStringLiteral("0"), firstEnd, QStringLiteral("0")}));
    // Panels 3 to 7 in order. The first already names the new recipient, while the three counts
    // are still the first pass's.
    QCOMPARE(seen.panels,
             QStringList({QStringLiteral(" Send to user1@example.test"), QString(), QStringLiteral("Sent:3"),
                          QStringLiteral("Success:3"), QStringLiteral("Failed:0")}));
    QVERIFY(!seen.listEnabled);
    QCOMPARE(seen.progressAfterPause, QStringLiteral("Sending"));

    // The recipient in flight failed by the time-out, not by the Pause, and the pass stopped after it.
    const qint64 first = f.folder.scalarList(listid, QStringLiteral("select min(mid) from email")).toLongLong();
    QVERIFY2(
        f.folder.scalarList(listid, QStringLiteral("select remark from email where mid=?"), {first})
            .toString()
            .startsWith(QStringLiteral("No answer from")),
        qPrintable(
            f.folder.scalarList(listid, QStringLiteral("select remark from email where mid=?"), {first}).toString()));
    // Exactly one more DATA means that the second recipient was not begun after the Pause.
    QCOMPARE(f.server.commandCount(QStringLiteral("DATA")), dataBefore + 1);
    QCOMPARE(row->text(JobColumn::Progress), QStringLiteral("Paused"));
    QCOMPARE(row->text(JobColumn::LastSentId), QString::number(first));
    // The row counts the list's recipients, the status bar only this pass. Recipient one moved
    // from success to failed, so the row goes from 3 and 0 to 2 and 1, while the bar shows one
    // sent and one failed.
    QCOMPARE(row->text(JobColumn::Success), QStringLiteral("2"));
    QCOMPARE(row->text(JobColumn::Failed), QStringLiteral("1"));
    QCOMPARE(m.StatusPanel(5)->text(), QStringLiteral("Sent:1"));
    QCOMPARE(m.StatusPanel(7)->text(), QStringLiteral("Failed:1"));
    QVERIFY(m.lvTask->isEnabled());
    // A paused pass asks nothing.
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestMainRun::closingDuringAPassAsks_data()
{
    // The column name and type must match the QFETCH in the test, which runs once for each row
    // with its own Fixture.
    QTest::addColumn<bool>("pause");
    QTest::newRow("Yes pauses and exits") << true;
    QTest::newRow("No goes on") << false;
}

void TestMainRun::closingDuringAPassAsks()
{
    QFETCH(bool, pause);
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    qint64 listid = 0;
    f.newsletter(30, &listid);

    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    selectFirstJob(m);
    // The answer has to be in place before Start, because the question is raised from inside the
    // pass when the timer closes the window.
    f.scripted.answers = {pause ? Ui::AnswerYes : Ui::AnswerNo};
    QPointer<Main> alive(&m);
    when([&f] { return f.server.messageCount() >= 5; }, [alive] { alive->close(); });
    m.ToolbarButton(9)->trigger();

    QVERIFY(!f.scripted.boxes.isEmpty());
    QCOMPARE(f.scripted.boxes.first().buttons, Ui::YesNo);
    const int received = f.server.messageCount();
    const int sent = f.folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt();
    // Every message the server took is marked, and nothing is marked that it did not take.
    QCOMPARE(sent, received);
    const QString progress = f.folder.scalarSys(QStringLiteral("select progress from mjob")).toString();
    if (pause) {
        // Closing is asked for at 5 messages or a few more, so the exact number is left open; it
        // only has to be short of the full 30.
        QVERIFY(received < 30);
        QCOMPARE(progress, QStringLiteral("Paused"));
        // The stored id has to be the highest one sent, or a resumed pass would skip recipients or
        // mail some twice.
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select last_mid from mjob")).toInt(),
                 f.folder.scalarList(listid, QStringLiteral("select max(mid) from email where status='S'")).toInt());
        // After Yes the window is hidden and its mail object is gone, while the window object
        // itself must still exist for these reads; the Fixture destroys it later.
        QVERIFY(!m.isVisible());
        QVERIFY(!m.poSendMail);
    } else {
        QCOMPARE(received, 30);
        QCOMPARE(progress, QStringLiteral("Complete"));
        QVERIFY(m.isVisible());
        QVERIFY(m.poSendMail);
    }
}

// The recipient browser asks the main window whether the list is being sent.
void TestMainRun::recipientsOfTheListBeingSentAreKept()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    const qint64 listid = f.folder.addList(QStringLiteral("Many"));
    f.folder.addRecipients(listid, 20);
    // A second list that no job uses, to show that the check tells lists apart and does not just
    // report that some pass is running.
    const qint64 other = f.folder.addList(QStringLiteral("Other"));
    const qint64 msgid = f.folder.addMessage(QStringLiteral("News"), QStringLiteral("Hello"));
    f.folder.addJob(QStringLiteral("Newsletter"), listid, msgid);

    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    selectFirstJob(m);
    QVERIFY(!ListInUse::isBeingSent(listid));
    // Both flags start as the opposite of the expected result, so the test fails if the timer's
    // action does not run.
    bool listSent = false;
    bool otherSent = true;
    QStringList boxes;
    when([&f] { return f.server.messageCount() >= 3; },
         [&] {
             listSent = ListInUse::isBeingSent(listid);
             otherSent = ListInUse::isBeingSent(other);
             frmemail& browser = window<frmemail>();
             browser.Load_db(ConnStr::listFile(listid), QStringLiteral("Many"), static_cast<qint32>(listid));
             f.scripted.clear();
             // A Yes is ready in case a deletion asks for confirmation, so recipients are kept
             // because the deletion is refused and not because a question went unanswered.
             f.scripted.answers = {Ui::AnswerYes};
             browser.DeleteAllRecords();
             browser.cmdDelete_Click();
             // Copied now, because the pass may raise boxes of its own before Start returns. Two
             // are expected, one for each attempt to delete.
             boxes = f.scripted.boxTexts();
             browser.close();
         });
    m.ToolbarButton(9)->trigger();

    QVERIFY(listSent);
    QVERIFY(!otherSent);
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(0).contains(QStringLiteral("being sent")));
    // All 20 marked as sent shows that neither attempt removed a recipient from the running pass.
    QCOMPARE(f.folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt(), 20);
    // The list must be released when the pass ends, or its recipients would stay locked.
    QVERIFY(!ListInUse::isBeingSent(listid));
}

// Nor do the browser's Add and Edit, the preview window's boxes or an import change them.
void TestMainRun::recipientsOfTheListBeingSentAreNotChanged()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    qint64 listid = 0;
    f.newsletter(20, &listid);
    const QString more = f.folder.file(QStringLiteral("more.txt"));
    {
        // The inner block closes the file, and so writes out its buffer, before the import reads
        // it.
        QFile file(more);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("late@example.test,Late\r\n");
    }
    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    selectFirstJob(m);
    QStringList boxes;
    bool browserEditable = true;
    bool previewEditable = true;
    bool previewSaysSo = false;
    when([&f] { return f.server.messageCount() >= 3; },
         [&] {
             f.scripted.clear();
             frmemail& browser = window<frmemail>();
             browser.Load_db(ConnStr::listFile(listid), QStringLiteral("Many"), static_cast<qint32>(listid));
             browser.cmdAdd_Click();
             browser.cmdEdit_Click();
             // Add and Edit each have to answer with a box and leave the grid without edit
             // triggers, since a grid open for typing could change a recipient about to be mailed.
             browserEditable = browser.grdDataGrid->editTriggers() != QAbstractItemView::NoEditTriggers;
             browser.close();
             frmPreview& preview = window<frmPreview>();
             preview.Load_db(ConnStr::listFile(listid), QStringLiteral("Many"), static_cast<qint32>(listid),
                             QStringLiteral("Hello"), QStringLiteral("TEXT"));
             previewEditable = preview.preview->isEditable();
             // isHidden reads the label's own state, whereas isVisible would also depend on
             // whether the windows around it are shown.
             previewSaysSo = !preview.lblBeingSent->isHidden();
             preview.close();
             frmImport& import = window<frmImport>();
             import.SetAttribute(static_cast<qint32>(listid), QStringLiteral("Many"));
             import.Text1->setText(more);
             import.cmdImport_Click();
             import.close();
             boxes = f.scripted.boxTexts();
         });
    m.ToolbarButton(9)->trigger();

    // One box each for Add, Edit and the import. The preview raises none; it shows its label and
    // is read-only instead.
    QCOMPARE(boxes.size(), 3);
    for (const QString& box : boxes)
        QVERIFY2(box.contains(QStringLiteral("is being sent by a running job")), qPrintable(box));
    QVERIFY(!browserEditable);
    QVERIFY(!previewEditable);
    QVERIFY(previewSaysSo);
    // A successful import would make this 21. The message count below confirms that the late
    // address got no mail either.
    QCOMPARE(f.folder.scalarList(listid, QStringLiteral("select count(*) from email")).toInt(), 20);
    QCOMPARE(f.folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt(), 20);
    QCOMPARE(f.server.messageCount(), 20);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
PP_TEST_MAIN(TestMainRun)
#include "tst_mainrun.moc"
