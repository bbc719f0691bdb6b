/*
 * Drives the main window's job tabs with clicks and keys and checks what the message, maillist and
 * preview panes show. A test adds its messages and jobs to a fresh program folder, starts the
 * window and clicks a job row, which loads the panes. Message boxes and beeps are recorded by the
 * scripted interface, and other windows are handled by a callback registered before the action
 * that opens them. The rule behind many checks is that the panes belong to the job shown, which
 * need not be the row selected.
 */
#include "FoldCases.h"
#include "HostilePage.h"
#include "MainStart.h"
#include "ScriptedUi.h"
#include "StoredSettings.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/Keyset.h"
#include "common/Personalize.h"
#include "common/Recordset.h"
#include "widgets/RecordsetGrid.h"
#include "common/Windows.h"
#include "jobs/JobMaillistTab.h"
#include "maillists/RecipientStatements.h"
#include "jobs/JobPreviewTab.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "messages/RecipientPreview.h"
#include "maillists/frmExportData.h"
#include "maillists/frmemail.h"
#include "messages/frmNewMail.h"
#include "messages/frmPreview.h"
#include "settings/frmPinfo.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
// The values are the tab positions in TabStrip1, because pickTab hands them to tabRect as they
// are. If the strip is reordered, they have to follow.
enum Tab { General = 0, Details = 1, Maillist = 2, Preview = 3 };

// Clicks a job row counted from 1, so clickRow(m, 2) hits the tree's item 1. The row is scrolled
// into view first, since visualItemRect gives viewport coordinates and a point outside the
// viewport would hit no row. The point lies ten pixels from the row's left edge, at half its
// height.
void clickRow(Main& m, int index)
{
    QTreeWidgetItem* item = m.lvTask->topLevelItem(index - 1);
    m.lvTask->scrollToItem(item);
    const QRect r = m.lvTask->visualItemRect(item);
    QTest::mouseClick(m.lvTask->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
}

// Clicks the middle of the tab instead of setting the index, so the window goes through the same
// steps as for a user, the loading of the pane included.
void pickTab(Main& m, Tab tab)
{
    const QRect r = m.TabStrip1->tabRect(tab);
    QTest::mouseClick(m.TabStrip1, Qt::LeftButton, {}, r.center());
}

// The grid's column 0 (Email) of every row, in the grid's order.
QStringList gridEmails(const Main& m)
{
    // Asking the model and not the view also covers rows scrolled out of sight. On a list read by
    // pages this walks through every row, so a test that checks how few rows are held has to do so
    // before calling this.
    QStringList emails;
    const QAbstractItemModel* model = m.fmMaillist->DataGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        emails << model->index(r, 0).data().toString();
    return emails;
}

// Both entries are combo box indexes, and 0 means no choice. From 1 on they follow the grid's
// columns: 1 is Email, 3 is Lastname, 9 is Fail Reason. All inputs are set before the click on
// cmdRefList, which reads the list with them.
void search(Main& m, int searchEntry, const QString& text, int sortEntry)
{
    m.fmMaillist->combSearch->setCurrentIndex(searchEntry);
    m.fmMaillist->txtSEmail->setText(text);
    m.fmMaillist->combSort->setCurrentIndex(sortEntry);
    QTest::mouseClick(m.fmMaillist->cmdRefList, Qt::LeftButton);
}

// Finds the toolbar button by its key and clicks the widget that stands for the action, so a
// hidden or disabled button would not pass as working. A failed QVERIFY returns from this helper
// only; the failure is recorded for the running test.
void pressPreviewButton(Main& m, const char* key)
{
    QAction* action = m.fmPreview->button(QLatin1String(key));
    QVERIFY(action);
    QTest::mouseClick(m.fmPreview->Toolbar2->widgetForAction(action), Qt::LeftButton);
}
}

// Qt Test calls init before and cleanup after each test function, and again for each data row, so
// every row starts with its own folder, list and interface.
class TestJobTabs : public QObject {
    Q_OBJECT

private:
    // The folder has to outlive the windows and the scripted interface; cleanup takes them down in
    // that order.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
    qint64 m_list = 0;

    // One job over a list of three; the newest job is the list's first row.
    Main& startWithJob(const QString& body, const QString& format = QStringLiteral("TEXT"))
    {
        // The message and the job have to exist before startMain, as the job's row is clicked
        // right after it. The click shows the job, so the panes already hold it when the window is
        // returned.
        const qint64 msg = m_folder->addMessage(QStringLiteral("Spring news"), body, format);
        m_folder->addJob(QStringLiteral("Spring"), m_list, msg);
        Main& m = startMain();
        clickRow(m, 1);
        return m;
    }
    QString previewText(const Main& m) const { return m.fmPreview->Text1->toPlainText(); }
    // A second job "Others": the list "Others" with Zed, the message "Other news" saying
    // "Hi %%FIRSTNAME%%"; its list id, and its message id in `msgid`.
    qint64 addOtherJob(qint64* msgid = nullptr, bool withRecipient = true)
    {
        // Has to be called before startWithJob: the newest job comes first, so "Spring" is then
        // row 1 and "Others" row 2. Without a recipient the list exists but is empty.
        const qint64 other = m_folder->addList(QStringLiteral("Others"));
        if (withRecipient)
            m_folder->addRecipient(other, {QStringLiteral("zed@example.test"), QStringLiteral("Zed")});
        const qint64 msg = m_folder->addMessage(QStringLiteral("Other news"), QStringLiteral("Hi %%FIRSTNAME%%"));
        m_folder->addJob(QStringLiteral("Others"), other, msg);
        if (msgid)
            *msgid = msg;
        return other;
    }

private slots:
    void init();
    void cleanup();

