/*
 * Drives the job editor through its own widgets and then checks the dialog, the message boxes and
 * the rows of mjob. A test makes its own program folder and a ScriptedUi that records boxes,
 * prepares the editor for create or edit, runs its steps inside the modal loop with runEditor(),
 * and reads back the Outcome and the database. The editor is one shared window, hidden and used
 * again, so what one use leaves behind matters to the next; cleanup() destroys it between tests.
 * An rtn of 1 means the job was saved and 0 that it was not.
 */
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "jobs/frmNewJob.h"
#include "maillists/frmNewList.h"
#include "messages/frmNewMail.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {
// The defaults match no finished run: if the steps destroy the editor, rtn stays -1, which neither
// a test expecting 0 nor one expecting 1 accepts.
struct Outcome {
    bool openAfter = false;  // the editor was still shown after the steps
    int rtn = -1;  // its rtn right after the steps
};

// Runs `steps` inside the editor's modal loop. An editor still open after them
// is noted and then closed by Cancel.
Outcome runEditor(frmNewJob& editor, const std::function<void()>& steps)
{
    Outcome out;
    // The steps may destroy the editor. The guard turns null then, and nothing of the editor is
    // touched afterwards.
    QPointer<frmNewJob> guard(&editor);
    // A zero timer set before exec() fires once the modal loop is running. The lambda may hold the
    // locals by reference because exec() keeps this function from returning meanwhile.
    QTimer::singleShot(0, &editor, [&] {
        steps();
        if (!guard)
            return;
        // Both values are read before the click on Cancel below, which hides the editor and would
        // otherwise decide what the test sees.
        out.openAfter = guard->isVisible();
        out.rtn = guard->rtn;
        if (out.openAfter)
            guard->cmdCancel->click();
    });
    editor.exec();
    return out;
}

// The preparation the main window's New Job command makes.
frmNewJob& prepareCreate()
{
    frmNewJob& f = window<frmNewJob>();
    // The two texts must have no effect in create mode; tests that expect the selectors on their
    // first entry would notice them. This call also empties the name a former use left behind.
    f.SetAttribute(false, 0, QStringLiteral("ignored"), QStringLiteral("ignored"));
    f.InitMlistList();
    f.InitMmsgList();
    return f;
}

// The preparation the main window's Edit Job command makes.
frmNewJob& prepareEdit(const QString& name, qint32 jobid, const QString& mlist, const QString& mmsg)
{
    frmNewJob& f = window<frmNewJob>();
    f.txtJobName->setText(name);
    f.InitMlistList();
    f.InitMmsgList();
    // Comes after the filling, because filling puts a selector back on its first entry and would
    // undo the choice made here.
    f.SetAttribute(true, jobid, mlist, mmsg);
    return f;
}

// The text a selector shows for a record: id 3 named Offer gives 3-Offer, and an empty name gives
// 3-.
QString entry(qint64 id, const QString& name)
{
    return QString::number(id) + QLatin1Char('-') + name;
}

// Selecting everything first makes the typed text replace the current one. Key events take the
// user's way into the box, so a locked selector can refuse them where a direct setText() would not
// be stopped.
void typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

qint64 jobCount(TestProgramFolder& folder)
{
    return folder.scalarSys(QStringLiteral("select count(*) from mjob")).toLongLong();
}

// A deleteLater() waits for an event loop, and none runs between the statements of a test. Sending
// the deferred deletes by hand makes the object go at a known point.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Two false flags mean the dialog never came up, so a test checks shown first and then that
// leftOpen is false.
struct SubDialogRun {
    bool shown = false;  // D was up when its steps were due
    bool leftOpen = false;  // D was still up after them
};

// Runs `steps` on dialog D from the next modal loop; a D still up after them is
// hidden so the test goes on. The timer dies with `scope`.
template <class D>
void whenShown(QObject* scope, SubDialogRun* run, std::function<void(D&)> steps)
{
    // Has to be called before the click that opens D, since that click does not return until D is
    // closed. The timer then fires inside D's own loop. `run` is written later, so it has to
    // outlive the loop.
    QTimer::singleShot(0, scope, [run, steps] {
        D& d = window<D>();
        run->shown = d.isVisible();
        // D did not open: window<D>() may just have made it, hidden. The steps are skipped, as
        // they would act on a dialog the user never saw.
        if (!run->shown)
            return;
        steps(d);
        run->leftOpen = d.isVisible();
        // Hiding a modal dialog ends its exec(). Left open, it would keep the click that opened it
        // from returning and the test would hang.
        if (run->leftOpen)
            d.hide();
    });
}
}

class TestFrmNewJob : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void windowTexts_data();
    void windowTexts();
    void selectorsListEveryRecordById();
    void selectionSetsTooltip();
    void emptyMaillistTable();
    void validations_data();
    void validations();
    void createStoresAsTyped_data();
    void createStoresAsTyped();
    void enterAndEscapeDoNothing();
    void editLocksSelectorsAndButtons();
    void renameStoresAsTyped_data();
    void renameStoresAsTyped();
    void saveUnchangedNameStillUpdates();
    void editOfJobWhoseListIsGone();
    void failingWriteKeepsDialogOpen_data();
    void failingWriteKeepsDialogOpen();
    void unreadableDatabaseWhileFilling();
    void cancelThenCreateStartsEmpty();
    void hiddenBetweenUsesDestroyedByFrame();
    void createListCancelledLeavesSelector();
    void createListSelectsNewList();
    void createListWithUnreadableTypes();
    void createMailCancelledLeavesSelector();
    void createMailSelectsNewMessage();
};

void TestFrmNewJob::cleanup()
{
    // Runs after the test's own folder and ScriptedUi are gone, since they are locals of the test
    // function. The flush that follows removes windows still waiting for a deferred delete, so the
    // next test gets new ones.
    Windows::destroyAll();
    flushDeletes();
}

