// The message manager, opened from the main window as a user opens it, with the
// message editor, the test send to the real SMTP test server and the job search.
#include "FoldCases.h"
#include "ScriptedUi.h"
#include "StoredSettings.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestSmtpServer.h"
#include "jobs/JobList.h"
#include "messages/frmMgrMsg.h"
#include "messages/frmNewMail.h"
#include "messages/frmSend.h"
#include "sendmail/SendMail.h"
#include "settings/frmPinfo.h"
#include "tests/jobs/MainStart.h"
#include "widgets/ReportList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// What each test needs around the main window. Members are destroyed in reverse order after the
// destructor body, so the folder, declared first, goes last.
struct Fixture {
    TestProgramFolder folder;
    ScriptedUi scripted;
    // Does not listen by itself: a test that sends mail calls start() and then stores hostPort()
    // as the SMTP setting.
    TestSmtpServer server;
    // The sort directions live as long as the program: each test starts from the first run's.
    Fixture() { frmMgrMsg::SortFlags = {}; }
    // The body runs before any member is destroyed, so the windows go while their folder, the
    // scripted boxes and the server still exist.
    ~Fixture() { Windows::destroyAll(); }
};

// Opens the manager through `open` (a toolbar button or a menu item of the main
// window), runs `act` on it while it is shown modally, then closes it by its frame.
void withManager(QAction* open, const std::function<void(frmMgrMsg&)>& act)
{
    // Set by the callback, to tell a manager that ran from one that never opened.
    bool ran = false;
    // Registered before the trigger, because trigger() does not return until the modal window is
    // closed. That also keeps the reference to `ran` valid during the callback.
    whenShown<frmMgrMsg>([&ran, act](frmMgrMsg& manager) {
        QVERIFY(manager.isModal());
        // A failed check inside `act` returns from `act` alone. The failure is recorded and the
        // manager is still closed below, so the test does not hang in the modal loop.
        act(manager);
        ran = true;
        // `act` may have closed the window itself.
        if (manager.isVisible())
            manager.close();
    });
    open->trigger();
    // A failure here leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    QVERIFY2(ran, "the manager did not open");
}

// Most tests come in by the toolbar; button 3 is the Mail Manager, as opensFromTheMainWindow()
// checks by its caption.
void withManager(Main& m, const std::function<void(frmMgrMsg&)>& act)
{
    withManager(m.ToolbarButton(3), act);
}

// Reads the rows in their present order on screen, so comparing the result checks both the content
// and the sorting.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

QString selectedSubject(const frmMgrMsg& manager)
{
    const QTreeWidgetItem* row = manager.ListView1->selectedRow();
    // A marker instead of an empty string, so that no selection cannot be mistaken for a row with
    // an empty subject.
    return row ? row->text(0) : QStringLiteral("<none>");
}

// Picks the row by its exact subject. With several equal subjects the last one stays selected;
// with none the selection is unchanged, so a mistyped subject shows up in later checks.
void selectRow(frmMgrMsg& manager, const QString& subject)
{
    for (int i = 0; i < manager.ListView1->topLevelItemCount(); ++i)
        if (manager.ListView1->topLevelItem(i)->text(0) == subject)
            manager.ListView1->setCurrentItem(manager.ListView1->topLevelItem(i));
}

// Type 0 looks in the subject and 1 in the sender name. Setting the text and the field does not
// search yet; the click does.
void search(frmMgrMsg& manager, int type, const QString& text)
{
    manager.combType->setCurrentIndex(type);
    manager.txtSearch->setText(text);
    manager.cmdSearch->click();
}

// The rows of the list and the jobs as they are stored, and what the main window shows of them.
QString snapshot(Fixture& f, Main& m, qint64 listid)
{
    // Everything is put into one string, so two snapshots can be compared at once and a difference
    // shows in the failure text.
    QStringList parts;
    // Null is written as ~ to keep it apart from an empty text. Without ifnull a single null would
    // turn the whole joined row into null, and group_concat would leave that row out.
    for (const char* sql :
         {"select group_concat(jobid||'|'||ifnull(progress,'~')||'|'||total||'|'||unsent||'|'||success"
          "||'|'||failure||'|'||ifnull(start_time,'~')||'|'||ifnull(end_time,'~')||'|'||last_mid, ';')"
          " from mjob"})
        parts << f.folder.scalarSys(QLatin1String(sql)).toString();
    parts << f.folder
                 .scalarList(listid,
                             QStringLiteral("select group_concat(mid||'|'||ifnull(status,'~')||'|'||"
                                            "ifnull(remark,'~'), ';') from email"))
                 .toString();
    // Both ends are included, so five panels are read.
    for (int panel = 3; panel <= 7; ++panel)
        parts << m.StatusPanel(panel)->text();
    for (int i = 0; i < m.lvTask->topLevelItemCount(); ++i)
        for (int c = 0; c < JobColumn::Count; ++c)
            parts << m.lvTask->topLevelItem(i)->text(c);
    parts << QString::number(m.ProgressBar1->value());
    return parts.join(QLatin1Char('\n'));
}
}