    void gridSelect_data();
    void gridSelect();
    void maillistTab_loadsTheSelectedJobsList();
    void maillistTab_search_data();
    void maillistTab_search();
    void maillistTab_searchFoldsEveryLetter_data();
    void maillistTab_searchFoldsEveryLetter();
    void maillistTab_longListReadByPages();
    void maillistTab_clickResetsSearchAndSort();
    void maillistTab_missingListIsTold();
    void maillistTab_copyExportsTheGridsRows();
    void maillistTab_editMaillistOpensTheRecipientEditor();
    void editEmail_cancelledReloadsNothing();
    void editEmail_savedReloadsThePanes();
    void previewTab_personalisesTheSelectedJob();
    void previewTab_movesAndBeeps();
    void previewTab_formats_data();
    void previewTab_formats();
    void previewTab_emptyList();
    void previewTab_missingListIsTold();
    void previewTab_followsTheClickedJob();
    void tabs_actOnTheShownJobAfterTheSelectionMoved();
    void tabs_failedLoadOfAnotherJobShowsNothingOfTheJobBefore();
    void previewTab_buttonsTakeTheKeyboardFocus();
    void jobWhoseMessageIsGone_showsNoOtherMessage();
    void startOnAMovedSelection_showsTheWholeJobItSends();
    void maillistTab_tabLeavesTheGrid();
    void generalTab_linkClickKeepsTheMessage_data();
    void htmlViews_readNothingThePageMayNotName_data();
    void htmlViews_readNothingThePageMayNotName();
    void generalTab_linkClickKeepsTheMessage();
    void emptyJobList_panesShowWithoutLoading();
    void previewWindow_captionAndRecords();
    void screenshots();
};

void TestJobTabs::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    // The tests lean on the gaps in these three: Ann has a full name and a company, Bob has no
    // first name, Cy has no last name. Values are given in the order email, first name, last name,
    // title, contact, company, and those left off the end have no value.
    m_list = m_folder->addList(QStringLiteral("Clients"));
    m_folder->addRecipient(m_list,
                           {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(),
                            QString(), QStringLiteral("Acme")});
    m_folder->addRecipient(m_list, {QStringLiteral("bob@example.test"), QVariant(), QStringLiteral("Stone")});
    m_folder->addRecipient(m_list, {QStringLiteral("cy@example.test"), QStringLiteral("Cy")});
}

void TestJobTabs::cleanup()
{
    // The order matters. The windows go first, then the deletions queued with deleteLater are
    // carried out, and only then do the interface and the folder go, which a window could still
    // use until it is destroyed.
    Windows::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
    // These sizes are global and maillistTab_longListReadByPages makes them small. Qt Test calls
    // cleanup after a failed test too, so the next test finds the usual values in any case.
    Keyset::pageRows = 128;
    Keyset::cachedRows = 4096;
}

void TestJobTabs::gridSelect_data()
{
    // Each row gives what follows the fixed part of the select and the values bound to it. A
    // search takes effect only with both an entry and a text; a sort entry becomes the column
    // number after order by.
    QTest::addColumn<int>("searchEntry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortEntry");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QVariantList>("params");
    QTest::newRow("nothing chosen") << 0 << QString() << 0 << QString() << QVariantList{};
    QTest::newRow("a text without a search entry") << 0 << QStringLiteral("lee") << 0 << QString() << QVariantList{};
    QTest::newRow("a search entry without a text")
        << 3 << QString() << 9 << QStringLiteral(" order by 9") << QVariantList{};
    // The text is bound as a value between percent signs, so the quote needs no doubling: O'Br
    // becomes the parameter %O'Br%. The escape clause makes the backslash the sign that lets a %
    // or _ stand for itself.
    QTest::newRow("Lastname contains") << 3 << QStringLiteral("O'Br") << 0
                                       << QStringLiteral(" where upper(email.lname) like upper(?) escape '\\'")
                                       << QVariantList{QStringLiteral("%O'Br%")};
    QTest::newRow("Reason contains, sorted by Email")
        << 9 << QStringLiteral("550") << 1
        << QStringLiteral(" where upper(email.remark) like upper(?) escape '\\' order by 1")
        << QVariantList{QStringLiteral("%550%")};
    // Entries outside the combo boxes' range, here 12 and -1, add neither a where nor an order by.
    QTest::newRow("an entry off the list") << 12 << QStringLiteral("x") << -1 << QString() << QVariantList{};
}

void TestJobTabs::gridSelect()
{
    QFETCH(int, searchEntry);
    QFETCH(QString, text);
    QFETCH(int, sortEntry);
    QFETCH(QString, tail);
    QFETCH(QVariantList, params);
    const RecipientStatements::Statement select = RecipientStatements::grid(searchEntry, text, sortEntry);
    // Compared to the last blank: this part ends in a blank and each tail that is not empty begins
    // with one, so two blanks stand before "where" or "order by".
    const QString fixed = QStringLiteral(
        "select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] ,email.title as "
        "[Title] ,email.contact as [Contact] , email.company as [Company] ,email.memo as [Memo],email.status as "
        "[Status],email.remark as [Fail Reason] from email ");
    QCOMPARE(select.sql, fixed + tail);
    QCOMPARE(select.params, params);
}