// A control name ending in tip stands for the control's tooltip. Blanks at the start, at the end
// and inside the texts count, as the comparison is exact.
void TestFrmNewJob::windowTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("Frame2") << "Frame2"
                            << " Step 1 : Enter the Job Name ";
    QTest::newRow("Frame3") << "Frame3"
                            << "Step  2 : Select a Mail List ";
    QTest::newRow("Frame4") << "Frame4"
                            << " Step 3 : Select a Mail Content ";
    QTest::newRow("Label4") << "Label4"
                            << "Instruction";
    QTest::newRow("Label1") << "Label1"
                            << "1. Enter the Job name.";
    QTest::newRow("Label2") << "Label2"
                            << "2. Select a Maillist of the job, or create a new one.";
    QTest::newRow("Label3") << "Label3"
                            << "3. Select an Email Content of the Job, or create a new one.";
    QTest::newRow("cmdList") << "cmdList"
                             << "Create List";
    QTest::newRow("cmdList tip") << "cmdList tip"
                                 << "Create New Maillist";
    QTest::newRow("cmdMail") << "cmdMail"
                             << "Create Mail";
    QTest::newRow("cmdMail tip") << "cmdMail tip"
                                 << "Create New Email";
    QTest::newRow("cmdCancel") << "cmdCancel"
                               << "Cancel";
}

void TestFrmNewJob::windowTexts()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    TestProgramFolder folder;
    ScriptedUi scripted;
    frmNewJob& f = window<frmNewJob>();
    // A name missing from this table gives an empty text, which no data row expects, so a misspelt
    // row fails and does not pass unnoticed.
    const QHash<QString, QString> shown{
        {"Frame2", f.Frame2->title()},  {"Frame3", f.Frame3->title()},         {"Frame4", f.Frame4->title()},
        {"Label4", f.Label4->text()},   {"Label1", f.Label1->text()},          {"Label2", f.Label2->text()},
        {"Label3", f.Label3->text()},   {"cmdList", f.cmdList->text()},        {"cmdList tip", f.cmdList->toolTip()},
        {"cmdMail", f.cmdMail->text()}, {"cmdMail tip", f.cmdMail->toolTip()}, {"cmdCancel", f.cmdCancel->text()},
    };
    QCOMPARE(shown.value(control), text);
    // Making the editor on a folder without lists or messages must not raise a box.
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::selectorsListEveryRecordById()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    // Added against the alphabet, like the two messages below, so an order by name would show as a
    // wrong order.
    const qint64 zeta = folder.addList(QStringLiteral("Zeta"), QStringLiteral("Client"), false);
    const qint64 alpha = folder.addList(QStringLiteral(" Alpha "), QStringLiteral("Client"), false);
    // Leaves listname out, to see how a list without a name is shown: its id and the dash, as
    // entry() gives for an empty name.
    folder.execSys(QStringLiteral("insert into mlist (listtype) values ('Other')"));
    const qint64 unnamed = folder.scalarSys(QStringLiteral("select max(listid) from mlist")).toLongLong();
    const qint64 late = folder.addMessage(QStringLiteral("Winter"));
    const qint64 early = folder.addMessage(QStringLiteral("Autumn's news"));

    frmNewJob& f = prepareCreate();
    // The placeholder and three lists. The placeholder carries id 0, which marks that nothing is
    // chosen.
    QCOMPARE(f.combMlist->count(), 4);
    QCOMPARE(f.combMlist->itemText(0), QStringLiteral("--Select Maillist--"));
    QCOMPARE(f.combMlist->itemData(0).toLongLong(), 0);
    QCOMPARE(f.combMlist->itemText(1), entry(zeta, "Zeta"));
    QCOMPARE(f.combMlist->itemData(1).toLongLong(), zeta);
    QCOMPARE(f.combMlist->itemText(2), entry(alpha, " Alpha "));
    QCOMPARE(f.combMlist->itemData(2).toLongLong(), alpha);
    QCOMPARE(f.combMlist->itemText(3), entry(unnamed, ""));
    QCOMPARE(f.combMlist->itemData(3).toLongLong(), unnamed);
    QCOMPARE(f.combMlist->currentIndex(), 0);

    QCOMPARE(f.combMmsg->count(), 3);
    QCOMPARE(f.combMmsg->itemText(0), QStringLiteral("--Select Email--"));
    QCOMPARE(f.combMmsg->itemData(0).toLongLong(), 0);
    QCOMPARE(f.combMmsg->itemText(1), entry(late, "Winter"));
    QCOMPARE(f.combMmsg->itemText(2), entry(early, "Autumn's news"));
    QCOMPARE(f.combMmsg->itemData(2).toLongLong(), early);
    QCOMPARE(f.combMmsg->currentIndex(), 0);

    // Refilling replaces the entries, never adds to them.
    f.combMlist->setCurrentIndex(2);
    // Removes the list above the chosen one. After the refill Alpha has moved from entry 2 to 1,
    // yet the selector stands on the placeholder: a refill does not restore the former choice.
    folder.execSys(QStringLiteral("delete from mlist where listid=?"), {zeta});
    QVERIFY(f.InitMlistList());
    QCOMPARE(f.combMlist->count(), 3);
    QCOMPARE(f.combMlist->itemText(1), entry(alpha, " Alpha "));
    QCOMPARE(f.combMlist->currentIndex(), 0);
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::selectionSetsTooltip()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 a = folder.addList(QStringLiteral("Customers"), QStringLiteral("Client"), false);
    const qint64 b = folder.addList(QStringLiteral("Partners"), QStringLiteral("Client"), false);
    const qint64 m = folder.addMessage(QStringLiteral("Offer"));

    frmNewJob& f = prepareCreate();
    // The tooltip is right after filling already, before any choice is made.
    QCOMPARE(f.combMlist->toolTip(), QStringLiteral("--Select Maillist--"));
    QCOMPARE(f.combMmsg->toolTip(), QStringLiteral("--Select Email--"));

    f.combMlist->setCurrentIndex(2);
    QCOMPARE(f.combMlist->toolTip(), entry(b, "Partners"));
    // The user's pick by keyboard.
    f.show();
    // From entry 2 up to entry 1. The key takes the user's way, where the line before changed the
    // index from code.
    QTest::keyClick(f.combMlist, Qt::Key_Up);
    QCOMPARE(f.combMlist->currentText(), entry(a, "Customers"));
    QCOMPARE(f.combMlist->toolTip(), entry(a, "Customers"));
    QTest::keyClick(f.combMmsg, Qt::Key_Down);
    QCOMPARE(f.combMmsg->toolTip(), entry(m, "Offer"));
    f.cmdCancel->click();
}