// Every test that starts the main window creates its Fixture first, so the window's data lives in
// that test's own folder and the windows are destroyed when the test returns. Checks made inside
// withManager() run while the manager is open; checks on the database often follow after it has
// closed.
class TestFrmMgrMsg : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheMainWindow_data();
    void opensFromTheMainWindow();
    void listNewestFirst();
    void closingStartsAfresh();
    void searchBySubjectOrSender_data();
    void searchBySubjectOrSender();
    void searchFoldsEveryLetter_data();
    void searchFoldsEveryLetter();
    void enterDoesNotSearch();
    void newMessageSavedOrCancelled();
    void duplicateTwice();
    void duplicatedRowIsSelectedWhateverTheSort();
    void editCaptionAndRowInPlace();
    void deleteRefusedAnsweredNoAndDone();
    void commandsWithoutARow();
    void searchFillsTheJobSearch();
    void testSendThroughTheMainWindowsComponent();
    void failedTestChangesNoJobOrList();
    void testIsRefusedWhileAJobIsSent();
};

void TestFrmMgrMsg::opensFromTheMainWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("toolbar Mail Manager") << QStringLiteral("toolbar");
    QTest::newRow("File, Create new Email") << QStringLiteral("mnfNewEmail");
    QTest::newRow("Edit, Edit Email") << QStringLiteral("mnEEmail");
}

void TestFrmMgrMsg::opensFromTheMainWindow()
{
    QFETCH(QString, entry);
    Fixture f;
    f.folder.addMessage(QStringLiteral("Hello"));
    Main& m = startMain();
    // Turns the row's word into an action here, because the main window does not exist yet when
    // the data rows are built.
    QAction* open = entry == QLatin1String("toolbar") ? m.ToolbarButton(3)
        : entry == QLatin1String("mnfNewEmail")       ? m.mnfNewEmail
                                                      : m.mnEEmail;
    QCOMPARE(m.ToolbarButton(3)->text(), QStringLiteral("Mail Manager"));
    QCOMPARE(m.mnfNewEmail->text(), QStringLiteral("Create new Email"));
    QCOMPARE(m.mnEEmail->text(), QStringLiteral("Edit Email"));
    QWidget* parentSeen = nullptr;
    // The parent is noted while the window is open and compared afterwards. Had the callback not
    // run, the pointer would still be null and the comparison would fail as well.
    withManager(open, [&](frmMgrMsg& manager) {
        parentSeen = manager.windowHandle() && manager.windowHandle()->transientParent() == m.windowHandle() ? &m
                                                                                                             : nullptr;
        QCOMPARE(manager.windowTitle(), QStringLiteral("Email Manager"));
        QCOMPARE(manager.ListView1->topLevelItemCount(), 1);
    });
    QCOMPARE(parentSeen, &m);
}