void TestJobTabs::maillistTab_loadsTheSelectedJobsList()
{
    // Adds r04 to r25, which is 22 recipients; with the three from init the list holds 25.
    for (int i = 4; i <= 25; ++i)
        m_folder->addRecipient(m_list, {QStringLiteral("r%1@example.test").arg(i, 2, 10, QLatin1Char('0'))});
    Main& m = startWithJob(QStringLiteral("x"));
    // Both buttons are enabled by showing a job; the Maillist tab has not been picked yet.
    QVERIFY(m.fmMaillist->cmdBrowse->isEnabled());
    QVERIFY(m.cmdEditMail->isEnabled());
    pickTab(m, Maillist);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmMaillist));
    QCOMPARE(m.lbMailList->text(), QStringLiteral("Maillist : %1-Clients").arg(m_list));
    QAbstractItemModel* model = m.fmMaillist->DataGrid1->model();
    // Watches the model for the rest of the test and reports any breach of the item model rules as
    // a test failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 25);
    QCOMPARE(model->columnCount(), 9);
    QStringList captions;
    for (int c = 0; c < model->columnCount(); ++c)
        captions << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions,
             (QStringList{"Email", "Firstname", "Lastname", "Title", "Contact", "Company", "Memo", "Status",
                          "Fail Reason"}));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("ann@example.test"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/25"));
    // The widths add up to more than the grid: it scrolls sideways.
    const QHeaderView* header = m.fmMaillist->DataGrid1->horizontalHeader();
    QVERIFY(header->length() > m.fmMaillist->DataGrid1->viewport()->width());
    // Cells are not typed over here; recipients are edited in the recipient editor.
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable) || !m.fmMaillist->DataGrid1->isEditable());
    // A click on a row moves the record.
    const QRect cell = m.fmMaillist->DataGrid1->visualRect(model->index(2, 0));
    // Row 2 of the model is the third recipient, since the model counts from 0 and the status
    // panel from 1.
    QTest::mouseClick(m.fmMaillist->DataGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 3/25"));
}

void TestJobTabs::maillistTab_search_data()
{
    QTest::addColumn<int>("searchEntry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortEntry");
    QTest::addColumn<QStringList>("expected");
    // The order in which the recipients were added, which the grid shows when no sort is chosen.
    // Their last names are Lee, Stone, none, O'Brien and Tonks.
    const QStringList all{"ann@example.test", "bob@example.test", "cy@example.test", "dee@example.test",
                          "eve@example.test"};
    // Found in the middle of Stone and at the start of Tonks, so the match may lie anywhere in the
    // name and letter case does not count.
    QTest::newRow("Lastname contains") << 3 << QStringLiteral("ton") << 0
                                       << QStringList{"bob@example.test", "eve@example.test"};
    QTest::newRow("in any letter case") << 3 << QStringLiteral("TON") << 0
                                        << QStringList{"bob@example.test", "eve@example.test"};
    QTest::newRow("a quote") << 3 << QStringLiteral("O'B") << 0 << QStringList{"dee@example.test"};
    // Without a text the search entry has no effect and only the sort applies. Cy has no last name
    // and comes before Lee, O'Brien, Stone and Tonks.
    QTest::newRow("empty text: the whole list, sorted")
        << 3 << QString() << 3
        << QStringList{"cy@example.test", "ann@example.test", "dee@example.test", "bob@example.test",
                       "eve@example.test"};
    QTest::newRow("a text without a search entry") << 0 << QStringLiteral("ton") << 0 << all;
    // Only Cy is given a reason by the test. The four without one come first, in the order they
    // were added, and Cy comes last.
    QTest::newRow("sorted by Reason") << 0 << QString() << 9
                                      << QStringList{"ann@example.test", "bob@example.test", "dee@example.test",
                                                     "eve@example.test", "cy@example.test"};
    QTest::newRow("Reason contains") << 9 << QStringLiteral("550") << 0 << QStringList{"cy@example.test"};
}

void TestJobTabs::maillistTab_search()
{
    QFETCH(int, searchEntry);
    QFETCH(QString, text);
    QFETCH(int, sortEntry);
    QFETCH(QStringList, expected);
    // All changes to the list are made before the window starts, so what the search finds does not
    // depend on when the list is read again.
    m_folder->addRecipient(m_list,
                           {QStringLiteral("dee@example.test"), QStringLiteral("Dee"), QStringLiteral("O'Brien")});
    m_folder->addRecipient(m_list,
                           {QStringLiteral("eve@example.test"), QStringLiteral("Eve"), QStringLiteral("Tonks")});
    m_folder->execList(
        m_list, QStringLiteral("update email set status='F', remark='550 no such user' where email='cy@example.test'"));
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    search(m, searchEntry, text, sortEntry);
    QCOMPARE(gridEmails(m), expected);
    // A statement the database refused would have been told in a box, so none of the searches, the
    // one with a quote included, led to an error.
    QVERIFY(m_ui->boxes.isEmpty());
    // The grid's recordset is what the export gets.
    QCOMPARE(m.fmMaillist->adoEmailRS()->RecordCount(), expected.size());
}

void TestJobTabs::maillistTab_searchFoldsEveryLetter_data()
{
    // FoldCases supplies the rows: a last name as stored, a text as typed, and whether the text
    // finds the name.
    FoldCases::addColumns();
    FoldCases::addRows();
}

void TestJobTabs::maillistTab_searchFoldsEveryLetter()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    // The stored name goes to a fourth recipient. The whole grid is compared, so a typed text in
    // FoldCases must not occur in Lee or Stone, or Ann or Bob would show up beside Dee.
    m_folder->addRecipient(m_list, {QStringLiteral("dee@example.test"), QStringLiteral("Dee"), stored});
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    search(m, 3, typed, 0);
    QCOMPARE(gridEmails(m), found ? QStringList{"dee@example.test"} : QStringList{});
    QVERIFY(m_ui->boxes.isEmpty());
}