void TestFrmNewJob::emptyMaillistTable()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addMessage(QStringLiteral("Hello"));
    frmNewJob& f = prepareCreate();
    QCOMPARE(f.combMlist->count(), 1);
    QCOMPARE(f.combMlist->currentText(), QStringLiteral("--Select Maillist--"));

    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(QStringLiteral("First job"));
        f.combMmsg->setCurrentIndex(1);
        // Clicked twice: the first refusal has to leave the editor open and able to refuse again
        // in the same way, hence two equal boxes below.
        f.cmdOK->click();
        f.cmdOK->click();
    });
    QVERIFY(out.openAfter);
    QCOMPARE(out.rtn, 0);
    QCOMPARE(scripted.boxTexts(), QStringList({"Please a maillist.", "Please a maillist."}));
    QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
    QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
    QCOMPARE(jobCount(folder), 0);
}

void TestFrmNewJob::validations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mlist");  // "placeholder", "entry" or a text typed in
    QTest::addColumn<QString>("mmsg");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");

    // All three inputs are missing, and the box about the name has to win. The later rows fix the
    // rest of the order: maillist before message.
    QTest::newRow("empty name before everything") << ""
                                                  << "placeholder"
                                                  << "placeholder"
                                                  << "Job Name cannot be empty !"
                                                  << "Job Manager";
    QTest::newRow("empty name, all chosen") << ""
                                            << "entry"
                                            << "entry"
                                            << "Job Name cannot be empty !"
                                            << "Job Manager";
    QTest::newRow("no maillist before no message") << "Job"
                                                   << "placeholder"
                                                   << "placeholder"
                                                   << "Please a maillist."
                                                   << "Pelicanpost";
    // Text typed into the selector is no choice, even though the box is not empty.
    QTest::newRow("maillist typed") << "Job"
                                    << "my own list"
                                    << "entry"
                                    << "Please a maillist."
                                    << "Pelicanpost";
    // Typing over a picked entry has to undo the pick. Otherwise the job would be stored with a
    // list the box no longer shows.
    QTest::newRow("maillist typed after picking") << "Job"
                                                  << "picked then changed"
                                                  << "entry"
                                                  << "Please a maillist."
                                                  << "Pelicanpost";
    QTest::newRow("no message") << "Job"
                                << "entry"
                                << "placeholder"
                                << "Please a mail content."
                                << "Pelicanpost";
    QTest::newRow("message typed") << "Job"
                                   << "entry"
                                   << "some mail"
                                   << "Please a mail content."
                                   << "Pelicanpost";
}

void TestFrmNewJob::validations()
{
    QFETCH(QString, name);
    QFETCH(QString, mlist);
    QFETCH(QString, mmsg);
    QFETCH(QString, message);
    QFETCH(QString, title);
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addList(QStringLiteral("Customers"));
    folder.addMessage(QStringLiteral("Offer"));
    frmNewJob& f = prepareCreate();

    // Brings a selector into the state a data row names. For the placeholder nothing is done, as
    // prepareCreate() left it there.
    const auto choose = [](QComboBox* box, const QString& how) {
        if (how == QLatin1String("entry")) {
            box->setCurrentIndex(1);
        } else if (how == QLatin1String("picked then changed")) {
            box->setCurrentIndex(1);
            // Replaces the whole picked entry, id included, by a lone x.
            typeInto(box, QStringLiteral("x"));
        } else if (how != QLatin1String("placeholder")) {
            typeInto(box, how);
        }
    };
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(name);
        choose(f.combMlist, mlist);
        choose(f.combMmsg, mmsg);
        f.cmdOK->click();
        // The box leaves everything as typed.
        QCOMPARE(f.txtJobName->text(), name);
    });
    QVERIFY(out.openAfter);
    QCOMPARE(out.rtn, 0);
    // One box for one click: checking stops at the first input that is missing.
    QCOMPARE(scripted.boxes.size(), 1);
    QCOMPARE(scripted.lastBox().text, message);
    QCOMPARE(scripted.lastBox().title, title);
    QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
    QCOMPARE(jobCount(folder), 0);
}

void TestFrmNewJob::createStoresAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Spring sale";
    // A name of blanks is not an empty name: it passes the check and is stored untrimmed.
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("leading and trailing blanks") << "  padded ";
    QTest::newRow("single quotes") << "O'Brien's ''best'' job";
    // Has to arrive in the table as plain text. Were it run as a statement, the job made
    // beforehand would be gone and the count of 2 below would fail.
    QTest::newRow("statement text") << "x'); delete from mjob; --";
}