void TestFrmMgrMsg::listNewestFirst()
{
    Fixture f;
    const qint64 a = f.folder.addMessage(QStringLiteral("Alpha"), QString(), QStringLiteral("TEXT"),
                                         QStringLiteral("Ann"));
    const qint64 b = f.folder.addMessage(QStringLiteral("Beta"), QString(), QStringLiteral("HTML"),
                                         QStringLiteral("Bob"));
    const qint64 c = f.folder.addMessage(QStringLiteral("Gamma"));
    // A sender name that is null in the database must show as an empty cell.
    f.folder.execSys(QStringLiteral("update mmsg set sendername=null where msgid=?"), {c});
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        QCOMPARE(manager.size(), QSize(685, 382));
        QCOMPARE(manager.Label1->text(), QStringLiteral("Search :"));
        QCOMPARE(manager.Label1->buddy(), manager.combType);
        QCOMPARE(manager.combType->currentText(), QStringLiteral("Subject"));
        QCOMPARE(manager.combType->itemText(1), QStringLiteral("Sender Name"));
        QCOMPARE(manager.cmdSearch->toolTip(), QStringLiteral("Search"));
        QStringList captions;
        for (QAction* placed : manager.Toolbar1->actions()) {
            // The cast gives null for the separator, whose widget is no tool button. That is why
            // the caption below asks isSeparator() first and the focus check is guarded.
            const auto* button = qobject_cast<QToolButton*>(manager.Toolbar1->widgetForAction(placed));
            captions << (placed->isSeparator() ? QStringLiteral("|") : button->defaultAction()->text());
            // Without a menu, the keyboard reaches the commands on the toolbar.
            if (button)
                QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        QCOMPARE(captions,
                 (QStringList{QStringLiteral(" New "), QStringLiteral(" Dup"), QStringLiteral(" Edit "),
                              QStringLiteral(" Delete "), QStringLiteral("|"), QStringLiteral("Send"),
                              QStringLiteral("Search")}));
        QCOMPARE(manager.ToolbarButton(QStringLiteral("MAILLIST"))->toolTip(), QStringLiteral("Send Testing Mail"));
        QCOMPARE(manager.ToolbarButton(QStringLiteral("Search"))->toolTip(),
                 QStringLiteral("Search Jobs using the selected email"));
        QCOMPARE(manager.ToolbarButton(QStringLiteral("Copy"))->toolTip(), QStringLiteral("Duplicate Email"));

        QTreeWidgetItem* head = manager.ListView1->headerItem();
        QCOMPARE(head->text(0), QStringLiteral("Subject"));
        QCOMPARE(head->text(1), QStringLiteral("Mail ID"));
        QCOMPARE(head->text(2), QStringLiteral("Sender Name"));
        // The alignment is a set of flags, so the one bit is tested rather than the whole value.
        QVERIFY(head->textAlignment(1) & Qt::AlignRight);
        QCOMPARE(manager.ListView1->columnWidth(1), 67);
        // Alpha was added first and Gamma last; without a sort the highest Mail ID comes on top.
        QCOMPARE(column(manager.ListView1, 0),
                 (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
        QCOMPARE(column(manager.ListView1, 1),
                 (QStringList{QString::number(c), QString::number(b), QString::number(a)}));
        QCOMPARE(column(manager.ListView1, 2), (QStringList{QString(), QStringLiteral("Bob"), QStringLiteral("Ann")}));
        // The message ID is also kept as data on the first column, apart from the text shown in
        // the second.
        QCOMPARE(manager.ListView1->topLevelItem(0)->data(0, Qt::UserRole).toString(), QString::number(c));
        // The first row is selected as soon as the list is filled.
        QCOMPARE(selectedSubject(manager), QStringLiteral("Gamma"));
        QVERIFY(!manager.ListView1->topLevelItem(0)->icon(0).isNull());

        // A header click sorts by that column ascending, then descending.
        manager.ListView1->header()->sectionClicked(0);
        QCOMPARE(column(manager.ListView1, 0),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        // The same column again: the direction flipped with the first click.
        manager.ListView1->header()->sectionClicked(0);
        QCOMPARE(column(manager.ListView1, 0),
                 (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    });
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestFrmMgrMsg::closingStartsAfresh()
{
    Fixture f;
    f.folder.addMessage(QStringLiteral("Alpha"), QString(), QStringLiteral("TEXT"), QStringLiteral("Zed"));
    f.folder.addMessage(QStringLiteral("Beta"), QString(), QStringLiteral("TEXT"), QStringLiteral("Yan"));
    Main& m = startMain();
    QPointer<frmMgrMsg> first;
    withManager(m, [&](frmMgrMsg& manager) {
        first = &manager;
        // Narrows the list and changes the search field, so the second opening can show that
        // neither is remembered.
        search(manager, 1, QStringLiteral("Zed"));
        QCOMPARE(manager.ListView1->topLevelItemCount(), 1);
        manager.ListView1->header()->sectionClicked(2);  // Sender Name ascending: its flag is now true
    });
    // The window need not be gone the moment it closes, so this waits with the event loop running
    // until the pointer clears.
    QTRY_VERIFY(!first);
    // True means that the next click on this column sorts descending.
    QVERIFY(frmMgrMsg::SortFlags[2]);
    withManager(m, [&](frmMgrMsg& manager) {
        QCOMPARE(manager.combType->currentIndex(), 0);
        QVERIFY(manager.txtSearch->text().isEmpty());
        // The stored direction does not sort a new window by itself: the list opens with the
        // newest message first.
        QCOMPARE(column(manager.ListView1, 0), (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha")}));
        // The direction flags outlive the window: the next click on Sender Name sorts descending.
        manager.ListView1->header()->sectionClicked(2);
        // Descending on the very first click in this window. Had the flag been reset, Yan would
        // come before Zed.
        QCOMPARE(column(manager.ListView1, 2), (QStringList{QStringLiteral("Zed"), QStringLiteral("Yan")}));
    });
}

void TestFrmMgrMsg::searchBySubjectOrSender_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // An apostrophe must reach the database as part of the text and not end a quoted string in the
    // query.
    QTest::newRow("subject with a quote") << 0 << QStringLiteral("Tom's") << QStringList{QStringLiteral("Tom's offer")};
    QTest::newRow("subject, any case") << 0 << QStringLiteral("OFFER")
                                       << QStringList{QStringLiteral("Tom's offer"), QStringLiteral("Spring offer")};
    // The text may stand anywhere in the name: the sender is Pat O'Brien, and the subject of that
    // message is Plain.
    QTest::newRow("sender with a quote") << 1 << QStringLiteral("O'Brien") << QStringList{QStringLiteral("Plain")};
    // The blank is not trimmed away. Both offers have one in their subject, while "Plain" has none
    // and drops out; an empty text would list all three.
    QTest::newRow("blanks are a search") << 0 << QStringLiteral(" ")
                                         << QStringList{QStringLiteral("Tom's offer"), QStringLiteral("Spring offer")};
    QTest::newRow("empty lists all") << 1 << QString()
                                     << QStringList{QStringLiteral("Plain"), QStringLiteral("Tom's offer"),
                                                    QStringLiteral("Spring offer")};
    QTest::newRow("nothing found") << 0 << QStringLiteral("zzz") << QStringList{};
}

void TestFrmMgrMsg::searchBySubjectOrSender()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    Fixture f;
    // Added in this order, the messages are listed in reverse, which is the order of the expected
    // results.
    f.folder.addMessage(QStringLiteral("Spring offer"), QString(), QStringLiteral("TEXT"), QStringLiteral("Ann"));
    f.folder.addMessage(QStringLiteral("Tom's offer"), QString(), QStringLiteral("TEXT"), QStringLiteral("Tom"));
    f.folder.addMessage(QStringLiteral("Plain"), QString(), QStringLiteral("TEXT"), QStringLiteral("Pat O'Brien"));
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        search(manager, type, text);
        QCOMPARE(column(manager.ListView1, 0), found);
    });
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestFrmMgrMsg::searchFoldsEveryLetter_data()
{
    // The columns and rows come from FoldCases; the test below fetches stored, typed and found.
    FoldCases::addColumns();
    FoldCases::addRows();
}

// By subject and by sender name.
void TestFrmMgrMsg::searchFoldsEveryLetter()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    Fixture f;
    // The same text is stored as subject and as sender name, so one message serves both kinds of
    // search.
    f.folder.addMessage(stored, QString(), QStringLiteral("TEXT"), stored);
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        // The second round searches again in the same window, replacing the result of the first.
        for (const int type : {0, 1}) {
            search(manager, type, typed);
            QCOMPARE(column(manager.ListView1, 0), found ? QStringList{stored} : QStringList{});
        }
    });
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestFrmMgrMsg::enterDoesNotSearch()
{
    Fixture f;
    f.folder.addMessage(QStringLiteral("Alpha"));
    f.folder.addMessage(QStringLiteral("Beta"));
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        manager.txtSearch->setText(QStringLiteral("Alpha"));
        manager.combType->setCurrentIndex(1);
        // Return is the main key and Enter the one on the number pad; Qt reports them as different
        // keys, so both are tried.
        QTest::keyClick(manager.txtSearch, Qt::Key_Return);
        QTest::keyClick(manager.txtSearch, Qt::Key_Enter);
        QVERIFY(manager.isVisible());
        QCOMPARE(manager.ListView1->topLevelItemCount(), 2);
        // A QDialog closes on Esc by default. This one has to stay open.
        QTest::keyClick(manager.ListView1, Qt::Key_Escape);
        QVERIFY(manager.isVisible());
    });
}