// A list of many pages: the grid reads the rows it shows, sorted and searched as chosen,
// and Ctrl+End goes to the last one.
void TestJobTabs::maillistTab_longListReadByPages()
{
    // Set before the window opens the list, so that its recordset works with pages of 4 rows and a
    // limit of 8 cached rows, far below the 63 rows of the list.
    Keyset::pageRows = 4;
    Keyset::cachedRows = 8;
    // 7 and 60 share no factor, so (i * 7) % 60 takes each value from 0 to 59 exactly once. The
    // last names run from Name00 to Name59 in another order than the addresses: r1 gets Name07,
    // r43 gets Name01 and r60 gets Name00.
    for (int i = 1; i <= 60; ++i)
        m_folder->addRecipient(m_list,
                               {QStringLiteral("r%1@example.test").arg(i), QString(),
                                QStringLiteral("Name%1").arg((i * 7) % 60, 2, 10, QLatin1Char('0'))});
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    RecordsetGrid* grid = m.fmMaillist->DataGrid1;
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const std::shared_ptr<Recordset> rows = m.fmMaillist->adoEmailRS();
    // The rest of the test is about reading by pages, so it first makes sure that the list was
    // opened that way.
    QVERIFY(rows->isKeyed());
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/63"));
    // Has to come before gridEmails, which asks for every row. The status panel already knows the
    // full count of 63 although not all rows have been read.
    QVERIFY(rows->heldRowCount() < 63);
    // Rows 0 to 2 are the recipients from init, so r1 stands at 3 and r60 at 62. Reading across
    // pages must neither skip nor repeat a row, although the cache is much smaller than the list.
    QStringList all = gridEmails(m);
    QCOMPARE(all.size(), 63);
    QCOMPARE(all.at(3), QStringLiteral("r1@example.test"));
    QCOMPARE(all.at(62), QStringLiteral("r60@example.test"));

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // Three positions have to agree after the jump: the status panel counts from 1 and says 63,
    // the grid counts from 0 and says 62, and the recordset itself stands on r60.
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 63/63"));
    QCOMPARE(grid->currentIndex().row(), 62);
    QCOMPARE(rows->value(0).toString(), QStringLiteral("r60@example.test"));

    // Lastname containing "Name0", sorted by Lastname: Name00 .. Name09.
    search(m, 3, QStringLiteral("Name0"), 3);
    // Works out the order from the formula used for the names. For k = 0 the only match is i = 60
    // and for k = 1 it is i = 43, so the list begins with r60 and r43. Each k from 0 to 9 gives
    // one row, ten in all.
    QStringList expected;
    for (int k = 0; k < 10; ++k)
        for (int i = 1; i <= 60; ++i)
            if ((i * 7) % 60 == k)
                expected << QStringLiteral("r%1@example.test").arg(i);
    QCOMPARE(gridEmails(m), expected);
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/10"));
}

void TestJobTabs::maillistTab_clickResetsSearchAndSort()
{
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    // Searches Email and sorts by Firstname, so all three inputs differ from their starting values
    // before the row is clicked again.
    search(m, 1, QStringLiteral("bob"), 2);
    QCOMPARE(gridEmails(m), QStringList{"bob@example.test"});
    // A click on the row already shown counts as showing it anew: the inputs go back to their
    // starting values and the whole list returns.
    clickRow(m, 1);
    QCOMPARE(m.fmMaillist->combSearch->currentIndex(), 0);
    QCOMPARE(m.fmMaillist->combSort->currentIndex(), 0);
    QVERIFY(m.fmMaillist->txtSEmail->text().isEmpty());
    QCOMPARE(gridEmails(m), (QStringList{"ann@example.test", "bob@example.test", "cy@example.test"}));
    // Another tab and back keeps the rows of the last load; the list is read only on loading.
    m_folder->addRecipient(m_list, {QStringLiteral("new@example.test")});
    // The fourth recipient is so far only in the list's database. Leaving the tab does not touch
    // the grid; picking Maillist again reads the list, and the new row appears.
    pickTab(m, General);
    QCOMPARE(gridEmails(m).size(), 3);
    pickTab(m, Maillist);
    QCOMPARE(gridEmails(m).size(), 4);
}

void TestJobTabs::maillistTab_missingListIsTold()
{
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    QCOMPARE(gridEmails(m).size(), 3);
    // Each list has a database file of its own, named after its id. It goes only after a first
    // load, so that the grid has rows to keep when the next read fails.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("data/m%1.mdb").arg(m_list))));
    QTest::mouseClick(m.fmMaillist->cmdRefList, Qt::LeftButton);
    QCOMPARE(m_ui->boxes.size(), 1);
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    QVERIFY(m_ui->lastBox().text.contains(QStringLiteral("m%1.mdb").arg(m_list)));
    // The grid keeps the rows it had and the pane stays.
    QCOMPARE(gridEmails(m).size(), 3);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmMaillist));
    // The busy state has to end on the failure path too, or the window would go on looking
    // occupied.
    QVERIFY(!m_ui->busy);
}

void TestJobTabs::maillistTab_copyExportsTheGridsRows()
{
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    // All three addresses contain "example", so no row is lost, and the sort by Email gives the
    // order expected of the exported lines.
    search(m, 1, QStringLiteral("example"), 1);
    std::shared_ptr<Recordset> handed;
    // Registered before the click, because the click opens the window and the callback has to be
    // waiting for it.
    whenShown<frmExportData>([&](frmExportData& w) {
        handed = w.sqldynaset;
        w.chkMem->setChecked(true);
        w.cmdExport_Click();
        w.Command1_Click();
    });
    QTest::mouseClick(m.fmMaillist->cmdCopy, Qt::LeftButton);
    // The addresses of the two objects are compared: the export gets the grid's own recordset,
    // with its search and sort, and not a second reading of the list. The shared pointer keeps it
    // alive after the export window is gone.
    QCOMPARE(handed.get(), m.fmMaillist->adoEmailRS().get());
    // Empty parts are dropped, so a line end after the last row does not count as a fourth line.
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("ann@example.test")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("cy@example.test")));
}