void TestFrmNewJob::createStoresAsTyped()
{
    QFETCH(QString, name);
    TestProgramFolder folder;
    ScriptedUi scripted;
    // Put in front of the list the test picks, so storing the first list instead of the chosen one
    // would be noticed.
    folder.addList(QStringLiteral("First"));
    const qint64 list = folder.addList(QStringLiteral("Second"));
    const qint64 msg = folder.addMessage(QStringLiteral("Only"));
    const qint64 other = folder.addJob(QStringLiteral("Existing"), list, msg);
    frmNewJob& f = prepareCreate();
    // A prepared create carries no job id, which is what tells it from an edit.
    QCOMPARE(f.jobid, 0);
    QVERIFY(!f.isEdit);

    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(name);
        f.combMlist->setCurrentIndex(2);
        f.combMmsg->setCurrentIndex(1);
        f.cmdOK->click();
    });
    QVERIFY(!out.openAfter);
    QCOMPARE(out.rtn, 1);
    // rtn has to keep its value once the modal loop has ended, as that is when a caller can read
    // it.
    QCOMPARE(f.rtn, 1);
    QVERIFY(scripted.boxes.isEmpty());
    QCOMPARE(jobCount(folder), 2);
    Connection c(ConnStr::sysFile());
    // Leaves out the job that was there before, so the row left is the new one.
    const auto rs = c.select(QStringLiteral("select jobname, listid, msgid, last_mid, progress from mjob "
                                            "where jobid<>?"),
                             {other});
    QCOMPARE(rs->RecordCount(), 1);
    QCOMPARE(rs->value("jobname").toString(), name);
    QCOMPARE(rs->value("listid").toLongLong(), list);
    QCOMPARE(rs->value("msgid").toLongLong(), msg);
    // A new job starts with last_mid 0 and no progress at all: null, not 0.
    QCOMPARE(rs->value("last_mid").toLongLong(), 0);
    QVERIFY(rs->value("progress").isNull());
    QCOMPARE(folder.scalarSys(QStringLiteral("select jobname from mjob where jobid=?"), {other}).toString(),
             QStringLiteral("Existing"));
}

void TestFrmNewJob::enterAndEscapeDoNothing()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addList(QStringLiteral("List"));
    folder.addMessage(QStringLiteral("Mail"));
    frmNewJob& f = prepareCreate();
    const Outcome out = runEditor(f, [&] {
        // Everything is filled in validly, so a key press that reached the Create button would
        // store a job and the count of 0 below would fail.
        f.txtJobName->setText(QStringLiteral("Job"));
        f.combMlist->setCurrentIndex(1);
        f.combMmsg->setCurrentIndex(1);
        f.txtJobName->setFocus();
        // Return in a dialog normally presses the default button, and Escape normally closes it.
        // Neither may happen here, and Escape is tried on the button as well.
        QTest::keyClick(f.txtJobName, Qt::Key_Return);
        QTest::keyClick(f.txtJobName, Qt::Key_Escape);
        f.cmdOK->setFocus();
        QTest::keyClick(f.cmdOK, Qt::Key_Escape);
    });
    QVERIFY(out.openAfter);
    QCOMPARE(jobCount(folder), 0);
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::editLocksSelectorsAndButtons()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 a = folder.addList(QStringLiteral("Customers"));
    // The second list and the first message are chosen on purpose: Up and Down each have an entry
    // to move to, so it is the lock that keeps the selectors still.
    const qint64 b = folder.addList(QStringLiteral("Partners"));
    const qint64 m = folder.addMessage(QStringLiteral("Offer"));
    folder.addMessage(QStringLiteral("Other"));
    const qint64 job = folder.addJob(QStringLiteral("Job one"), b, m);

    frmNewJob& f = prepareEdit(QStringLiteral("Job one"), qint32(job), entry(b, "Partners"), entry(m, "Offer"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Edit Job"));
    QCOMPARE(f.cmdOK->text(), QStringLiteral("Save"));
    QCOMPARE(f.txtJobName->text(), QStringLiteral("Job one"));
    QCOMPARE(f.jobid, qint32(job));
    QVERIFY(f.isEdit);
    QCOMPARE(f.rtn, 0);
    QCOMPARE(f.combMlist->currentText(), entry(b, "Partners"));
    QCOMPARE(f.combMmsg->currentText(), entry(m, "Offer"));
    QVERIFY(!f.cmdList->isEnabled());
    QVERIFY(!f.cmdMail->isEnabled());
    QVERIFY(f.combMlist->isLocked());
    QVERIFY(f.combMmsg->isLocked());

    // The user cannot move a locked selector or type into it.
    f.show();
    QTest::keyClick(f.combMlist, Qt::Key_Up);
    QTest::keyClick(f.combMmsg, Qt::Key_Down);
    // Typing is tried apart from the arrow keys, since the text field inside the selector takes
    // key presses of its own.
    QTest::keyClicks(f.combMlist->lineEdit(), QStringLiteral("zz"));
    QCOMPARE(f.combMlist->currentText(), entry(b, "Partners"));
    QCOMPARE(f.combMmsg->currentText(), entry(m, "Offer"));
    f.cmdCancel->click();

    // Create mode unlocks them again.
    prepareCreate();
    QCOMPARE(f.windowTitle(), QStringLiteral("Create Job"));
    QCOMPARE(f.cmdOK->text(), QStringLiteral("Create"));
    QVERIFY(f.cmdList->isEnabled());
    QVERIFY(f.cmdMail->isEnabled());
    // The lock belongs to the use and not to the window: the same editor has to be free again for
    // the next create.
    QVERIFY(!f.combMlist->isLocked());
    QVERIFY(!f.combMmsg->isLocked());
    QCOMPARE(f.jobid, 0);
    f.show();
    // Filling put the selector on the placeholder, so Down reaches the first list. This shows that
    // the lock is really off, beyond what isLocked() says.
    QTest::keyClick(f.combMlist, Qt::Key_Down);
    QCOMPARE(f.combMlist->currentText(), entry(a, "Customers"));
    f.cmdCancel->click();
}

void TestFrmNewJob::renameStoresAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Renamed";
    QTest::newRow("single quotes") << "It's Tom's ''job''";
    QTest::newRow("blanks only") << "  ";
}