void TestFrmMgrMsg::newMessageSavedOrCancelled()
{
    Fixture f;
    f.folder.addMessage(QStringLiteral("Old"));
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        // Cancelled: nothing new, and the selection stays.
        QString formatShown;
        // The callback is registered before the button is triggered, since the editor opens and
        // closes within trigger(). By the next statement the list already shows the outcome.
        whenShown<frmNewMail>([&formatShown](frmNewMail& editor) {
            formatShown = editor.combFormat->currentText();
            editor.cmdCancel->click();
        });
        manager.ToolbarButton(QStringLiteral("New"))->trigger();
        QCOMPARE(formatShown, QStringLiteral("TEXT"));
        QCOMPARE(column(manager.ListView1, 0), QStringList{QStringLiteral("Old")});
        QCOMPARE(selectedSubject(manager), QStringLiteral("Old"));

        // Saved: the list reloads and the new row is selected.
        QString caption;
        whenShown<frmNewMail>([&caption](frmNewMail& editor) {
            caption = editor.windowTitle();
            // The text of the cancelled editor must not come back in a new one.
            QVERIFY(editor.txtSubject->text().isEmpty());
            editor.txtSubject->setText(QStringLiteral("Fresh news"));
            editor.txtSendername->setText(QStringLiteral("Desk"));
            editor.txtSendermail->setText(QStringLiteral("desk@example.test"));
            editor.cmdOK->click();
        });
        manager.ToolbarButton(QStringLiteral("New"))->trigger();
        QCOMPARE(caption, QStringLiteral("Create Email"));
        // The new message has the highest ID and so stands above the old one.
        QCOMPARE(column(manager.ListView1, 0), (QStringList{QStringLiteral("Fresh news"), QStringLiteral("Old")}));
        QCOMPARE(selectedSubject(manager), QStringLiteral("Fresh news"));
        QCOMPARE(manager.ListView1->topLevelItem(0)->text(2), QStringLiteral("Desk"));
    });
    // Nothing in the callback chose a format, so the default offered by the editor is what was
    // stored.
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select format from mmsg where subject='Fresh news'")).toString(),
             QStringLiteral("TEXT"));
}