void TestJobTabs::maillistTab_editMaillistOpensTheRecipientEditor()
{
    Main& m = startWithJob(QStringLiteral("x"));
    pickTab(m, Maillist);
    QString caption;
    qint32 listid = 0;
    int rows = 0;
    // What the test needs is copied out inside the callback, since the window is closed there and
    // must not be touched afterwards.
    whenShown<frmemail>([&](frmemail& w) {
        caption = w.windowTitle();
        listid = w.listid;
        // -1 tells an editor without a recordset from one that opened an empty list.
        rows = w.adoPrimaryRS ? w.adoPrimaryRS->RecordCount() : -1;
        w.close();
    });
    QTest::mouseClick(m.fmMaillist->cmdBrowse, Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Clients"));
    QCOMPARE(listid, static_cast<qint32>(m_list));
    QCOMPARE(rows, 3);
    // Closed with the whole list shown, the editor wrote the list's count.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {m_list}).toInt(), 3);
}

void TestJobTabs::editEmail_cancelledReloadsNothing()
{
    Main& m = startWithJob(QStringLiteral("Old body"));
    // The stored message is changed without the window's knowledge, so any reload after Cancel
    // would give itself away by showing this text.
    m_folder->execSys(QStringLiteral("update mmsg set source='Changed elsewhere'"));
    whenShown<frmNewMail>([](frmNewMail& editor) {
        QCOMPARE(editor.windowTitle().isEmpty(), false);
        QTest::mouseClick(editor.cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(m.cmdEditMail, Qt::LeftButton);
    QCOMPARE(m.shownMessage().source, QStringLiteral("Old body"));
}

void TestJobTabs::editEmail_savedReloadsThePanes()
{
    Main& m = startWithJob(QStringLiteral("Old body"));
    whenShown<frmNewMail>([](frmNewMail& editor) {
        editor.txtSubject->setText(QStringLiteral("Summer news"));
        QTest::mouseClick(editor.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(m.cmdEditMail, Qt::LeftButton);
    // The subject field and the label both carry the saved text, so the message was taken over
    // into the panes after OK.
    QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Summer news"));
    QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Email Subject : Summer news"));
    // The job row is not read again.
    QCOMPARE(m.lvTask->topLevelItem(0)->text(11), QStringLiteral("Spring news"));
}

void TestJobTabs::previewTab_personalisesTheSelectedJob()
{
    // The address token stands twice, to show that every occurrence is replaced and not just the
    // first.
    Main& m = startWithJob(QStringLiteral("%%EMAIL%% / %%EMAIL%%: Dear %%FIRSTNAME%% %%LASTNAME%%"));
    pickTab(m, Preview);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test / ann@example.test: Dear Ann Lee"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/3"));
    QCOMPARE(m.fmPreview->preview->fieldText(RecipientPreview::BoxCompany), QStringLiteral("Acme"));
    // The tab's boxes are for reading.
    auto* email = qobject_cast<QLineEdit*>(m.fmPreview->preview->txtFields.at(RecipientPreview::BoxEmail));
    QVERIFY(email && email->isReadOnly());

    pressPreviewButton(m, "Next");
    // No first name: an empty text in its place.
    QCOMPARE(previewText(m), QStringLiteral("bob@example.test / bob@example.test: Dear  Stone"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 2/3"));
}

void TestJobTabs::previewTab_movesAndBeeps()
{
    Main& m = startWithJob(QStringLiteral("%%EMAIL%%"));
    pickTab(m, Preview);
    // Prior on the first record beeps and stays there, and so does Next on the last one. Moves
    // that succeed make no sound, so the count goes to 1, then to 2, and is still 2 after First.
    pressPreviewButton(m, "Prior");
    QCOMPARE(m_ui->beeps, 1);
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/3"));
    pressPreviewButton(m, "Last");
    QCOMPARE(previewText(m), QStringLiteral("cy@example.test"));
    pressPreviewButton(m, "Next");
    QCOMPARE(m_ui->beeps, 2);
    QCOMPARE(previewText(m), QStringLiteral("cy@example.test"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 3/3"));
    pressPreviewButton(m, "First");
    QCOMPARE(previewText(m), QStringLiteral("ann@example.test"));
    QCOMPARE(m_ui->beeps, 2);
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestJobTabs::previewTab_formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("html");
    QTest::newRow("HTML") << QStringLiteral("HTML") << true;
    // The format is compared with regard to letter case: only "HTML" in capitals gives the browser
    // view, and any tags are otherwise shown as plain text.
    QTest::newRow("html in small letters") << QStringLiteral("html") << false;
}

void TestJobTabs::previewTab_formats()
{
    QFETCH(QString, format);
    QFETCH(bool, html);
    Main& m = startWithJob(QStringLiteral("<b>Hi %%FIRSTNAME%%</b>"), format);
    pickTab(m, Preview);
    QCOMPARE(m.fmPreview->WebBrowser2->isVisible(), html);
    QCOMPARE(m.fmPreview->Text1->isVisible(), !html);
    if (html) {
        // The HTML preview is also written to psource.htm in the program folder. The file holds
        // the text with its tokens already replaced, followed by one line end.
        QFile scratch(m_folder->file(QStringLiteral("psource.htm")));
        QVERIFY(scratch.open(QIODevice::ReadOnly));
        QCOMPARE(scratch.readAll(), QByteArray("<b>Hi Ann</b>\r\n"));
        // Polled and not compared at once, since the view may still be loading the page.
        QTRY_COMPARE(m.fmPreview->WebBrowser2->toPlainText().trimmed(), QStringLiteral("Hi Ann"));
    } else {
        QCOMPARE(previewText(m), QStringLiteral("<b>Hi Ann</b>"));
    }
}

void TestJobTabs::previewTab_emptyList()
{
    // Without a recipient the field tokens become empty texts, while the send date depends on no
    // recipient and is still filled in.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    Main& m = startWithJob(QStringLiteral("[%%EMAIL%%][%%COMPANY%%] %%SEND_DATE%%"));
    pickTab(m, Preview);
    const QString expected = QStringLiteral("[][] ") + Personalize::sendDateText(QDate::currentDate());
    QCOMPARE(previewText(m), expected);
    // With no record at all the buttons do nothing and stay silent, unlike at either end of a list
    // that has records.
    pressPreviewButton(m, "Next");
    pressPreviewButton(m, "Prior");
    QCOMPARE(m_ui->beeps, 0);
    QCOMPARE(previewText(m), expected);
}

void TestJobTabs::previewTab_missingListIsTold()
{
    Main& m = startWithJob(QStringLiteral("x"));
    // The file goes after the job has been shown, so the single box counted below comes from
    // opening the preview.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("data/m%1.mdb").arg(m_list))));
    pickTab(m, Preview);
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.contains(QStringLiteral("m%1.mdb").arg(m_list)));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Pelicanpost"));
    // The pane is shown all the same.
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
}

void TestJobTabs::previewTab_followsTheClickedJob()
{
    addOtherJob();
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    // Newest first: row 1 is "Spring", row 2 "Others".
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Dear Ann"));
    // With the preview open, a click on another row loads that job's list and message at once; the
    // tab need not be picked again. The list holds only Zed, hence record 1 of 1.
    clickRow(m, 2);
    QCOMPARE(previewText(m), QStringLiteral("Hi Zed"));
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 1/1"));
    // A double click shows the message without reloading the tab.
    QTreeWidgetItem* first = m.lvTask->topLevelItem(0);
    const QRect r = m.lvTask->visualItemRect(first);
    QTest::mouseDClick(m.lvTask->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    QCOMPARE(previewText(m), QStringLiteral("Hi Zed"));
}

void TestJobTabs::tabs_actOnTheShownJobAfterTheSelectionMoved()
{
    addOtherJob();
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    // Row 1 "Spring" is shown; the arrow key moves the selection to "Others" without showing it.
    m.lvTask->setFocus();
    // From here on the selected job and the shown job differ. The tabs, the preview and the
    // recipient editor have to follow the shown one, or the list of one job would appear beside
    // the message of the other. Start goes by the selection instead, as
    // startOnAMovedSelection_showsTheWholeJobItSends checks.
    QTest::keyClick(m.lvTask, Qt::Key_Down);
    QCOMPARE(m.SelectedItem()->text(0), QStringLiteral("Others"));
    QVERIFY(m.lbJob->text().endsWith(QStringLiteral(" - Spring")));
    pickTab(m, Maillist);
    QCOMPARE(m.lbMailList->text(), QStringLiteral("Maillist : %1-Clients").arg(m_list));
    QCOMPARE(gridEmails(m), (QStringList{"ann@example.test", "bob@example.test", "cy@example.test"}));
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Dear Ann"));
    QString caption;
    QString shown;
    whenShown<frmPreview>([&](frmPreview& w) {
        caption = w.windowTitle();
        shown = w.txtSource->toPlainText();
        w.close();
    });
    // The handler is called directly while "Others" is still selected; the caption and the text
    // both have to come from the shown job, "Spring".
    m.cmdPreview_Click();
    QCOMPARE(caption, QStringLiteral("Preview [ Subject : Spring news ]"));
    QCOMPARE(shown, QStringLiteral("Dear Ann"));
    qint32 listid = 0;
    whenShown<frmemail>([&](frmemail& w) {
        listid = w.listid;
        w.close();
    });
    m.cmdBrowse_Click();
    QCOMPARE(listid, static_cast<qint32>(m_list));
}

void TestJobTabs::tabs_failedLoadOfAnotherJobShowsNothingOfTheJobBefore()
{
    // The second job gets an empty list, whose file is then removed, so reading that list fails as
    // soon as its job is clicked with a list pane open.
    const qint64 other = addOtherJob(nullptr, false);
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("data/m%1.mdb").arg(other))));
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    pickTab(m, Maillist);
    QCOMPARE(gridEmails(m).size(), 3);
    clickRow(m, 2);
    QCOMPARE(m_ui->boxes.size(), 1);
    // The pane names the other job's list: the rows of the list before would pass for its rows.
    QCOMPARE(m.lbMailList->text(), QStringLiteral("Maillist : %1-Others").arg(other));
    // The old rows have to go here, while maillistTab_missingListIsTold expects them to stay.
    // There the failed read was of the same list; here it is of another job's list.
    QCOMPARE(m.fmMaillist->DataGrid1->model()->rowCount(), 0);
    QVERIFY(!m.fmMaillist->adoEmailRS());
    QVERIFY(!m.StatusPanel(3)->text().endsWith(QStringLiteral("/3")));

    // The same course for the preview: back to "Spring" so that Ann is shown, then to the failing
    // job again. That second failure brings the number of boxes to 2.
    clickRow(m, 1);
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Dear Ann"));
    clickRow(m, 2);
    QCOMPARE(m_ui->boxes.size(), 2);
    QCOMPARE(m.fmPreview->preview->count(), 0);
    QVERIFY(m.fmPreview->preview->fieldText(RecipientPreview::BoxEmail).isEmpty());
    QVERIFY(!previewText(m).contains(QStringLiteral("Ann")));
    QVERIFY(!m.StatusPanel(3)->text().endsWith(QStringLiteral("/3")));
    // Next must neither bring back a record of the job before nor tell the failure again, which
    // would make a third box.
    pressPreviewButton(m, "Next");
    QVERIFY(m.fmPreview->preview->fieldText(RecipientPreview::BoxEmail).isEmpty());
    QCOMPARE(m_ui->boxes.size(), 2);
}

void TestJobTabs::previewTab_buttonsTakeTheKeyboardFocus()
{
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    pickTab(m, Preview);
    // QToolBar creates its buttons without keyboard focus, so the focus policy has to be set on
    // each of them. A button also needs an accessible name or a tool tip to say what it does. The
    // key is passed along so that a failure names the button.
    for (const char* key : {"Preview", "First", "Prior", "Next", "Last"}) {
        QWidget* button = m.fmPreview->Toolbar2->widgetForAction(m.fmPreview->button(QLatin1String(key)));
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, key);
        QVERIFY2(!button->accessibleName().isEmpty() || !button->toolTip().isEmpty(), key);
    }
    // Tab reaches Next, and Space presses it.
    QWidget* next = m.fmPreview->Toolbar2->widgetForAction(m.fmPreview->button(QStringLiteral("Next")));
    // Puts the focus straight on the button; the focus policy checked above is what lets the Tab
    // key get there.
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(m.fmPreview->preview->fieldText(RecipientPreview::BoxEmail), QStringLiteral("bob@example.test"));
}

void TestJobTabs::jobWhoseMessageIsGone_showsNoOtherMessage()
{
    qint64 msg = 0;
    addOtherJob(&msg);
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Dear Ann"));
    // The other job's message goes after the list was read.
    m_folder->execSys(QStringLiteral("delete from mmsg where msgid=?"), {msg});
    clickRow(m, 2);
    // The loss is told once. The banner still names the job that was clicked, but every place that
    // shows a message has to be empty; text left over from "Spring" would pass for this job's
    // message.
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m.lbJob->text().endsWith(QStringLiteral(" - Others")));
    QVERIFY(m.shownMessage().source.isEmpty());
    QVERIFY(m.txtmmSubject->text().isEmpty());
    QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Email Subject : "));
    QVERIFY(!m.txtSource->toPlainText().contains(QStringLiteral("Dear")));
    // The preview of this job's recipient holds nothing of the message before.
    QCOMPARE(m.fmPreview->preview->fieldText(RecipientPreview::BoxEmail), QStringLiteral("zed@example.test"));
    QVERIFY(!previewText(m).contains(QStringLiteral("Dear")));
}

void TestJobTabs::startOnAMovedSelection_showsTheWholeJobItSends()
{
    qint64 msg = 0;
    const qint64 other = addOtherJob(&msg);
    // The attachment names a file that is not there, so the start ends in a message box and no
    // mail goes out. It is written before the window starts, together with the rest of the second
    // job.
    m_folder->execSys(QStringLiteral("update mmsg set attach01=? where msgid=?"),
                      {m_folder->file(QStringLiteral("missing.pdf")), msg});
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    storeSettings([](Settings& s) { s.smtp = QStringLiteral("127.0.0.1:9"); });
    // "Spring" is shown; the arrow key selects "Others", and Start takes that job's message,
    // which refuses to go for its missing attachment.
    m.lvTask->setFocus();
    QTest::keyClick(m.lvTask, Qt::Key_Down);
    // Start takes the selected job and not the shown one. As it loads that job's message into the
    // pane, the banner, the list label and the preview have to change along with it, even though
    // the sending is then refused.
    m.ToolbarButton(9)->trigger();
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.startsWith(QStringLiteral("Attachment not found")));
    QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Other news"));
    // The banner and the tabs name the job whose message the pane now holds.
    QVERIFY(m.lbJob->text().endsWith(QStringLiteral(" - Others")));
    QCOMPARE(m.lbMailList->text(), QStringLiteral("Maillist : %1-Others").arg(other));
    pickTab(m, Preview);
    QCOMPARE(previewText(m), QStringLiteral("Hi Zed"));
}

void TestJobTabs::maillistTab_tabLeavesTheGrid()
{
    Main& m = startWithJob(QStringLiteral("x"));
    // The focus checks below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    pickTab(m, Maillist);
    m.fmMaillist->DataGrid1->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.fmMaillist->DataGrid1));
    // A read-only grid is one stop of the Tab order, not 27 cells of it; the arrows move the cell.
    QTest::keyClick(m.fmMaillist->DataGrid1, Qt::Key_Tab);
    // The 27 cells are three recipients by nine columns. A single press has to be enough to leave
    // the grid.
    QVERIFY(QApplication::focusWidget() != m.fmMaillist->DataGrid1);
    m.fmMaillist->DataGrid1->setFocus();
    QTest::keyClick(m.fmMaillist->DataGrid1, Qt::Key_Down);
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Record: 2/3"));
}

void TestJobTabs::generalTab_linkClickKeepsTheMessage_data()
{
    // By default a QTextBrowser follows a clicked link and replaces its text with the target. The
    // rows try this with a web address and with a name relative to the program folder.
    QTest::addColumn<QString>("href");
    QTest::newRow("a web page") << QStringLiteral("https://example.com/offer");
    QTest::newRow("a file of the program folder") << QStringLiteral("sys.mdb");
}

void TestJobTabs::generalTab_linkClickKeepsTheMessage()
{
    QFETCH(QString, href);
    Main& m = startWithJob(QStringLiteral("<p>Spring offers</p><p><a href=\"%1\">see more</a></p>").arg(href),
                           QStringLiteral("HTML"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QTextBrowser* pane = m.WebBrowser1;
    QTRY_VERIFY(pane->toPlainText().contains(QStringLiteral("Spring offers")));
    QPoint link(-1, -1);
    // Where the link is drawn depends on the fonts, so the pane is searched in steps of 4 pixels
    // across and 2 down until anchorAt reports a link. The click then goes a little further in, 2
    // right and 1 down from the first hit. Both loops end as soon as a point is set.
    for (int y = 0; y < pane->viewport()->height() && link.x() < 0; y += 2)
        for (int x = 0; x < pane->viewport()->width() && link.x() < 0; x += 4)
            if (!pane->anchorAt(QPoint(x, y)).isEmpty())
                link = QPoint(x + 2, y + 1);
    // Without a link found the click would land at (-1, -1) and the test would prove nothing.
    QVERIFY(link.x() >= 0);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, link);
    // Lets queued events run first, so that a change of page set off by the click would show in
    // the check.
    QCoreApplication::processEvents();
    // The pane goes on showing the job's message; it is no browser.
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Spring offers")));
}

void TestJobTabs::htmlViews_readNothingThePageMayNotName_data()
{
    // The tab is kept as an int, so the local enum needs no registration with Qt's type system;
    // the test casts it back.
    QTest::addColumn<int>("tab");
    QTest::newRow("the message pane") << int(General);
    QTest::newRow("the preview tab") << int(Preview);
}

// An HTML body may come from any web page: what it names is read only when it is an
// ordinary file of at most 32 MB.
void TestJobTabs::htmlViews_readNothingThePageMayNotName()
{
    QFETCH(int, tab);
    // Has to live until the end of the test, because it supplies the page and afterwards also
    // inspects the loaded document.
    const HostilePage page(m_folder->path());
    Main& m = startWithJob(page.html(), QStringLiteral("HTML"));
    pickTab(m, Tab(tab));
    QTextBrowser* view = tab == General ? static_cast<QTextBrowser*>(m.WebBrowser1) : m.fmPreview->WebBrowser2;
    // Waits until the page has reached the view; an earlier look at the document would find no
    // problems simply because nothing was loaded.
    QTRY_VERIFY(view->toPlainText().contains(HostilePage::text()));
    const QStringList problems = page.problemsIn(view->document());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestJobTabs::emptyJobList_panesShowWithoutLoading()
{
    // No job has been added, so no row can be clicked and there is neither a list nor a message to
    // load.
    Main& m = startMain();
    pickTab(m, Maillist);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmMaillist));
    QCOMPARE(m.fmMaillist->DataGrid1->model()->rowCount(), 0);
    QVERIFY(!m.fmMaillist->cmdBrowse->isEnabled());
    QVERIFY(!m.cmdEditMail->isEnabled());
    QVERIFY(m.fmMaillist->cmdCopy->isEnabled());
    // Called directly, past the disabled buttons: without a job the handlers have to return
    // without opening the message editor or raising a box.
    m.cmdBrowse_Click();
    m.cmdEditMail_Click();
    QVERIFY(!windowExists<frmNewMail>());
    pickTab(m, Preview);
    QCOMPARE(m.TabPanes->currentWidget(), static_cast<QWidget*>(m.fmPreview));
    QCOMPARE(m.fmPreview->preview->count(), 0);
    // With no recipient Next must not beep and Preview must not open its window; both are checked
    // below.
    pressPreviewButton(m, "Next");
    pressPreviewButton(m, "Preview");
    QVERIFY(!windowExists<frmPreview>());
    QCOMPARE(m_ui->beeps, 0);
    QVERIFY(m_ui->boxes.isEmpty());
    QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Recipient : None"));
}

void TestJobTabs::previewWindow_captionAndRecords()
{
    Main& m = startWithJob(QStringLiteral("Dear %%FIRSTNAME%%"));
    QString caption;
    QString shown;
    whenShown<frmPreview>([&](frmPreview& w) {
        caption = w.windowTitle();
        // Last brings up the third recipient, so the text has to be personalised for Cy and no
        // longer for Ann.
        w.cmdLast_Click();
        shown = w.txtSource->toPlainText();
        w.close();
    });
    m.cmdPreview_Click();
    QCOMPARE(caption, QStringLiteral("Preview [ Subject : Spring news ]"));
    QCOMPARE(shown, QStringLiteral("Dear Cy"));
}

void TestJobTabs::screenshots()
{
    // Pictures are made only on request. Without a folder in the environment the test is reported
    // as skipped, and its database changes and window start are left out.
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    // Gives the maillist picture one sent, one failed and one untouched recipient. Both updates
    // come before the start, so the list is read with them.
    m_folder->execList(m_list, QStringLiteral("update email set status='S' where email='ann@example.test'"));
    m_folder->execList(m_list,
                       QStringLiteral("update email set status='F', remark='550 5.1.1 no such user' "
                                      "where email='bob@example.test'"));
    Main& m = startWithJob(QStringLiteral("<h2>Spring news</h2><p>Dear %%FIRSTNAME%% %%LASTNAME%%,</p>"
                                          "<p>our spring offers for %%COMPANY%%.</p>"),
                           QStringLiteral("HTML"));
    m.resize(1100, 760);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // The HTML panes are waited for by their text. The Maillist and Details tabs have no such
    // sign, so they get 50 milliseconds to be painted before their picture is taken.
    QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("Spring news")));
    QVERIFY(m.grab().save(folder + QStringLiteral("/main-general.png")));
    pickTab(m, Maillist);
    QTest::qWait(50);
    QVERIFY(m.grab().save(folder + QStringLiteral("/main-maillist.png")));
    pickTab(m, Preview);
    QTRY_VERIFY(m.fmPreview->WebBrowser2->toPlainText().contains(QStringLiteral("Dear Ann Lee")));
    QVERIFY(m.grab().save(folder + QStringLiteral("/main-preview.png")));
    pickTab(m, Details);
    QTest::qWait(50);
    QVERIFY(m.grab().save(folder + QStringLiteral("/main-details.png")));
}

// As the class with Q_OBJECT stands in a .cpp, the code moc makes for it has to be included after
// it.
PP_TEST_MAIN(TestJobTabs)
#include "tst_jobtabs.moc"