void TestFrmNewJob::renameStoresAsTyped()
{
    QFETCH(QString, name);
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l1 = folder.addList(QStringLiteral("L1"));
    const qint64 l2 = folder.addList(QStringLiteral("L2"));
    const qint64 m1 = folder.addMessage(QStringLiteral("M1"));
    const qint64 m2 = folder.addMessage(QStringLiteral("M2"));
    // A second job with another list and message, so an update that hit too many rows would change
    // it.
    const qint64 kept = folder.addJob(QStringLiteral("Kept"), l1, m1);
    const qint64 job = folder.addJob(QStringLiteral("Before"), l2, m2);

    frmNewJob& f = prepareEdit(QStringLiteral("Before"), qint32(job), entry(l2, "L2"), entry(m2, "M2"));
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(name);
        f.cmdOK->click();
    });
    QVERIFY(!out.openAfter);
    QCOMPARE(out.rtn, 1);
    QVERIFY(scripted.boxes.isEmpty());
    Connection c(ConnStr::sysFile());
    // Ordered by id, so row 0 is the job that must stay as it was and row 1 the renamed one.
    const auto rs = c.select(QStringLiteral("select jobid, jobname, listid, msgid from mjob order by jobid"));
    QCOMPARE(rs->RecordCount(), 2);
    QCOMPARE(rs->valueAt(0, 0).toLongLong(), kept);
    QCOMPARE(rs->valueAt(0, 1).toString(), QStringLiteral("Kept"));
    QCOMPARE(rs->valueAt(1, 1).toString(), name);
    // The rename leaves list and message as they were.
    QCOMPARE(rs->valueAt(1, 2).toLongLong(), l2);
    QCOMPARE(rs->valueAt(1, 3).toLongLong(), m2);
}

void TestFrmNewJob::saveUnchangedNameStillUpdates()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("L"));
    const qint64 m = folder.addMessage(QStringLiteral("M"));
    const qint64 job = folder.addJob(QStringLiteral("Same"), l, m);
    folder.execSys(QStringLiteral("create table seen (jobid integer, jobname text, listid integer, msgid integer)"));
    // Saving an unchanged name leaves no trace in mjob itself. The trigger notes each updated row,
    // and SQLite fires it even when the values stay the same.
    folder.execSys(QStringLiteral("create trigger note_update after update on mjob begin "
                                  "insert into seen values (new.jobid, new.jobname, new.listid, new.msgid); end"));

    frmNewJob& f = prepareEdit(QStringLiteral("Same"), qint32(job), entry(l, "L"), entry(m, "M"));
    const Outcome out = runEditor(f, [&] { f.cmdOK->click(); });
    QCOMPARE(out.rtn, 1);
    QVERIFY(!out.openAfter);
    Connection c(ConnStr::sysFile());
    const auto rs = c.select(QStringLiteral("select jobid, jobname, listid, msgid from seen"));
    // One row in the log: the save wrote once, and to this job alone.
    QCOMPARE(rs->RecordCount(), 1);
    QCOMPARE(rs->value("jobid").toLongLong(), job);
    QCOMPARE(rs->value("jobname").toString(), QStringLiteral("Same"));
    QCOMPARE(rs->value("listid").toLongLong(), l);
    QCOMPARE(rs->value("msgid").toLongLong(), m);
}

void TestFrmNewJob::editOfJobWhoseListIsGone()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("Gone"));
    const qint64 m = folder.addMessage(QStringLiteral("M"));
    const qint64 job = folder.addJob(QStringLiteral("Orphan"), l, m);
    // Deleted before the editor is filled, so the selector has no entry for the job's list.
    folder.execSys(QStringLiteral("delete from mlist"));

    frmNewJob& f = prepareEdit(QStringLiteral("Orphan"), qint32(job), entry(l, "Gone"), entry(m, "M"));
    // The text given to SetAttribute() is shown although it matches no entry.
    QCOMPARE(f.combMlist->currentText(), entry(l, "Gone"));
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(QStringLiteral("Orphan renamed"));
        f.cmdOK->click();
    });
    QCOMPARE(out.rtn, 1);
    QVERIFY(scripted.boxes.isEmpty());
    QCOMPARE(folder.scalarSys(QStringLiteral("select jobname from mjob where jobid=?"), {job}).toString(),
             QStringLiteral("Orphan renamed"));
    // The save must keep the stored list id and not take 0 or another id from a selector that has
    // no matching entry.
    QCOMPARE(folder.scalarSys(QStringLiteral("select listid from mjob where jobid=?"), {job}).toLongLong(), l);
}

void TestFrmNewJob::failingWriteKeepsDialogOpen_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("description");
    QTest::newRow("create, table gone") << false << "drop"
                                        << "no such table";
    QTest::newRow("rename, table gone") << true << "drop"
                                        << "no such table";
    QTest::newRow("create, database locked") << false << "lock"
                                             << "locked";
}