void TestFrmMgrMsg::duplicateTwice()
{
    Fixture f;
    const qint64 id = f.folder.addMessage(QStringLiteral("Tom's news"),
                                          QStringLiteral("Body ' with \"quotes\"\r\nline 2"), QStringLiteral("HTML"),
                                          QStringLiteral("Desk"), QStringLiteral("d@example.test"));
    // Fills the remaining columns with distinct values and leaves one null, so that a column
    // skipped or swapped in copying would show up.
    f.folder.execSys(
        QStringLiteral("update mmsg set replyemail='r@example.test', attach01='/a/one.pdf',"
                       " attach02=null, attach03='/c/three.pdf', encode='utf-8', priority=3 where msgid=?"),
        {id});
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        manager.ToolbarButton(QStringLiteral("Copy"))->trigger();
        QCOMPARE(selectedSubject(manager), QStringLiteral("Copy of Tom's news"));
        // The copy was selected by the first press, so this one copies the copy and the prefix
        // appears twice.
        manager.ToolbarButton(QStringLiteral("Copy"))->trigger();
        QCOMPARE(selectedSubject(manager), QStringLiteral("Copy of Copy of Tom's news"));
        QCOMPARE(manager.ListView1->topLevelItemCount(), 3);
    });
    QVERIFY(f.scripted.boxes.isEmpty());
    // The columns a copy must share with its original. The subject is left out because it gains
    // the prefix, and the ID because it has to differ.
    const QString columns = QStringLiteral("sendername, senderemail, format, replyemail, encode, priority, attach01,"
                                           " attach02, attach03, source");
    // Joining the names with ")||quote(" builds quote(a)||quote(b) and so on. quote() writes a
    // null as the word NULL; joined as it is, a null would make the whole result null.
    const QString original = f.folder
                                 .scalarSys(QStringLiteral("select quote(%1) from (select %2 from mmsg where msgid=?)")
                                                .arg(columns.split(QLatin1Char(',')).join(QStringLiteral(")||quote(")),
                                                     columns),
                                            {id})
                                 .toString();
    // In this new folder the IDs follow one another, so the two copies are id + 1 and id + 2.
    for (qint64 copy : {id + 1, id + 2}) {
        const QString copied =
            f.folder
                .scalarSys(QStringLiteral("select quote(%1) from (select %2 from mmsg where msgid=?)")
                               .arg(columns.split(QLatin1Char(',')).join(QStringLiteral(")||quote(")), columns),
                           {copy})
                .toString();
        QCOMPARE(copied, original);
    }
    // Makes sure the comparison above really included a null column.
    QVERIFY(original.contains(QStringLiteral("NULL")));  // attach02 stays without a value
}

void TestFrmMgrMsg::duplicatedRowIsSelectedWhateverTheSort()
{
    Fixture f;
    f.folder.addMessage(QStringLiteral("Beta"));
    f.folder.addMessage(QStringLiteral("Alpha"));
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        manager.ListView1->header()->sectionClicked(0);  // by Subject ascending
        // Selected by name, since the sort has moved Beta from the top to the second row.
        selectRow(manager, QStringLiteral("Beta"));
        manager.ToolbarButton(QStringLiteral("Copy"))->trigger();
        // In newest first order the copy would be on top. It stands last here, as the ascending
        // subject order asks.
        QCOMPARE(column(manager.ListView1, 0),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Copy of Beta")}));
        // The copy is the third row, so selecting the first row after a reload would not pass.
        QCOMPARE(selectedSubject(manager), QStringLiteral("Copy of Beta"));
    });
}

void TestFrmMgrMsg::editCaptionAndRowInPlace()
{
    Fixture f;
    const qint64 beta = f.folder.addMessage(QStringLiteral("Beta"), QStringLiteral("b"), QStringLiteral("TEXT"),
                                            QStringLiteral("Bob"));
    f.folder.addMessage(QStringLiteral("Alpha"), QStringLiteral("a"), QStringLiteral("TEXT"), QStringLiteral("Ann"));
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        // A sort other than the default, so that a reload would also show in the order of the
        // rows.
        manager.ListView1->header()->sectionClicked(0);  // Alpha, Beta
        selectRow(manager, QStringLiteral("Beta"));
        // Written behind the window's back: seen only at a reload.
        f.folder.addMessage(QStringLiteral("Added meanwhile"));

        QString caption, subjectShown;
        whenShown<frmNewMail>([&](frmNewMail& editor) {
            caption = editor.windowTitle();
            subjectShown = editor.txtSubject->text();
            editor.txtSubject->setText(QStringLiteral("Zulu"));
            editor.txtSendername->setText(QStringLiteral("Zoe"));
            editor.cmdOK->click();
        });
        QPointer<frmNewMail> before = windowExists<frmNewMail>() ? &window<frmNewMail>() : nullptr;
        manager.ToolbarButton(QStringLiteral("Properties"))->trigger();
        // The caption carries the message ID and the subject as they were before the edit.
        QCOMPARE(caption, QStringLiteral("Edit Email [ %1-Beta ]").arg(beta));
        QCOMPARE(subjectShown, QStringLiteral("Beta"));
        // In place, same order, no reload.
        QCOMPARE(column(manager.ListView1, 0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zulu")}));
        QCOMPARE(column(manager.ListView1, 2), (QStringList{QStringLiteral("Ann"), QStringLiteral("Zoe")}));
        QCOMPARE(selectedSubject(manager), QStringLiteral("Zulu"));
        // The editor is unloaded afterwards.
        QVERIFY(!windowExists<frmNewMail>());

        // Cancelled: the row stays as it was; a double click edits too.
        whenShown<frmNewMail>([](frmNewMail& editor) {
            editor.txtSubject->setText(QStringLiteral("Not kept"));
            editor.cmdCancel->click();
        });
        selectRow(manager, QStringLiteral("Alpha"));
        // Row 0 is Alpha, selected just before. The signal is emitted directly in place of a real
        // double click.
        emit manager.ListView1->itemDoubleClicked(manager.ListView1->topLevelItem(0), 0);
        QCOMPARE(column(manager.ListView1, 0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zulu")}));
        QVERIFY(!windowExists<frmNewMail>());
    });
    // The new subject went to the row with Beta's ID: the message was updated, not added again.
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select subject from mmsg where msgid=?"), {beta}).toString(),
             QStringLiteral("Zulu"));
}

void TestFrmMgrMsg::deleteRefusedAnsweredNoAndDone()
{
    Fixture f;
    const qint64 used = f.folder.addMessage(QStringLiteral("Used"));
    const qint64 free = f.folder.addMessage(QStringLiteral("Free"));
    const qint64 listid = f.folder.addList(QStringLiteral("L"));
    // The job refers to this message, which is what forbids its deletion.
    f.folder.addJob(QStringLiteral("J"), listid, used);
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        f.folder.addMessage(QStringLiteral("Added meanwhile"));
        selectRow(manager, QStringLiteral("Used"));
        // The answer has to be queued before the trigger, because the question is asked and
        // answered inside it.
        f.scripted.answers = {Ui::AnswerYes};
        manager.ToolbarButton(QStringLiteral("Delete"))->trigger();
        // The question comes first and the check for jobs after a Yes, so a refused deletion gives
        // two boxes.
        QCOMPARE(f.scripted.boxes.size(), 2);
        QCOMPARE(f.scripted.boxes.at(0).text, QStringLiteral("Delete : Used"));
        QCOMPARE(f.scripted.boxes.at(0).buttons, Ui::YesNo);
        QCOMPARE(f.scripted.boxes.at(0).title, QStringLiteral("Delete "));
        QCOMPARE(f.scripted.boxes.at(1).text,
                 QStringLiteral("You cannot delete this email, becase it is being used in other jobs !"));
        QCOMPARE(f.scripted.boxes.at(1).title, QStringLiteral("Email Manager"));
        // Used and Free are both still listed; the message added meanwhile has not been loaded.
        QCOMPARE(manager.ListView1->topLevelItemCount(), 2);

        // Empties the recorded boxes, so the next comparison sees those of one command alone.
        f.scripted.clear();
        selectRow(manager, QStringLiteral("Free"));
        f.scripted.answers = {Ui::AnswerNo};
        manager.ToolbarButton(QStringLiteral("Delete"))->trigger();
        QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Delete : Free")});
        QCOMPARE(manager.ListView1->topLevelItemCount(), 2);

        f.scripted.clear();
        // Free is still selected after the No, so it is not selected again.
        f.scripted.answers = {Ui::AnswerYes};
        manager.ToolbarButton(QStringLiteral("Delete"))->trigger();
        QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Delete : Free")});
        // Removed without a reload: the row added meanwhile is still not shown.
        QCOMPARE(column(manager.ListView1, 0), QStringList{QStringLiteral("Used")});
    });
    // Confirms the outcome in the database as well, since the list was changed without a reload.
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mmsg where msgid=?"), {used}).toInt(), 1);
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mmsg where msgid=?"), {free}).toInt(), 0);
}

void TestFrmMgrMsg::commandsWithoutARow()
{
    Fixture f;
    Main& m = startMain();
    withManager(m, [&](frmMgrMsg& manager) {
        QCOMPARE(manager.ListView1->topLevelItemCount(), 0);
        // These four act on the selected row and must do nothing without one: no question, no
        // window, no new record. New needs no row, and Search without one is covered by the next
        // test.
        for (const char* key : {"Copy", "Properties", "Delete", "MAILLIST"})
            manager.ToolbarButton(QLatin1String(key))->trigger();
        QVERIFY(f.scripted.boxes.isEmpty());
        QVERIFY(!windowExists<frmNewMail>());
        QVERIFY(!windowExists<frmSend>());
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 0);
    });
}