void TestFrmNewJob::failingWriteKeepsDialogOpen()
{
    QFETCH(bool, edit);
    QFETCH(QString, how);
    QFETCH(QString, description);
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("L"));
    const qint64 m = folder.addMessage(QStringLiteral("M"));
    const qint64 job = folder.addJob(QStringLiteral("Old name"), l, m);
    // Prepared while the database is still whole, so the write is what fails and not the filling.
    frmNewJob& f = edit ? prepareEdit(QStringLiteral("Old name"), qint32(job), entry(l, "L"), entry(m, "M"))
                        : prepareCreate();

    std::unique_ptr<Connection> holder;
    if (how == QLatin1String("drop")) {
        folder.execSys(QStringLiteral("drop table mjob"));
    } else {
        // A second connection holds the database for itself, so the insert meets a lock. The
        // connection has to live until the editor is done.
        holder = std::make_unique<Connection>(ConnStr::sysFile());
        holder->execute(QStringLiteral("begin exclusive"));
    }
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(QStringLiteral("New name"));
        // In edit mode the selectors are set already and locked.
        if (!edit) {
            f.combMlist->setCurrentIndex(1);
            f.combMmsg->setCurrentIndex(1);
        }
        f.cmdOK->click();
        // A refused write must not cost the user what was typed, so it can be tried again.
        QCOMPARE(f.txtJobName->text(), QStringLiteral("New name"));
    });
    QVERIFY(out.openAfter);
    QCOMPARE(out.rtn, 0);
    QCOMPARE(f.rtn, 0);
    QCOMPARE(scripted.boxes.size(), 1);
    QVERIFY2(scripted.lastBox().text.contains(description, Qt::CaseInsensitive), qPrintable(scripted.lastBox().text));
    // The box shows the description alone, without an error number in front.
    QVERIFY(!scripted.lastBox().text.startsWith(QLatin1String("Error #")));
    QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
    QCOMPARE(scripted.lastBox().buttons, Ui::Ok);
    if (holder) {
        // The lock has to go first: the count and the name below are read over other connections,
        // which it would keep out. In the drop cases there is no table left to check.
        holder->execute(QStringLiteral("rollback"));
        holder.reset();
        QCOMPARE(jobCount(folder), 1);
        QCOMPARE(folder.scalarSys(QStringLiteral("select jobname from mjob")).toString(), QStringLiteral("Old name"));
    }
}

void TestFrmNewJob::unreadableDatabaseWhileFilling()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("L"));
    const qint64 m = folder.addMessage(QStringLiteral("M"));
    frmNewJob& f = prepareCreate();
    f.combMlist->setCurrentIndex(1);
    // Just the message table goes, so the two fills below show that one selector can fail while
    // the other still loads.
    folder.execSys(QStringLiteral("drop table mmsg"));

    QVERIFY(f.InitMlistList());
    QVERIFY(!f.InitMmsgList());
    QCOMPARE(scripted.boxes.size(), 1);
    QVERIFY2(scripted.lastBox().text.contains(QLatin1String("mmsg")), qPrintable(scripted.lastBox().text));
    QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
    // The message selector keeps what it held.
    QCOMPARE(f.combMmsg->count(), 2);
    QCOMPARE(f.combMmsg->itemText(1), entry(m, "M"));
    QCOMPARE(f.combMlist->itemText(1), entry(l, "L"));

    // Now the file itself is missing. The fill has to fail with a second box and again leave the
    // old entries in place.
    QVERIFY(QFile::remove(folder.file(QStringLiteral("sys.mdb"))));
    QVERIFY(!f.InitMlistList());
    QCOMPARE(scripted.boxes.size(), 2);
    QCOMPARE(f.combMlist->count(), 2);
    // SQLite by default makes an empty database when it opens a missing file. The attempt to read
    // must not do that.
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("sys.mdb"))));
}

void TestFrmNewJob::cancelThenCreateStartsEmpty()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("L"));
    const qint64 m = folder.addMessage(QStringLiteral("M"));
    frmNewJob& first = prepareCreate();
    const Outcome out = runEditor(first, [&] {
        first.txtJobName->setText(QStringLiteral("Half done"));
        first.combMlist->setCurrentIndex(1);
        // Leaves a text that is no entry, so the preparation has to clear the typed text as well
        // as the index.
        typeInto(first.combMmsg, QStringLiteral("typed over"));
        first.cmdCancel->click();
    });
    QVERIFY(!out.openAfter);
    QCOMPARE(out.rtn, 0);
    QCOMPARE(jobCount(folder), 0);
    QVERIFY(!first.isVisible());
    // Hidden, not gone: the state is still there until the next preparation.
    QCOMPARE(first.txtJobName->text(), QStringLiteral("Half done"));
    QCOMPARE(first.combMmsg->currentText(), QStringLiteral("typed over"));
    // Called alone, without the filling, to show that it empties the name and resets both
    // selectors by itself.
    first.SetAttribute(false, 0, QString(), QString());
    QCOMPARE(first.txtJobName->text(), QString());
    QCOMPARE(first.combMlist->currentText(), QStringLiteral("--Select Maillist--"));
    QCOMPARE(first.combMmsg->currentText(), QStringLiteral("--Select Email--"));
    // Makes the editor dirty again, so the checks after prepareCreate() do not pass just because
    // the call above had cleaned it.
    first.txtJobName->setText(QStringLiteral("Half done"));

    frmNewJob& again = prepareCreate();
    // The same window serves both uses, which is why leftovers have to be cleared at all.
    QCOMPARE(&again, &first);
    QCOMPARE(again.txtJobName->text(), QString());
    QCOMPARE(again.combMlist->currentIndex(), 0);
    QCOMPARE(again.combMlist->currentText(), QStringLiteral("--Select Maillist--"));
    QCOMPARE(again.combMmsg->currentIndex(), 0);
    QCOMPARE(again.combMmsg->currentText(), QStringLiteral("--Select Email--"));

    // A successful create is followed by an empty editor too.
    runEditor(again, [&] {
        again.txtJobName->setText(QStringLiteral("Done"));
        again.combMlist->setCurrentIndex(1);
        again.combMmsg->setCurrentIndex(1);
        again.cmdOK->click();
    });
    QCOMPARE(jobCount(folder), 1);
    // An edit is prepared but not run. It leaves a name and locked selectors behind, which the
    // next create has to clear.
    prepareEdit(QStringLiteral("Done"), 1, entry(l, "L"), entry(m, "M"));
    frmNewJob& third = prepareCreate();
    QCOMPARE(third.txtJobName->text(), QString());
    QCOMPARE(third.combMlist->currentText(), QStringLiteral("--Select Maillist--"));
    QCOMPARE(third.combMmsg->currentText(), QStringLiteral("--Select Email--"));
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::hiddenBetweenUsesDestroyedByFrame()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addList(QStringLiteral("L"));
    folder.addMessage(QStringLiteral("M"));
    QPointer<frmNewJob> first = &prepareCreate();
    runEditor(*first, [&] { first->cmdCancel->click(); });
    // Would carry out a deletion that Cancel had asked for. As the pointer still holds afterwards,
    // Cancel hides the editor and no more.
    flushDeletes();
    QVERIFY(first);
    QVERIFY(windowExists<frmNewJob>());

    prepareCreate();
    QCOMPARE(&window<frmNewJob>(), first.data());
    const Outcome out = runEditor(*first, [&] {
        first->txtJobName->setText(QStringLiteral("Closed by the frame"));
        // Closing takes the way of the window frame's button and not that of Cancel. It ends the
        // loop with nothing saved, and then the window is destroyed.
        first->close();
    });
    QVERIFY(!out.openAfter);
    QCOMPARE(out.rtn, 0);
    // The deletion is deferred, so the pointer can be expected null just after this flush.
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(!windowExists<frmNewJob>());
    QCOMPARE(jobCount(folder), 0);

    // The next use makes it anew, its selectors loaded.
    frmNewJob& fresh = window<frmNewJob>();
    // Making the window fills the selectors without the Init calls: the placeholder and one record
    // in each.
    QCOMPARE(fresh.combMlist->count(), 2);
    QCOMPARE(fresh.combMmsg->count(), 2);
    QCOMPARE(fresh.txtJobName->text(), QString());
    QVERIFY(!fresh.testAttribute(Qt::WA_DeleteOnClose));
}