void TestFrmMgrMsg::searchFillsTheJobSearch()
{
    Fixture f;
    const qint64 listid = f.folder.addList(QStringLiteral("L"));
    const qint64 first = f.folder.addMessage(QStringLiteral("First"));
    const qint64 second = f.folder.addMessage(QStringLiteral("Second"));
    f.folder.addJob(QStringLiteral("Job of first"), listid, first);
    f.folder.addJob(QStringLiteral("Job of second"), listid, second);
    f.folder.addJob(QStringLiteral("Another of second"), listid, second);
    Main& m = startMain();
    // All three jobs are listed at first, so the shorter lists below come from the search.
    QCOMPARE(m.lvTask->topLevelItemCount(), 3);
    withManager(m, [&](frmMgrMsg& manager) {
        selectRow(manager, QStringLiteral("Second"));
        manager.ToolbarButton(QStringLiteral("Search"))->trigger();
        // The main window's search is filled behind the manager, which stays open.
        QVERIFY(manager.isVisible());
        QCOMPARE(m.txtSearchJob->text(), QString::number(second));
        QCOMPARE(m.combField->currentIndex(), JobSearch::EmailIdEquals);
        // Two of the three jobs use the second message; the later one is listed first.
        QCOMPARE(column(m.lvTask, JobColumn::JobName),
                 (QStringList{QStringLiteral("Another of second"), QStringLiteral("Job of second")}));

        // With no row selected the search text stays; the mode is set and the list reloaded.
        manager.ListView1->clearSelection();
        // A text and a mode different from what the last search left, to show which of the two the
        // button changes.
        m.txtSearchJob->setText(QString::number(first));
        m.combField->setCurrentIndex(JobSearch::ShowAll);
        manager.ToolbarButton(QStringLiteral("Search"))->trigger();
        QCOMPARE(m.txtSearchJob->text(), QString::number(first));
        QCOMPARE(m.combField->currentIndex(), JobSearch::EmailIdEquals);
        // The text typed by hand was searched for by message ID, so the list was loaded anew and
        // not left as it was.
        QCOMPARE(column(m.lvTask, JobColumn::JobName), QStringList{QStringLiteral("Job of first")});
    });
    QVERIFY(f.scripted.boxes.isEmpty());
}

void TestFrmMgrMsg::testSendThroughTheMainWindowsComponent()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    f.folder.addMessage(QStringLiteral("Try me"), QStringLiteral("Hi %%FIRSTNAME%%"));
    Main& m = startMain();
    // The server's port is known only after start(), so the address is stored here.
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    // Kept for comparing with the pointer the test window is given: it must borrow this object,
    // not create its own.
    SendMail* component = m.poSendMail.get();
    QVERIFY(component);
    withManager(m, [&](frmMgrMsg& manager) {
        // What an earlier test left in the window is reset before the next.
        window<frmSend>().txtEmail->setText(QStringLiteral("left@example.test"));
        window<frmSend>().lbStatus->setText(QStringLiteral("left"));
        QString caption, address, status;
        SendMail* lent = nullptr;
        bool hidden = false;
        whenShown<frmSend>([&](frmSend& test) {
            caption = test.windowTitle();
            address = test.txtEmail->text();
            status = test.lbStatus->text();
            lent = test.poSendMail2();
            test.txtEmail->setText(QStringLiteral("me@example.test"));
            // The click returns when the sending is over, so the next line can tell whether the
            // window closed itself on success.
            test.cmdSend->click();
            hidden = !test.isVisible();
        });
        manager.ToolbarButton(QStringLiteral("MAILLIST"))->trigger();
        QCOMPARE(caption, QStringLiteral("Send Testing Email"));
        QVERIFY(address.isEmpty());
        QVERIFY(status.isEmpty());
        QCOMPARE(lent, component);
        QVERIFY(hidden);
        QVERIFY(manager.isVisible());
        // The borrowed component is handed back once the test window is done.
        QVERIFY(!window<frmSend>().poSendMail2());
    });
    QCOMPARE(f.scripted.boxTexts(), QStringList{QStringLiteral("Send success !")});
    QCOMPARE(f.server.messageCount(), 1);
    // The main window's own component still holds the address and subject of the test, so it was
    // the one that sent.
    QCOMPARE(component->ToAddress, QStringLiteral("me@example.test"));
    QCOMPARE(component->SubjectText, QStringLiteral("Try me"));
}

void TestFrmMgrMsg::failedTestChangesNoJobOrList()
{
    Fixture f;
    TestSmtpServer::Options options;
    // A pattern for recipient addresses: those beginning with nobody@ are refused, others are
    // accepted.
    options.refuseRcpt = QStringLiteral("^nobody@");
    QVERIFY2(f.server.start(options), qPrintable(f.server.errorString()));
    const qint64 listid = f.folder.addList(QStringLiteral("Customers"));
    f.folder.addRecipients(listid, 4);
    const qint64 msgid = f.folder.addMessage(QStringLiteral("News"), QStringLiteral("Hello"));
    f.folder.addJob(QStringLiteral("Half done"), listid, msgid);
    // Recipients 1 and 2 count as sent. The job record below says the same: 4 in total, 2 unsent,
    // last_mid 2.
    f.folder.execList(listid, QStringLiteral("update email set status='S' where mid<=2"));
    f.folder.execSys(QStringLiteral("update mjob set progress='Paused', total=4, unsent=2, success=2, failure=0,"
                                    " start_time='2024/01/02 10:00:00', end_time='2024/01/02 10:01:00', last_mid=2"));
    Main& m = startMain();
    storeSettings([&f](Settings& s) {
        s.smtp = f.server.hostPort();
        // With logging on, the missing log folder below shows that a test send writes no log. With
        // it off, the check would prove nothing.
        s.log = true;
    });
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(0));
    // Called by hand after the row is set, so that the main window shows this job before the
    // snapshot is taken.
    m.lvTask_Click();
    const QString before = snapshot(f, m, listid);

    withManager(m, [&](frmMgrMsg& manager) {
        bool stayed = false;
        whenShown<frmSend>([&](frmSend& test) {
            test.txtEmail->setText(QStringLiteral("nobody@example.test"));
            test.cmdSend->click();
            // After a failure the window remains open for another try, so the test has to cancel
            // it.
            stayed = test.isVisible();
            test.cmdCancel->click();
        });
        manager.ToolbarButton(QStringLiteral("MAILLIST"))->trigger();
        QVERIFY(stayed);
    });
    QCOMPARE(f.scripted.boxes.size(), 1);
    // 550 is the SMTP reply for a refused mailbox; the box passes the server's answer on to the
    // user.
    QVERIFY2(f.scripted.lastBox().text.contains(QStringLiteral("550")), qPrintable(f.scripted.lastBox().text));
    // Job counters, recipient states, panels, task list and progress bar are all as they were
    // before the failed test.
    QCOMPARE(snapshot(f, m, listid), before);
    QVERIFY(!QDir(f.folder.file(QStringLiteral("log"))).exists());

    // The job still runs as it was left: it resumes after recipient 2.
    f.scripted.clear();
    m.ToolbarButton(9)->trigger();
    // Just recipients 3 and 4 got mail. The refused test delivered nothing, so it adds nothing to
    // the count.
    QCOMPARE(f.server.messageCount(), 2);
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select progress from mjob")).toString(), QStringLiteral("Complete"));
}

void TestFrmMgrMsg::testIsRefusedWhileAJobIsSent()
{
    Fixture f;
    QVERIFY2(f.server.start(), qPrintable(f.server.errorString()));
    const qint64 listid = f.folder.addList(QStringLiteral("Many"));
    f.folder.addRecipients(listid, 30);
    const qint64 msgid = f.folder.addMessage(QStringLiteral("News"), QStringLiteral("Hello"));
    f.folder.addJob(QStringLiteral("Newsletter"), listid, msgid);
    Main& m = startMain();
    storeSettings([&f](Settings& s) { s.smtp = f.server.hostPort(); });
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(0));
    m.lvTask_Click();

    bool managerRan = false;
    QStringList boxesDuringPass;
    auto* poll = new QTimer;
    // The sending started further down blocks this function but lets events through, so the timer
    // can act in the middle of it.
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        // Waits for three delivered messages, so the job is surely under way while most of the 30
        // are still to come.
        if (f.server.messageCount() < 3)
            return;
        // Stopped before the modal windows open. Their event loops would fire the timer again and
        // start this block a second time.
        poll->stop();
        // Deleted later, because this code runs inside the timer's own signal.
        poll->deleteLater();
        // The pass yields to the event loop: the manager can be opened meanwhile.
        QVERIFY(!m.mnEEmail->isEnabled());
        whenShown<frmMgrMsg>([&](frmMgrMsg& manager) {
            // Registered from within the manager's callback, before the button that opens the test
            // window is triggered.
            whenShown<frmSend>([&](frmSend& test) {
                test.txtEmail->setText(QStringLiteral("tester@example.test"));
                test.cmdSend->click();
                // Copied at once, while the job is still being sent, so that boxes shown later do
                // not mix in.
                boxesDuringPass = f.scripted.boxTexts();
                test.cmdCancel->click();
            });
            manager.ToolbarButton(QStringLiteral("MAILLIST"))->trigger();
            managerRan = true;
            manager.close();
        });
        // The menu item is disabled during sending, so triggering it would do nothing; its handler
        // is called directly.
        m.mnEEmail_Click();
    });
    poll->start(10);
    m.ToolbarButton(9)->trigger();  // returns when the pass is over

    // Fails if the timer never got its turn, or if a check in its callback stopped it early.
    QVERIFY(managerRan);
    QCOMPARE(boxesDuringPass.size(), 1);
    QVERIFY2(boxesDuringPass.first().startsWith(QStringLiteral("A job is being sent.")),
             qPrintable(boxesDuringPass.first()));
    // Exactly one message for each recipient. A test mail that slipped through would make it 31.
    QCOMPARE(f.server.messageCount(), 30);
    // Looks at the recipients the server was given, so a test mail would be found even if the
    // count happened to match.
    for (int i = 0; i < f.server.messageCount(); ++i)
        QVERIFY(f.server.envelope(i).value(QStringLiteral("rcpt_tos")).toArray().first().toString()
                != QStringLiteral("tester@example.test"));
    // The refused test did not disturb the job: every recipient is marked as sent and the job
    // finished.
    QCOMPARE(f.folder.scalarList(listid, QStringLiteral("select count(*) from email where status='S'")).toInt(), 30);
    QCOMPARE(f.folder.scalarSys(QStringLiteral("select progress from mjob")).toString(), QStringLiteral("Complete"));
}

// As the test class is declared in this source file, its moc output is included below it.
PP_TEST_MAIN(TestFrmMgrMsg)
#include "tst_frmmgrmsg.moc"