void TestFrmNewJob::createListCancelledLeavesSelector()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addList(QStringLiteral("A"));
    const qint64 b = folder.addList(QStringLiteral("B"));
    frmNewJob& f = prepareCreate();
    f.combMlist->setCurrentIndex(2);
    // What an earlier use left behind in the maillist dialog.
    window<frmNewList>().Text1->setText(QStringLiteral("left over"));
    // A leftover 1 would look like a list just created. Opening the dialog has to set it back to
    // 0, or a cancel would be taken for a success.
    window<frmNewList>().rtn = 1;

    // Differs from the empty text expected later, so a dialog whose steps never ran cannot pass.
    QString nameShown = QStringLiteral("?");
    QString typeShown;
    int rtnShown = -1;
    SubDialogRun run;
    // Owns the timer. When the test function returns, a timer that has not fired goes with it and
    // cannot write to a `run` that is gone.
    QObject scope;
    const Outcome out = runEditor(f, [&] {
        whenShown<frmNewList>(&scope, &run, [&](frmNewList& d) {
            nameShown = d.Text1->text();
            typeShown = d.Combo1->currentText();
            rtnShown = d.rtn;
            d.Command2->click();
        });
        f.cmdList->click();
    });
    QVERIFY(run.shown);
    QVERIFY(!run.leftOpen);
    QCOMPARE(nameShown, QString());
    QCOMPARE(typeShown, QStringLiteral("Customer"));
    QCOMPARE(rtnShown, 0);
    QVERIFY(out.openAfter);
    // No refill is visible after a cancel: the placeholder, A and B are there and B is still
    // chosen.
    QCOMPARE(f.combMlist->count(), 3);
    QCOMPARE(f.combMlist->currentIndex(), 2);
    QCOMPARE(f.combMlist->currentText(), entry(b, "B"));
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mlist")).toLongLong(), 2);
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::createListSelectsNewList()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 m = folder.addMessage(QStringLiteral("Mail"));
    frmNewJob& f = prepareCreate();
    QCOMPARE(f.combMlist->count(), 1);

    SubDialogRun run;
    QObject scope;
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(QStringLiteral("Job"));
        f.combMmsg->setCurrentIndex(1);
        // Refused, because there is no maillist yet; this gives the one box expected below. The
        // same button works after the list is made, without entering the name or message again.
        f.cmdOK->click();
        whenShown<frmNewList>(&scope, &run, [&](frmNewList& d) {
            // The apostrophe has to survive the insert and the reading back into the selector.
            d.Text1->setText(QStringLiteral("It's new"));
            d.Command3->click();
        });
        f.cmdList->click();
        // Closing the inner dialog must not close the editor as well.
        QVERIFY(f.isVisible());
        f.cmdOK->click();
    });
    QVERIFY(run.shown);
    QVERIFY(!run.leftOpen);
    const qint64 created = folder.scalarSys(QStringLiteral("select max(listid) from mlist")).toLongLong();
    QCOMPARE(folder.scalarSys(QStringLiteral("select listname from mlist where listid=?"), {created}).toString(),
             QStringLiteral("It's new"));
    QCOMPARE(f.combMlist->count(), 2);
    // The new list is chosen by itself. It sits at index 1, behind the placeholder, as the table
    // was empty before.
    QCOMPARE(f.combMlist->currentIndex(), 1);
    QCOMPARE(f.combMlist->currentText(), entry(created, "It's new"));
    QCOMPARE(f.combMlist->toolTip(), entry(created, "It's new"));
    QCOMPARE(scripted.boxTexts(), QStringList({"Please a maillist."}));
    QCOMPARE(out.rtn, 1);
    QCOMPARE(folder.scalarSys(QStringLiteral("select listid from mjob")).toLongLong(), created);
    QCOMPARE(folder.scalarSys(QStringLiteral("select msgid from mjob")).toLongLong(), m);
}

void TestFrmNewJob::createListWithUnreadableTypes()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    folder.addMessage(QStringLiteral("Mail"));
    frmNewJob& f = prepareCreate();
    // Dropped after the editor was filled, so the failure arises when the button is clicked.
    folder.execSys(QStringLiteral("drop table mlist"));

    SubDialogRun run;
    QObject scope;
    const Outcome out = runEditor(f, [&] {
        // Closes the maillist dialog should it come up after all.
        whenShown<frmNewList>(&scope, &run, [](frmNewList& d) { d.Command2->click(); });
        f.cmdList->click();
        // Checked as soon as the click returns: the error is told at once, in place of opening the
        // maillist dialog.
        QCOMPARE(scripted.boxes.size(), 1);
    });
    QVERIFY(!run.shown);
    QVERIFY(out.openAfter);
    QVERIFY2(scripted.lastBox().text.contains(QLatin1String("mlist")), qPrintable(scripted.lastBox().text));
    QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
    // The selector still has its placeholder alone, as before the failed click.
    QCOMPARE(f.combMlist->count(), 1);
}

void TestFrmNewJob::createMailCancelledLeavesSelector()
{
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 m1 = folder.addMessage(QStringLiteral("One"));
    folder.addMessage(QStringLiteral("Two"));
    frmNewJob& f = prepareCreate();
    f.combMmsg->setCurrentIndex(1);
    // An earlier use of the message editor edited a stored message.
    window<frmNewMail>().SetAttribute(true);
    window<frmNewMail>().txtSubject->setText(QStringLiteral("left over"));
    // The message editor is left in edit mode, with a subject and with rtn 1. The click has to
    // clear all three before the dialog shows.
    window<frmNewMail>().rtn = 1;

    QString subjectShown = QStringLiteral("?");
    QString captionShown;
    int rtnShown = -1;
    SubDialogRun run;
    QObject scope;
    const Outcome out = runEditor(f, [&] {
        whenShown<frmNewMail>(&scope, &run, [&](frmNewMail& d) {
            subjectShown = d.txtSubject->text();
            captionShown = d.windowTitle();
            // Read before Cancel is clicked, so the value shows the preparation and not the
            // outcome.
            rtnShown = d.rtn;
            d.cmdCancel->click();
        });
        f.cmdMail->click();
    });
    QVERIFY(run.shown);
    QVERIFY(!run.leftOpen);
    QCOMPARE(subjectShown, QString());
    QCOMPARE(captionShown, QStringLiteral("Create Email"));
    QVERIFY(!window<frmNewMail>().isEdit);
    QCOMPARE(rtnShown, 0);
    QVERIFY(out.openAfter);
    // The placeholder and two messages, with the earlier choice kept.
    QCOMPARE(f.combMmsg->count(), 3);
    QCOMPARE(f.combMmsg->currentIndex(), 1);
    QCOMPARE(f.combMmsg->currentText(), entry(m1, "One"));
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toLongLong(), 2);
    QVERIFY(scripted.boxes.isEmpty());
}

void TestFrmNewJob::createMailSelectsNewMessage()
{
    // Longer than the box: the box shows its start, with the id.
    const QString subject = QStringLiteral(
        "Tom's offer for Dear %%FIRSTNAME%% of %%COMPANY%%, with the spring prices and more");
    TestProgramFolder folder;
    ScriptedUi scripted;
    const qint64 l = folder.addList(QStringLiteral("List"));
    folder.addMessage(QStringLiteral("Old"));
    frmNewJob& f = prepareCreate();

    SubDialogRun run;
    QObject scope;
    const Outcome out = runEditor(f, [&] {
        f.txtJobName->setText(QStringLiteral("Job"));
        f.combMlist->setCurrentIndex(1);
        whenShown<frmNewMail>(&scope, &run, [&](frmNewMail& d) {
            // The dialog is filled with a subject, a sender name and a sender address, which is
            // enough for it to store the message.
            d.txtSubject->setText(subject);
            d.txtSendername->setText(QStringLiteral("Tom"));
            d.txtSendermail->setText(QStringLiteral("tom@example.test"));
            d.cmdOK->click();
        });
        f.cmdMail->click();
        QVERIFY(f.isVisible());
        f.cmdOK->click();
    });
    QVERIFY(run.shown);
    QVERIFY(!run.leftOpen);
    const qint64 created = folder.scalarSys(QStringLiteral("select max(msgid) from mmsg")).toLongLong();
    QCOMPARE(folder.scalarSys(QStringLiteral("select subject from mmsg where msgid=?"), {created}).toString(), subject);
    QCOMPARE(f.combMmsg->count(), 3);
    // Entries follow the ids, so the new message comes last: the placeholder is 0, the old message
    // 1.
    QCOMPARE(f.combMmsg->currentIndex(), 2);
    QCOMPARE(f.combMmsg->currentText(), entry(created, subject));
    QCOMPARE(f.combMmsg->toolTip(), entry(created, subject));
    // Checks the premise of the next line: the text is wider than the field, so one end of it has
    // to be cut off.
    QVERIFY(f.combMmsg->lineEdit()->width() < f.combMmsg->fontMetrics().horizontalAdvance(f.combMmsg->currentText()));
    // A text field scrolls to keep its cursor in view. With the cursor at 0 the start is visible,
    // and with it the id.
    QCOMPARE(f.combMmsg->lineEdit()->cursorPosition(), 0);
    QCOMPARE(out.rtn, 1);
    QVERIFY(scripted.boxes.isEmpty());
    // The job refers to the message made while the editor was open, and below to the list picked
    // before that.
    QCOMPARE(folder.scalarSys(QStringLiteral("select msgid from mjob")).toLongLong(), created);
    QCOMPARE(folder.scalarSys(QStringLiteral("select listid from mjob")).toLongLong(), l);
}

PP_TEST_MAIN(TestFrmNewJob)
#include "tst_frmnewjob.moc"
