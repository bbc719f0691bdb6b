// The main window on a real sys.mdb: start-up, the job list with its search and
// sort, the message tab, the splitter, the menus and toolbar with the job
// commands, and the run states, write-back, reset and pause.
#include "MainStart.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "common/ConnStr.h"
#include "common/DesktopOpen.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/ProgramFolder.h"
#include "jobs/JobList.h"
#include "jobs/JobMaillistTab.h"
#include "jobs/JobPreviewTab.h"
#include "messages/RecipientPreview.h"
#include "jobs/frmNewJob.h"
#include "maillists/frmMgrList.h"
#include "widgets/ReportList.h"
#include "settings/frmPinfo.h"
#include "sendmail/SendMail.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QWindow>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// One test's program folder and scripted boxes; the windows go before the folder.
struct Fixture {
    // Members are destroyed in reverse order, but the destructor body runs first. So destroyAll()
    // closes the windows while the scripted boxes and the folder still exist, and then the boxes
    // go, and then the folder. A window that raises a box or touches a file as it closes still
    // finds both.
    TestProgramFolder folder;
    ScriptedUi scripted;
    ~Fixture() { Windows::destroyAll(); }
};

// Reads one column from the top row down, so comparing the result with a list checks the order as
// well as the contents. The column counts from 0, as the JobColumn values do, while the row
// helpers below count from 1.
QStringList columnTexts(const Main& m, int column)
{
    QStringList texts;
    for (int i = 0; i < m.lvTask->topLevelItemCount(); ++i)
        texts << m.lvTask->topLevelItem(i)->text(column);
    return texts;
}

// Counts the rows the window has marked as clicked. Column 0 stands for the whole row here; a test
// that cares about another column's font asks for it itself, as columnsShowTheirWordsWhole does.
int boldRows(const Main& m)
{
    int bold = 0;
    for (int i = 0; i < m.lvTask->topLevelItemCount(); ++i)
        if (m.lvTask->topLevelItem(i)->font(0).bold())
            ++bold;
    return bold;
}

// Besides the colour, the foreground role must hold a value. A row that was never coloured, or
// whose colour was taken away again by clearing the role, has no valid data there and does not
// pass for a marked one.
bool isRed(const QTreeWidgetItem* item)
{
    return item->foreground(0).color() == QColor(255, 0, 0) && item->data(0, Qt::ForegroundRole).isValid();
}

// A click on a row, as the user makes it.
void clickRow(Main& m, int index)
{
    // Rows are numbered from 1 in these helpers, to agree with SelectedIndex() and UpdateJobRow(),
    // so row 1 is topLevelItem(0).
    QTreeWidgetItem* item = m.lvTask->topLevelItem(index - 1);
    // The row has to be scrolled into view first: visualItemRect() answers in viewport
    // coordinates, and a row outside the viewport would give a point where the click hits nothing.
    m.lvTask->scrollToItem(item);
    const QRect r = m.lvTask->visualItemRect(item);
    QTest::mouseClick(m.lvTask->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
}

// Clicks a column's header with a real mouse event, so that the header itself decides about the
// sort. The column counts from 0. The columns together are wider than the window, so one at the
// right must be scrolled into view before it can be hit.
void clickHeader(Main& m, int column)
{
    QHeaderView* header = m.lvTask->header();
    m.lvTask->scrollToItem(m.lvTask->topLevelItem(0), QAbstractItemView::EnsureVisible);
    // The scroll bar stops at its maximum, so a column near the right end may not reach the left
    // edge. That is why the click below asks sectionViewportPosition() where the section really is
    // and does not take it to be at 0.
    m.lvTask->horizontalScrollBar()->setValue(header->sectionPosition(column));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// Positions count from 1 and include the separators: 1 is "Job Manager", 5 "Edit", 9 "Start", 10
// "Pause", 11 "Reset" and 15 "Help". The click goes to the button's widget, so a disabled button
// swallows it, which triggering the slot by hand would not show.
void clickButton(Main& m, int position)
{
    QTest::mouseClick(m.Toolbar1->widgetForAction(m.ToolbarButton(position)), Qt::LeftButton);
}

// Makes a row current without a mouse event. Unlike clickRow() this does not mark the row, so
// tests use it when the command under test has to work from the selection alone, or when the
// marking itself is what they check.
void selectRow(Main& m, int index)
{
    m.lvTask->setCurrentItem(m.lvTask->topLevelItem(index - 1));
}

// Drags the splitter bar by `dy` pixels with the left button, as a user does.
void dragSplitter(Main& m, int dy)
{
    // Handle 1 is the bar between the two panes; a QSplitter also has a handle 0, in front of the
    // first pane, which stays hidden.
    QSplitterHandle* handle = m.Picture2->handle(1);
    const QPoint start(handle->width() / 2, handle->height() / 2);
    const QPoint end = start + QPoint(0, dy);
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // During a move no button changes, so the event's own button is NoButton while the held
    // buttons still contain the left one. The splitter handle looks at the held buttons and would
    // take a move without them for a plain hover. The release below is the other way round: the
    // left button changes and none is held.
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    // The callers measure heights and positions right after the drag, so pending layout events
    // have to be worked off here.
    QApplication::processEvents();
}

// The window as it is when no job is picked: the welcome banners, no message, no
// recipients, and no command that acts on a job.
void expectNoJobShown(Main& m)
{
    // The check macros return from this helper when they fail, not from the test that called it.
    // The failure is still recorded, but the calling test runs on, so later failures in the same
    // test may just follow from the first one here.
    QCOMPARE(m.lbJob->text(), QStringLiteral(" Welcome - No Job Selected"));
    QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Welcome"));
    QCOMPARE(m.txtmmSubject->text(), QString());
    QCOMPARE(m.txtmFormat->text(), QString());
    QCOMPARE(m.shownMessage().source, QString());
    QCOMPARE(m.shownMsgId(), -1);
    // Button 9 is "Start". It is the one button that is disabled while no job is picked; the other
    // commands stay enabled and have to find out for themselves that there is nothing to act on.
    QVERIFY(!m.ToolbarButton(9)->isEnabled());
    QVERIFY(!m.fmMaillist->cmdBrowse->isEnabled());
    QVERIFY(!m.fmPreview->button(QStringLiteral("Preview"))->isEnabled());
    QVERIFY(!m.cmdEditMail->isEnabled());
    QVERIFY(!m.fmMaillist->adoEmailRS());
    QCOMPARE(m.fmPreview->preview->count(), 0);
}

// Translates to the main window's coordinates, since the widgets compared in the layout tests sit
// in different parents and their own y() values do not share an origin.
int topIn(const Main& m, const QWidget* w)
{
    return w->mapTo(&m, QPoint(0, 0)).y();
}

// The result is the first pixel below the widget, not its last one. With a top of 100 and a height
// of 5 it is 105, so a widget that touches it from below has topIn() equal to this value.
int bottomIn(const Main& m, const QWidget* w)
{
    return topIn(m, w) + w->height();
}

// Takes the job database away by renaming it, so that the data can come back later in the same
// test. The -wal and -shm files are SQLite's side files; left behind, they would lie next to
// whatever file gets the name next. They need not exist, so just the rename decides the result.
bool removeSysMdb(const TestProgramFolder& folder)
{
    bool ok = QFile::rename(folder.file(QStringLiteral("sys.mdb")), folder.file(QStringLiteral("sys.mdb.away")));
    QFile::remove(folder.file(QStringLiteral("sys.mdb-wal")));
    QFile::remove(folder.file(QStringLiteral("sys.mdb-shm")));
    return ok;
}

// QFile::rename() does not overwrite an existing file. The call therefore also fails if something
// has created a new sys.mdb in the meantime, and a test that checks the result notices that.
bool restoreSysMdb(const TestProgramFolder& folder)
{
    return QFile::rename(folder.file(QStringLiteral("sys.mdb.away")), folder.file(QStringLiteral("sys.mdb")));
}

// What searchData() created. The ids stand in the order of creation, while the window lists the
// newest job first, so with its four jobs row n, counted from 1, is ids[4 - n]: row 2 is ids[2]
// and row 4 is ids[0].
struct Jobs {
    qint64 list1 = 0, list2 = 0, msg1 = 0, msg2 = 0;
    QList<qint64> ids;
};

// Four jobs over two lists and two messages.
Jobs searchData(TestProgramFolder& f)
{
    // The jobs are crossed so that a search by name, by list and by message each keeps a different
    // pair. "news" finds jobs 1 and 2, list 2 has jobs 2 and 4, and message 1 has jobs 1 and 4. A
    // search in the wrong column therefore gives a wrong pair. The apostrophes in "Beta's list"
    // and "O'Brien offer" would break an SQL text that does not quote them properly, and "News"
    // against "news" shows whether case matters.
    Jobs j;
    j.list1 = f.addList(QStringLiteral("Alpha list"));
    j.list2 = f.addList(QStringLiteral("Beta's list"));
    j.msg1 = f.addMessage(QStringLiteral("Spring news"), QStringLiteral("Body one"));
    j.msg2 = f.addMessage(QStringLiteral("Autumn offer"), QStringLiteral("Body two"));
    j.ids << f.addJob(QStringLiteral("Weekly News"), j.list1, j.msg1);
    j.ids << f.addJob(QStringLiteral("news flash"), j.list2, j.msg2);
    j.ids << f.addJob(QStringLiteral("O'Brien offer"), j.list1, j.msg2);
    j.ids << f.addJob(QStringLiteral("Other"), j.list2, j.msg1);
    return j;
}
}

// QtTest runs the private slots as tests, in the order they are declared, and calls a slot named
// with _data first to get the rows for the test of the same name. Each test makes its own program
// folder and its own main window, so none depends on what another one left behind.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ start-up

    void firstStartWithEmptyJobTable()
    {
        Fixture f;
        f.folder.addList(QStringLiteral("Customers"));
        f.folder.addMessage(QStringLiteral("Hello"));
        // The start values are ones the checks below refuse, such as -1 rows and the name "?". If
        // the callback did not run, or ran before the window was ready, the test fails instead of
        // passing by accident.
        bool shown = false, createMode = false, mainVisible = false;
        int rows = -1;
        QString name = QStringLiteral("?");
        // The callback has to be registered before the window starts, because the editor opens by
        // itself. It copies what it sees and cancels the editor; the checks wait until it has
        // returned, as a failed check in here would leave the editor open.
        whenShown<frmNewJob>([&](frmNewJob& e) {
            shown = true;
            createMode = !e.isEdit;
            name = e.txtJobName->text();
            mainVisible = window<Main>().isVisible();
            rows = window<Main>().lvTask->topLevelItemCount();
            e.cmdCancel_Click();
        });
        Main& m = startMain(true);
        // The editor does not open during the start itself but from a timer of 100 ms, which is
        // what lets the main window be visible by then. Once the editor has been shown the timer
        // must be stopped, or it would open again.
        QVERIFY(m.Timer2->isActive());
        QCOMPARE(m.Timer2->interval(), 100);
        QTRY_VERIFY(shown);
        QVERIFY(createMode);
        QCOMPARE(name, QString());
        QVERIFY(mainVisible);
        QCOMPARE(rows, 0);
        QVERIFY(!m.Timer2->isActive());
        QVERIFY(f.scripted.boxes.isEmpty());
    }

    void stateAfterStart()
    {
        Fixture f;
        // The help page has to be in place before the start, since the window loads it then. The
        // other tests mostly leave it out, as they do not look at the welcome page.
        QVERIFY(QDir().mkpath(f.folder.file(QStringLiteral("help"))));
        QVERIFY(QFile::copy(TestProgramFolder::templateFolder() + QStringLiteral("/help/help.htm"),
                            f.folder.file(QStringLiteral("help/help.htm"))));
        Main& m = startMain();
        // The local help page shows in the message tab.
        QVERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("Welcome to Pelicanpost")));
        QCOMPARE(m.windowTitle(), QStringLiteral("Pelicanpost"));
        QCOMPARE(m.conSysFile, ConnStr::sysFile());
        QVERIFY(m.poSendMail);
        QVERIFY(m.connDB && m.connDB->isOpen());
        // Six entries: "Show all" at 0 and the five search modes 1 to 5 that searchModes() goes
        // through.
        QCOMPARE(m.combField->count(), 6);
        QCOMPARE(m.combField->currentText(), QStringLiteral("Show all"));
        QCOMPARE(m.lbJob->text(), QStringLiteral(" Welcome - No Job Selected"));
        QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Welcome"));
        QVERIFY(m.WebBrowser1->isVisibleTo(&m));
        QVERIFY(!m.txtSource->isVisibleTo(&m));
        // The browser must have the page as its source, not just its text, so that relative links
        // and pictures in it are looked for in the help folder.
        QCOMPARE(m.WebBrowser1->source(), QUrl::fromLocalFile(f.folder.file(QStringLiteral("help/help.htm"))));
        QCOMPARE(m.txtContent->toPlainText(), QString());
        QCOMPARE(m.shownMessage().source, QString());
        QVERIFY(!m.ToolbarButton(9)->isEnabled());
        QVERIFY(!m.isRunning());
        QCOMPARE(m.TabStrip1->count(), 4);
        QCOMPARE(m.TabStrip1->tabText(0), QStringLiteral("General"));
        QCOMPARE(m.TabStrip1->tabText(1), QStringLiteral("Details"));
        QCOMPARE(m.TabStrip1->tabText(2), QStringLiteral("Maillist"));
        QCOMPARE(m.TabStrip1->tabText(3), QStringLiteral("Preview"));
        QCOMPARE(m.TabPanes->currentWidget(), m.fmBody);
        // The tool tips of panels 3 and 4 repeat the text, so that a value too long for its panel
        // can still be read.
        QCOMPARE(m.StatusPanel(3)->text(), QStringLiteral("Recipient : None"));
        QCOMPARE(m.StatusPanel(3)->toolTip(), QStringLiteral("Recipient : None"));
        QCOMPARE(m.StatusPanel(4)->text(), QStringLiteral("Status : None"));
        QCOMPARE(m.StatusPanel(4)->toolTip(), QStringLiteral("Status : None"));
        for (int p : {5, 6, 7})
            QCOMPARE(m.StatusPanel(p)->text(), QString());
        QCOMPARE(m.StatusPanel(1)->text(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        QVERIFY(!m.StatusPanel(2)->text().isEmpty());
        // Panels count from 1 and there are seven. Asking for one past the end gives null, not a
        // crash and not the last panel.
        QVERIFY(!m.StatusPanel(8));
    }

    void newestJobFirstWithMarkerOnJobId()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("Customers"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        QList<qint64> ids;
        for (const char* name : {"first", "second", "third"})
            ids << f.folder.addJob(QLatin1String(name), list, msg);
        Main& m = startMain(true);
        // Three times the timer's 100 ms. In firstStartWithEmptyJobTable the editor opens within
        // that time; here the table has jobs, so it must not.
        QTest::qWait(300);
        // windowExists() is asked first because window() creates the window when there is none.
        // The order of the two conditions keeps the check from making the very editor it looks
        // for.
        QVERIFY(!windowExists<frmNewJob>() || !window<frmNewJob>().isVisible());
        QCOMPARE(columnTexts(m, JobColumn::JobName), QStringList({"third", "second", "first"}));
        // The job's id is kept in the row under Qt::UserRole. Row positions change with sorting
        // and searching, so this is what ties a row to its job.
        QCOMPARE(m.lvTask->topLevelItem(0)->data(0, Qt::UserRole).toLongLong(), ids[2]);
        QHeaderView* header = m.lvTask->header();
        QVERIFY(header->isSortIndicatorShown());
        // Section 1 is "Job ID". Descending ids put the newest job on top, and SortFlags[1] is
        // false to go with that direction.
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!m.SortFlags[1]);

        QStringList captions;
        for (int c = 0; c < m.lvTask->columnCount(); ++c)
            captions << m.lvTask->headerItem()->text(c);
        QCOMPARE(captions,
                 QStringList({"Job Name", "Job ID", "Progress", "Total", "Unsent", "Success", "Failed", "Start", "End",
                              "Maillist", "Maillist ID", "Email Subject", "Email ID", "Last Sent ID"}));
        // The columns, counted from 0, that hold numbers: the three ids, the four counters and
        // "Last Sent ID".
        const QList<int> numbers = {1, 3, 4, 5, 6, 10, 12, 13};
        for (int c = 0; c < JobColumn::Count; ++c) {
            // ColumnTag() counts columns from 1, hence c + 1. The tag is 1 for a number column and
            // 0 for a text column. Without it the totals 9, 10 and 100 would sort as text, with 10
            // and 100 before 9.
            QCOMPARE(ColumnTag(m.lvTask, c + 1), numbers.contains(c) ? 1 : 0);
            // Alignment does not follow the tag alone: the two time stamps are aligned right like
            // numbers, but carry the text tag. Their form year/month/day hour:minute:second sorts
            // correctly as text.
            const bool right = numbers.contains(c) || c == JobColumn::Start || c == JobColumn::End;
            QCOMPARE(bool(Qt::Alignment(m.lvTask->headerItem()->textAlignment(c)) & Qt::AlignRight), right);
            QCOMPARE(bool(Qt::Alignment(m.lvTask->topLevelItem(0)->textAlignment(c)) & Qt::AlignRight), right);
        }
        // A new job: zeros, no progress, no stamps.
        const QTreeWidgetItem* row = m.lvTask->topLevelItem(0);
        for (int c :
             {JobColumn::Total, JobColumn::Unsent, JobColumn::Success, JobColumn::Failed, JobColumn::LastSentId})
            QCOMPARE(row->text(c), QStringLiteral("0"));
        QCOMPARE(row->text(JobColumn::Progress), QString());
        // A job that has not run shows stamps of zeros. A job that was reset shows empty cells
        // there instead, as resetOf120Recipients checks, so code that asks whether a job has run
        // must cope with both.
        QCOMPARE(row->text(JobColumn::Start), QStringLiteral("0000/00/00 00:00:00"));
        QCOMPARE(row->text(JobColumn::End), QStringLiteral("0000/00/00 00:00:00"));
        QCOMPARE(row->text(JobColumn::Maillist), QStringLiteral("Customers"));
        QCOMPARE(row->text(JobColumn::Subject), QStringLiteral("Hello"));
        QCOMPARE(boldRows(m), 0);
        // The widths follow from the window's width, together wider than it.
        int sum = 0;
        for (int c = 0; c < JobColumn::Count; ++c)
            sum += m.lvTask->columnWidth(c);
        QVERIFY(sum > m.width());
        QVERIFY(m.lvTask->columnWidth(0) > 5 * m.lvTask->columnWidth(1));
    }

    void columnsShowTheirWordsWhole()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("Customers"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        const qint64 job = f.folder.addJob(QStringLiteral("Done"), list, msg);
        f.folder.addJob(QStringLiteral("Paused one"), list, msg);
        f.folder.execSys(QStringLiteral("update mjob set progress='Complete', start_time='2026/12/19 04:08:00', "
                                        "end_time='2026/12/19 14:58:59' where jobid=?"),
                         {job});
        Main& m = startMain();
        QCOMPARE(m.size(), QSize(1016, 642));
        // The clicked row is bold, and bold words are wider.
        QTreeWidgetItem* done = m.lvTask->topLevelItem(m.lvTask->topLevelItemCount() - 1);
        QCOMPARE(done->text(JobColumn::Progress), QStringLiteral("Complete"));
        // lvTask_Click() works on the current row, so the row has to be made current before the
        // handler is called directly.
        m.lvTask->setCurrentItem(done);
        m.lvTask_Click();
        QVERIFY(done->font(JobColumn::Progress).bold());
        for (const int c : {JobColumn::Progress, JobColumn::Start, JobColumn::End}) {
            // QTreeView declares sizeHintForColumn() protected, while its base class has it
            // public. Going through a pointer to the base makes the call possible.
            const QAbstractItemView* view = m.lvTask;
            QVERIFY2(view->sizeHintForColumn(c) <= m.lvTask->columnWidth(c), qPrintable(QString::number(c)));
            // The cells' hint says nothing about the caption above them, so the header's own hint
            // is checked as well.
            QVERIFY(m.lvTask->header()->sectionSizeHint(c) <= m.lvTask->header()->sectionSize(c));
        }
        // The search box has no label: a screen reader says its purpose.
        QCOMPARE(m.txtSearchJob->accessibleName(), QStringLiteral("Search jobs"));
        QCOMPARE(m.combField->accessibleName(), QStringLiteral("Search jobs by"));
    }

    void missingSysMdbAtStartup()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("L"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("M"));
        f.folder.addJob(QStringLiteral("kept"), list, msg);
        // The file goes after the data is in it and before the window starts, so the start meets a
        // program folder that is complete but for its database.
        QVERIFY(removeSysMdb(f.folder));
        Main& m = startMain();
        // Exactly one box: a start that reported the same missing file from several places would
        // bother the user more than once.
        QCOMPARE(f.scripted.boxes.size(), 1);
        QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Error"));
        QVERIFY(f.scripted.lastBox().text.startsWith(QStringLiteral("Error # ")));
        QCOMPARE(m.lvTask->topLevelItemCount(), 0);
        QVERIFY(m.poSendMail);
        // SQLite creates an empty file when it opens a name that does not exist. That must not
        // happen here: an empty sys.mdb would hide the loss, and would also make restoreSysMdb()
        // fail below.
        QVERIFY(!QFile::exists(f.folder.file(QStringLiteral("sys.mdb"))));
        // The program stays usable: once the file is back, the search button lists the jobs.
        QVERIFY(restoreSysMdb(f.folder));
        QTest::mouseClick(m.cmdRefresh, Qt::LeftButton);
        QCOMPARE(columnTexts(m, 0), QStringList({"kept"}));
        QCOMPARE(f.scripted.boxes.size(), 1);
    }

    void lockedSysMdbAtStartup()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("L"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("M"));
        f.folder.addJob(QStringLiteral("kept"), list, msg);
        {
            // A second connection plays another program that holds the database. It lives in a
            // block of its own because QSqlDatabase::removeDatabase() wants the connection object
            // and its queries gone before it is called.
            QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(f.folder.file(QStringLiteral("sys.mdb")));
            QVERIFY(locker.open());
            QSqlQuery q(locker);
            // BEGIN EXCLUSIVE alone does not keep readers out when SQLite journals in WAL mode;
            // the exclusive locking mode does. The update writes the names back unchanged, which
            // makes the transaction a writing one without altering the data.
            QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("update mjob set jobname = jobname")));
            Main& m = startMain();
            QCOMPARE(f.scripted.boxes.size(), 1);
            QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Error"));
            QVERIFY(f.scripted.lastBox().text.startsWith(QStringLiteral("Error # ")));
            QCOMPARE(m.lvTask->topLevelItemCount(), 0);
            // In exclusive locking mode SQLite keeps its lock after the transaction ends. The
            // rollback is therefore not enough, and the connection has to be closed before the
            // window can read the jobs.
            q.exec(QStringLiteral("ROLLBACK"));
            q.finish();
            locker.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        // This is the window started inside the block, fetched again since the reference ended
        // with the block. The point is that the same window recovers without a restart.
        Main& m = window<Main>();
        m.list_refresh();
        QCOMPARE(columnTexts(m, 0), QStringList({"kept"}));
    }

    void jobWithoutItsMessageOrListIsNotShown()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        // Message 2 belongs to "news flash" and "O'Brien offer", so these two go. List 2, deleted
        // next, belongs to "news flash" and "Other", which leaves "Weekly News". In both cases the
        // jobs drop out quietly, without an error box.
        f.folder.execSys(QStringLiteral("delete from mmsg where msgid=?"), {j.msg2});
        Main& m = startMain();
        QCOMPARE(columnTexts(m, 0), QStringList({"Other", "Weekly News"}));
        f.folder.execSys(QStringLiteral("delete from mlist where listid=?"), {j.list2});
        m.list_refresh();
        QCOMPARE(columnTexts(m, 0), QStringList({"Weekly News"}));
        QVERIFY(f.scripted.boxes.isEmpty());
    }

    void unloadReleasesComponentAndClosesOtherWindows()
    {
        Fixture f;
        Main& m = startMain();
        // window() creates the editor without showing it. Exit has to destroy such a hidden window
        // too, as it would otherwise outlive the main window's closing.
        window<frmNewJob>();
        QVERIFY(windowExists<frmNewJob>());
        m.mnExit->trigger();
        QVERIFY(!m.isVisible());
        QVERIFY(!m.poSendMail);
        QVERIFY(!windowExists<frmNewJob>());
        // Leaving hides the main window and frees the mail component, but the window object itself
        // stays until destroyAll().
        QVERIFY(windowExists<Main>());
    }

    // ------------------------------------------------------------ search and sort

    void searchModes_data()
    {
        // The mode is the index in the search combo box, with -1 for no entry picked. "typed" goes
        // into the box, "kept" is what must stand there after the click, "names" are the jobs left
        // in the list, and "numberMessage" says whether the complaint about a number is expected.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("numberMessage");
        // Newest first, as the list shows them with its sort at start.
        const QStringList all = {"Other", "O'Brien offer", "news flash", "Weekly News"};
        QTest::newRow("show all keeps its text") << 0 << "  xyz "
                                                 << "xyz" << all << false;
        QTest::newRow("no mode") << -1 << "xyz"
                                 << "xyz" << all << false;
        QTest::newRow("name between blanks") << 1 << "  news  "
                                             << "news" << QStringList({"news flash", "Weekly News"}) << false;
        QTest::newRow("name in any case") << 1 << "NEWS"
                                          << "NEWS" << QStringList({"news flash", "Weekly News"}) << false;
        QTest::newRow("name with a quote") << 1 << "O'Brien"
                                           << "O'Brien" << QStringList({"O'Brien offer"}) << false;
        QTest::newRow("list name with a quote") << 2 << "beta's"
                                                << "beta's" << QStringList({"Other", "news flash"}) << false;
        QTest::newRow("subject") << 3 << "SPRING"
                                 << "SPRING" << QStringList({"Other", "Weekly News"}) << false;
        QTest::newRow("nothing found") << 3 << "winter"
                                       << "winter" << QStringList() << false;
        // A text that is no whole number is refused in the two id modes. The complaint appears,
        // the text stays in the box to be corrected, and the list still shows all four jobs. "1.5"
        // is refused in the same way, though it is a number.
        QTest::newRow("letters for a list id") << 4 << "abc"
                                               << "abc" << all << true;
        QTest::newRow("fraction for a list id") << 4 << "1.5"
                                                << "1.5" << all << true;
        QTest::newRow("letters for a message id") << 5 << " x1 "
                                                  << "x1" << all << true;
        // Blanks are cut off before the text is judged. What is left here is empty, which means no
        // filter and not a wrong number, so the full list shows and no box appears.
        QTest::newRow("empty id text") << 5 << "   "
                                       << "" << all << false;
        // LIST2 and MSG2 stand for ids that the database hands out later. searchModes() puts the
        // real numbers in before it types the text.
        QTest::newRow("list id") << 4 << " LIST2 "
                                 << "LIST2" << QStringList({"Other", "news flash"}) << false;
        QTest::newRow("message id") << 5 << "MSG2"
                                    << "MSG2" << QStringList({"O'Brien offer", "news flash"}) << false;
    }
    void searchModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QStringList, names);
        QFETCH(bool, numberMessage);
        Fixture f;
        const Jobs j = searchData(f.folder);
        // The ids are known only now.
        const auto ids = [&j](QString text) {
            text.replace(QStringLiteral("LIST2"), QString::number(j.list2));
            text.replace(QStringLiteral("MSG2"), QString::number(j.msg2));
            return text;
        };
        typed = ids(typed);
        kept = ids(kept);
        Main& m = startMain();
        // The full list is checked first, so that a shorter list afterwards is the work of the
        // search and not of a start that loaded too little.
        QCOMPARE(m.lvTask->topLevelItemCount(), 4);
        m.combField->setCurrentIndex(mode);
        m.txtSearchJob->setText(typed);
        QTest::mouseClick(m.cmdRefresh, Qt::LeftButton);
        QCOMPARE(m.txtSearchJob->text(), kept);
        QCOMPARE(columnTexts(m, 0), names);
        if (numberMessage) {
            QCOMPARE(f.scripted.boxTexts(), QStringList({"Please enter numeric value in the search field."}));
            QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Pelicanpost"));
            QCOMPARE(f.scripted.lastBox().buttons, Ui::Ok);
        } else {
            QVERIFY(f.scripted.boxes.isEmpty());
        }
    }

    void headerClicksSortByNumberAndText()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("L"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("M"));
        // These totals tell the two kinds of sorting apart: by number they run 9, 10, 100, and as
        // text they would run 10, 100, 9.
        const QList<int> totals = {10, 9, 100};
        const QStringList names = {"beta", "Alpha", "gamma"};
        for (int i = 0; i < 3; ++i) {
            const qint64 id = f.folder.addJob(names[i], list, msg);
            f.folder.execSys(QStringLiteral("update mjob set total=? where jobid=?"), {totals[i], id});
        }
        Main& m = startMain();
        // The first click on a column that is not the sorted one sorts it ascending, and the
        // second click on the same column turns it round.
        clickHeader(m, JobColumn::Total);
        QCOMPARE(columnTexts(m, JobColumn::Total), QStringList({"9", "10", "100"}));
        QCOMPARE(m.lvTask->header()->sortIndicatorSection(), int(JobColumn::Total));
        QCOMPARE(m.lvTask->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        clickHeader(m, JobColumn::Total);
        QCOMPARE(columnTexts(m, JobColumn::Total), QStringList({"100", "10", "9"}));
        QCOMPARE(m.lvTask->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        clickHeader(m, JobColumn::JobName);
        QCOMPARE(columnTexts(m, 0), QStringList({"Alpha", "beta", "gamma"}));
        // Every row keeps its job id as its tag.
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem* row = m.lvTask->topLevelItem(i);
            // Sorting must move the tag along with the cells. If it moved just the texts, a click
            // on a row would act on another job than the one it shows.
            QCOMPARE(row->data(0, Qt::UserRole).toString(), row->text(JobColumn::JobId));
        }
        // The first click on "Job ID", sorted descending at start, sorts it ascending.
        clickHeader(m, JobColumn::JobId);
        QCOMPARE(columnTexts(m, 0), QStringList({"beta", "Alpha", "gamma"}));
        // A reload keeps the sort.
        m.list_refresh();
        QCOMPARE(columnTexts(m, 0), QStringList({"beta", "Alpha", "gamma"}));
    }

    void refreshKeepsTheBanner()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        clickRow(m, 2);
        // Row 2 is topLevelItem(1), "O'Brien offer". The pointer is good until the list reloads,
        // so it is used for the checks before the refresh and not after it.
        const QTreeWidgetItem* clicked = m.lvTask->topLevelItem(1);
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - O'Brien offer").arg(j.ids[2]));
        QCOMPARE(m.lbMailList->text(), QStringLiteral("Maillist : %1-Alpha list").arg(j.list1));
        QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Autumn offer"));
        QCOMPARE(boldRows(m), 1);
        QVERIFY(clicked->font(0).bold());
        QVERIFY(isRed(clicked));
        QVERIFY(m.ToolbarButton(9)->isEnabled());
        // Clicking another row has to take the marks from the first. Exactly one bold row must be
        // left, and the old one must have lost its red.
        clickRow(m, 4);
        QCOMPARE(boldRows(m), 1);
        QVERIFY(!isRed(clicked));
        QVERIFY(m.lvTask->topLevelItem(3)->font(0).bold());
        const QString banner = m.lbJob->text();
        // The search mode is still "Show all", so the shown job is in the reloaded list. The marks
        // go with the old rows, but the banner, the message and the enabled Start button stay.
        // When the job drops out of the list these go as well, which
        // searchThatDropsTheShownJobShowsNoJob covers.
        QTest::mouseClick(m.cmdRefresh, Qt::LeftButton);
        QCOMPARE(m.lvTask->topLevelItemCount(), 4);
        QCOMPARE(boldRows(m), 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!isRed(m.lvTask->topLevelItem(i)));
        QCOMPARE(m.lbJob->text(), banner);
        QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Spring news"));
        QVERIFY(m.ToolbarButton(9)->isEnabled());
    }

    void keyboardClicksTheCurrentRow()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        // The key press goes to the list, as it would after the user tabbed into it. Return must
        // do what a click does, marking included, so row 3, "news flash", has to end up bold.
        m.lvTask->setFocus();
        selectRow(m, 3);
        QTest::keyClick(m.lvTask, Qt::Key_Return);
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - news flash").arg(j.ids[1]));
        QVERIFY(m.lvTask->topLevelItem(2)->font(0).bold());
    }

    void doubleClickShowsWithoutMarking()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        // The Details tab is opened beforehand, to see that a double click leaves the user on the
        // tab he is reading.
        m.TabStrip1->setCurrentIndex(1);
        selectRow(m, 4);
        m.lvTask_DblClick();
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - Weekly News").arg(j.ids[0]));
        QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Spring news"));
        QCOMPARE(m.txtSource->toPlainText(), QStringLiteral("Body one"));
        QCOMPARE(m.shownMessage().source, QStringLiteral("Body one"));
        // A double click shows the job and its message but does not make it the marked job, and
        // Start stays disabled. Showing and picking are two separate steps in the window.
        QCOMPARE(boldRows(m), 0);
        QVERIFY(!isRed(m.lvTask->topLevelItem(3)));
        QVERIFY(!m.ToolbarButton(9)->isEnabled());
        QCOMPARE(m.TabStrip1->currentIndex(), 1);
        QCOMPARE(m.TabPanes->currentWidget(), m.FrameHeader);
    }

    void tabsShowTheirPanes()
    {
        Fixture f;
        Main& m = startMain();
        QWidget* const panes[] = {m.fmBody, m.FrameHeader, m.fmMaillist, m.fmPreview};
        // Tab 0 is current at the start, so clicking it first would prove nothing. This order
        // makes each click change the tab.
        for (int i : {2, 3, 1, 0}) {
            QTest::mouseClick(m.TabStrip1, Qt::LeftButton, {}, m.TabStrip1->tabRect(i).center());
            QCOMPARE(m.TabStrip1->currentIndex(), i);
            QCOMPARE(m.TabPanes->currentWidget(), panes[i]);
        }
    }

    // ------------------------------------------------------------ message tab

    void messageFormats_data()
    {
        // "rendered" tells whether the message shows as a page or as source text, and "allAttach"
        // is the joined line of attachments. The rows show that just the exact word "HTML" gives a
        // page: lower case, a blank at the end or an empty format all show the source.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<bool>("rendered");
        QTest::addColumn<QString>("allAttach");
        QTest::newRow("TEXT") << "TEXT" << QStringList({"", "", ""}) << false << "";
        QTest::newRow("html in lower case") << "html" << QStringList({"", "", ""}) << false << "";
        QTest::newRow("HTML") << "HTML" << QStringList({"", "", ""}) << true << "";
        QTest::newRow("HTML with a blank") << "HTML " << QStringList({"", "", ""}) << false << "";
        QTest::newRow("empty format") << "" << QStringList({"", "", ""}) << false << "";
        // Each attachment that is not empty is followed by a semicolon, and its own blanks are
        // kept. So "/tmp/a b.pdf", an empty one and " /tmp/c.txt" give "/tmp/a b.pdf;
        // /tmp/c.txt;", where the blank after the first semicolon comes from the third path.
        QTest::newRow("attachments 1 and 3")
            << "TEXT" << QStringList({"/tmp/a b.pdf", "", " /tmp/c.txt"}) << false << "/tmp/a b.pdf; /tmp/c.txt;";
        QTest::newRow("three attachments") << "HTML" << QStringList({"/a", "/b", "/c"}) << true << "/a;/b;/c;";
    }
    void messageFormats()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, attachments);
        QFETCH(bool, rendered);
        QFETCH(QString, allAttach);
        Fixture f;
        // The body has accented letters, a field mark and line ends of CR LF, so that encoding,
        // untouched marks and line ends can be checked in one go.
        const QString body = QStringLiteral(
            "<html><body><p>Hello \u00e9t\u00e9 %%FIRSTNAME%%</p>\r\n<p>Line two</p></body></html>");
        f.folder.execSys(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, "
                                        "attach01, attach02, attach03, source) values (?,?,?,?,?,?,?,?,?)"),
                         {QStringLiteral("The subject"), QStringLiteral("Ann Sender"),
                          QStringLiteral("ann@example.test"), QStringLiteral("reply@example.test"), format,
                          attachments[0], attachments[1], attachments[2], body});
        // The folder is new for this test, so the highest id is the message just inserted.
        const qint32 msgid = f.folder.scalarSys(QStringLiteral("select max(msgid) from mmsg")).toInt();
        Main& m = startMain();
        m.Show_Msg(msgid);
        QVERIFY(f.scripted.boxes.isEmpty());
        QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Email Subject : The subject"));
        QCOMPARE(m.txtmmSubject->text(), QStringLiteral("The subject"));
        QCOMPARE(m.txtmSenderName->text(), QStringLiteral("Ann Sender"));
        QCOMPARE(m.txtmSendermail->text(), QStringLiteral("ann@example.test"));
        QCOMPARE(m.txtmReplymail->text(), QStringLiteral("reply@example.test"));
        QCOMPARE(m.txtmFormat->text(), format);
        QCOMPARE(m.txtmAtt01->text(), attachments[0]);
        QCOMPARE(m.txtmAtt02->text(), attachments[1]);
        QCOMPARE(m.txtmAtt03->text(), attachments[2]);
        QCOMPARE(m.txtAllAttach->text(), allAttach);
        // The message kept in memory has its CR LF line ends. The text boxes turn them into plain
        // line feeds, so what goes on to other code has to be taken from shownMessage() and not
        // read back from a box.
        QCOMPARE(m.shownMessage().source, body);
        // The Details pane's body box is filled when the pane is shown.
        QCOMPARE(m.txtContent->toPlainText(), QString());
        m.TabStrip1->setCurrentIndex(1);
        QCOMPARE(m.txtContent->toPlainText(), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        m.TabStrip1->setCurrentIndex(0);
        // isVisibleTo() asks whether the widget would be visible if the window were. The page and
        // the source box share one pane, so exactly one of them may be visible.
        QCOMPARE(m.WebBrowser1->isVisibleTo(&m), rendered);
        QCOMPARE(m.txtSource->isVisibleTo(&m), !rendered);
        const QString scratch = f.folder.file(QStringLiteral("mview.htm"));
        if (rendered) {
            QFile file(scratch);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The scratch file holds the body as UTF-8 with one more CR LF at its end. A
            // comparison of bytes is used because reading as text could hide a wrong encoding or
            // changed line ends.
            QCOMPARE(file.readAll(), (body + QStringLiteral("\r\n")).toUtf8());
            // The page comes after the click, built off the window's thread.
            QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("Hello \u00e9t\u00e9 %%FIRSTNAME%%")));
            QVERIFY(!m.WebBrowser1->toPlainText().contains(QStringLiteral("<p>")));
            QCOMPARE(m.WebBrowser1->document()->metaInformation(QTextDocument::DocumentUrl),
                     QUrl::fromLocalFile(scratch).toString());
            // The message is the user's alone.
            QCOMPARE(TestProgramFolder::modeOf(scratch), 0600);
        } else {
            // A message that is not rendered must not be written to disk at all, so no scratch
            // file may appear in a fresh folder.
            QVERIFY(!QFile::exists(scratch));
            QCOMPARE(m.txtSource->toPlainText(), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
    }

    void htmlThenTextKeepsTheScratchFile()
    {
        Fixture f;
        const qint64 html = f.folder.addMessage(QStringLiteral("H"), QStringLiteral("<p>first</p>"),
                                                QStringLiteral("HTML"));
        const qint64 html2 = f.folder.addMessage(QStringLiteral("H2"), QStringLiteral("<p>second</p>"),
                                                 QStringLiteral("HTML"));
        const qint64 text = f.folder.addMessage(QStringLiteral("T"), QStringLiteral("plain"), QStringLiteral("TEXT"));
        Main& m = startMain();
        m.Show_Msg(static_cast<qint32>(html));
        // Waiting for the first page makes sure it was really read from the scratch file before
        // the second message writes over it.
        QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("first")));
        // The same scratch file shows the next HTML message.
        m.Show_Msg(static_cast<qint32>(html2));
        QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("second")));
        m.Show_Msg(static_cast<qint32>(text));
        QVERIFY(!m.WebBrowser1->isVisibleTo(&m));
        QVERIFY(m.txtSource->isVisibleTo(&m));
        QFile file(f.folder.file(QStringLiteral("mview.htm")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Just the second body is in the file, so it was replaced and not appended to. The text
        // message shown last neither removed nor changed it.
        QCOMPARE(file.readAll(), QByteArray("<p>second</p>\r\n"));
    }

    // A page of a few megabytes is tens of megabytes as a document: the pane keeps
    // none but the one it shows.
    void htmlPaneKeepsOnlyThePageItShows()
    {
        Fixture f;
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i)
            ids << f.folder.addMessage(QStringLiteral("H%1").arg(i), QStringLiteral("<p>page %1</p>").arg(i),
                                       QStringLiteral("HTML"));
        Main& m = startMain();
        for (int i = 0; i < ids.size(); ++i) {
            m.Show_Msg(static_cast<qint32>(ids[i]));
            // Without the wait, quick clicks might skip pages, and the count below would be 1 even
            // if the pane kept each document it was given.
            QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("page %1").arg(i)));
        }
        // Replaced documents must be deleted, not just taken out of view. A document left as a
        // child of the browser would be counted here and would stay in memory as long as the
        // window.
        QCOMPARE(m.WebBrowser1->findChildren<QTextDocument*>().size(), 1);
    }

    void htmlPageIsBuiltAfterTheClick()
    {
        Fixture f;
        const qint64 first = f.folder.addMessage(QStringLiteral("A"), QStringLiteral("<p>first page</p>"),
                                                 QStringLiteral("HTML"));
        const qint64 second = f.folder.addMessage(QStringLiteral("B"), QStringLiteral("<p>second page</p>"),
                                                  QStringLiteral("HTML"));
        Main& m = startMain();
        m.Show_Msg(static_cast<qint32>(first));
        // The click never waits for the page: the pane is empty when it returns.
        QCOMPARE(m.WebBrowser1->toPlainText(), QString());
        // Neither is the Details pane's body box, until that pane is shown.
        QCOMPARE(m.txtContent->toPlainText(), QString());
        // A second click before the first page is there: only the second page shows.
        m.Show_Msg(static_cast<qint32>(second));
        QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("second page")));
        // Gives the first page, now out of date, time to arrive after the second. Its result has
        // to be dropped, or the pane would show another message than the boxes beside it.
        QTest::qWait(100);
        QVERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("second page")));
        // A text message after an HTML one: a late page does not come back.
        m.Show_Msg(static_cast<qint32>(first));
        const qint64 text = f.folder.addMessage(QStringLiteral("T"), QStringLiteral("plain"), QStringLiteral("TEXT"));
        m.Show_Msg(static_cast<qint32>(text));
        // Same danger as before, with a text message this time: the first page is still being
        // built when the text is shown, and must not be put into the hidden browser afterwards.
        QTest::qWait(100);
        QVERIFY(!m.WebBrowser1->toPlainText().contains(QStringLiteral("first page")));
        QCOMPARE(m.txtSource->toPlainText(), QStringLiteral("plain"));
        // With the Details pane shown, a click fills its body box at once.
        m.TabStrip1->setCurrentIndex(1);
        QCOMPARE(m.txtContent->toPlainText(), QStringLiteral("plain"));
        m.Show_Msg(static_cast<qint32>(second));
        // No waiting here: the body box is filled within the click when its pane is showing. Just
        // the rendered page comes later.
        QCOMPARE(m.txtContent->toPlainText(), QStringLiteral("<p>second page</p>"));
    }

    void fieldsWithoutValueShowEmpty()
    {
        Fixture f;
        // The columns not named here stay NULL unless the table gives them a default. Reading them
        // has to give empty text, without an error box.
        f.folder.execSys(QStringLiteral("insert into mmsg (format) values ('TEXT')"));
        const qint32 msgid = f.folder.scalarSys(QStringLiteral("select max(msgid) from mmsg")).toInt();
        Main& m = startMain();
        // Old text is put in first, so that an empty box afterwards shows that it was cleared and
        // not just left as it was.
        m.txtmmSubject->setText(QStringLiteral("old"));
        m.Show_Msg(msgid);
        // The caption keeps its fixed part, including the blank at the end, when there is no
        // subject.
        QCOMPARE(m.lbmSubject->text(), QStringLiteral(" Email Subject : "));
        for (QLineEdit* box : {m.txtmmSubject, m.txtmSenderName, m.txtmSendermail, m.txtmReplymail, m.txtAllAttach})
            QCOMPARE(box->text(), QString());
        QCOMPARE(m.txtContent->toPlainText(), QString());
        QCOMPARE(m.shownMessage().source, QString());
        QVERIFY(f.scripted.boxes.isEmpty());
    }

    void missingMessageRowIsReported()
    {
        Fixture f;
        const qint64 msg = f.folder.addMessage(QStringLiteral("Kept"), QStringLiteral("kept body"));
        Main& m = startMain();
        m.Show_Msg(static_cast<qint32>(msg));
        // The folder holds a single message, so an id 100 higher has no row. The good message is
        // shown first, so that there is something to clear.
        m.Show_Msg(static_cast<qint32>(msg + 100));
        QCOMPARE(f.scripted.boxes.size(), 1);
        QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Error"));
        // Nothing of the message before stays to pass for the missing one.
        QVERIFY(m.txtmmSubject->text().isEmpty());
        QVERIFY(m.shownMessage().source.isEmpty());
        QVERIFY(m.txtSource->toPlainText().isEmpty());
        // -1 is the value for no message. If the old id stayed, a command that works from
        // shownMsgId() would act on the message that is no longer shown.
        QCOMPARE(m.shownMsgId(), -1);
    }

    // ------------------------------------------------------------ layout

    void splitterClamps()
    {
        Fixture f;
        Main& m = startMain();
        // The size is set and the window waited for, because heights mean nothing before the first
        // layout and the distances dragged below are in pixels of this size.
        m.resize(1016, 642);
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QApplication::processEvents();
        QSplitterHandle* bar = m.Picture2->handle(1);
        const int listHeight = m.lvTask->height();
        QVERIFY(listHeight > 100);

        // Never above the banner; the list's height is never negative.
        dragSplitter(m, -2000);
        QCOMPARE(m.Picture2->sizes().at(0), 0);
        QVERIFY(topIn(m, bar) >= bottomIn(m, m.welcome));

        // Never onto the status bar; the progress bar and the subject banner follow.
        dragSplitter(m, 5000);
        QVERIFY(bottomIn(m, bar) <= topIn(m, m.StatusBar1));
        QVERIFY(topIn(m, bar) >= bottomIn(m, m.welcome));
        QCOMPARE(m.Picture2->sizes().at(1), 0);

        // Somewhere between, the list takes the place above the bar.
        dragSplitter(m, -200);
        const int placed = m.lvTask->height();
        QVERIFY(placed > 50);
        // Equal values mean that the progress bar touches the splitter bar without a gap. The next
        // two checks ask for a real gap, hence the strict comparison.
        QCOMPARE(topIn(m, m.ProgressBar1), bottomIn(m, bar));
        QVERIFY(topIn(m, m.ShapeSubject) > bottomIn(m, m.ProgressBar1));
        QVERIFY(topIn(m, m.TabStrip1) > bottomIn(m, m.ShapeSubject));

        // Resizing the window never changes the list's height; the panes follow the width.
        const int tabsHeight = m.TabPanes->height();
        m.resize(1200, 800);
        QApplication::processEvents();
        // A window system may apply a new size later, so the width is waited for before anything
        // that depends on it is measured.
        QTRY_COMPARE(m.width(), 1200);
        QCOMPARE(m.lvTask->height(), placed);
        QVERIFY(m.TabPanes->height() > tabsHeight);
        QVERIFY(m.lvTask->width() > 1100);
        QVERIFY(m.welcome->width() > 1100);
        QVERIFY(m.ProgressBar1->width() > 1100);
        m.resize(900, 560);
        QApplication::processEvents();
        QTRY_COMPARE(m.width(), 900);
        QCOMPARE(m.lvTask->height(), placed);
        // The search bar stays at the banner's right end.
        const int searchRight = m.cmdRefresh->mapTo(m.welcome, QPoint(m.cmdRefresh->width(), 0)).x();
        QVERIFY(searchRight <= m.welcome->width());
        QVERIFY(searchRight > m.welcome->width() - 30);
    }

    void shrinkingTheWindowKeepsTheListHeight_data()
    {
        // The number of pixels to drag the bar before shrinking; positive is down and makes the
        // list taller. The list's height must hold however the user set it, not just at its first
        // size.
        QTest::addColumn<int>("drag");
        QTest::newRow("as opened") << 0;
        QTest::newRow("list made taller") << 150;
        QTest::newRow("list made shorter") << -100;
    }
    void shrinkingTheWindowKeepsTheListHeight()
    {
        QFETCH(int, drag);
        Fixture f;
        Main& m = startMain();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        if (drag)
            dragSplitter(m, drag);
        QApplication::processEvents();
        const int list = m.lvTask->height();
        QVERIFY(list > 20);
        // Shorter and shorter: the lower panes give up their room, down to nothing; the
        // window gets no shorter than that, and the list keeps its height.
        for (int height = m.height() - 50; height > 100; height -= 50) {
            m.resize(m.width(), height);
            QApplication::processEvents();
            // Once the asked height is below the window's minimum, the window stops there. The
            // minimum is read again in each step, because it depends on the list's height that the
            // layout has to protect.
            QTRY_COMPARE(m.height(), qMax(height, m.minimumSize().height()));
            QCOMPARE(m.lvTask->height(), list);
        }
        // A size of 0 shows that the lower pane gave up all its room before the window stopped
        // shrinking, so the minimum is not larger than it need be.
        QCOMPARE(m.Picture2->sizes().at(1), 0);
        // Taller again: the lower panes take the room back, the list stays as it was.
        m.resize(1016, 800);
        QApplication::processEvents();
        QTRY_COMPARE(m.height(), 800);
        QCOMPARE(m.lvTask->height(), list);
        QVERIFY(m.Picture2->sizes().at(1) > 200);
    }

    // ------------------------------------------------------------ menus, toolbar and commands

    void menusAndToolbar()
    {
        Fixture f;
        Main& m = startMain();
        QStringList menus;
        for (QAction* a : m.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, QStringList({"File", "Edit", "Run", "Help"}));
        // Writes a menu as one list, with each entry as its object name and text and a separator
        // as "-". One comparison then covers the order, the names other code may look for, and the
        // words the user sees.
        const auto items = [](QMenu* menu) {
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
            return texts;
        };
        QCOMPARE(items(m.mmFile),
                 QStringList({"mnfNewJob=Create new Job", "mnfNewMaillist=Create new Maillist",
                              "mnfNewEmail=Create new Email", "-", "mnExit=Exit"}));
        QCOMPARE(items(m.mmEdit),
                 QStringList({"mnEEditJob=Edit Job content", "mnEDeleteJob=Delete current Job",
                              "mmENewJob=Create a new Job", "-", "mnEEMaillist=Edit Maillist", "mnEEmail=Edit Email"}));
        QCOMPARE(items(m.mmJob),
                 QStringList({"mmJStart=Start Job", "mmJStop=Pause Job", "mmJSendFail=Resend Fail Email", "-",
                              "mmJReset=Reset Job"}));
        QCOMPARE(
            items(m.mmHelp),
            QStringList({"mmHAbout=About", "mmHHelp=Help", "mmHHomepage=Homepage", "-", "mnHOptions=System Options"}));
        // The entries have no shortcuts and no marked letters, so a key typed in the window cannot
        // start or delete a job by accident.
        for (QMenu* menu : {m.mmFile, m.mmEdit, m.mmJob, m.mmHelp})
            for (QAction* a : menu->actions())
                QVERIFY(a->shortcut().isEmpty() && !a->text().contains(QLatin1Char('&')));

        // An empty caption stands for a separator, here at positions 4, 8 and 13. Separators take
        // up a number too, so adding or removing one shifts the positions used throughout these
        // tests.
        const QStringList captions = {
            "Job Manager", "List Manager", "Mail Manager", "", "Edit",    "Delete", "Add", "", "Start",
            "Pause",       "Reset",        "Resend Fail",  "", "Options", "Help"};
        const QStringList tips = {"Create new Job to send email",
                                  "Manage your email list",
                                  "Manage your email content",
                                  "",
                                  "Edit the selected Job from the Job list",
                                  "Delete the selected Job from the Job list",
                                  "Create new Job to send email",
                                  "",
                                  "Start to send email",
                                  "Pause the current sending job",
                                  "Reset the status of the selected Job",
                                  "Resend fail email of the selected job",
                                  "",
                                  "",
                                  ""};
        QCOMPARE(m.Toolbar1->actions().size(), 15);
        for (int p = 1; p <= 15; ++p) {
            QAction* a = m.ToolbarButton(p);
            // Ties the numbering to the toolbar: ToolbarButton(p) is the action at index p - 1,
            // separators included.
            QCOMPARE(a, m.Toolbar1->actions().at(p - 1));
            QCOMPARE(a->isSeparator(), captions[p - 1].isEmpty());
            if (a->isSeparator())
                continue;
            QCOMPARE(a->text(), captions[p - 1]);
            QVERIFY(!a->icon().isNull());
            // Two buttons, "Options" and "Help", have no tip in the table. For them nothing is
            // checked, as Qt then uses the button's text as its tip.
            if (!tips[p - 1].isEmpty())
                QCOMPARE(a->toolTip(), tips[p - 1]);
            // At the start just button 9, "Start", is disabled, since no job is picked yet.
            QCOMPARE(a->isEnabled(), p != 9);
        }
    }

    void newJobEntriesOpenTheSameEmptyEditor()
    {
        Fixture f;
        f.folder.addList(QStringLiteral("Customers"));
        f.folder.addMessage(QStringLiteral("Hello"));
        Main& m = startMain();
        QList<frmNewJob*> editors;
        QStringList names;
        // The four ways to a new job: the buttons "Job Manager" and "Add", and an entry in each of
        // the File and Edit menus.
        const std::function<void()> triggers[] = {
            [&m] { clickButton(m, 1); },
            [&m] { clickButton(m, 7); },
            [&m] { m.mnfNewJob->trigger(); },
            [&m] { m.mmENewJob->trigger(); },
        };
        for (const auto& trigger : triggers) {
            bool done = false;
            // The callback is registered anew for each turn, before the trigger. An editor opened
            // in edit mode would be noted as "edit mode", so the comparison of the names below
            // also checks the mode.
            whenShown<frmNewJob>([&](frmNewJob& e) {
                editors << &e;
                names << (e.isEdit ? QStringLiteral("edit mode") : e.txtJobName->text());
                // Something typed and then cancelled is gone next time.
                e.txtJobName->setText(QStringLiteral("draft"));
                e.cmdCancel_Click();
                done = true;
            });
            trigger();
            QTRY_VERIFY(done);
        }
        QCOMPARE(editors.size(), 4);
        // One editor window serves all four ways. That is why its fields have to be emptied at
        // each opening: otherwise the "draft" typed in one turn would show in the next.
        for (frmNewJob* e : editors)
            QCOMPARE(e, editors.first());
        QCOMPARE(names, QStringList({"", "", "", ""}));
    }

    void newJobReloadsOnlyWhenSaved()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("Customers"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        f.folder.addJob(QStringLiteral("shown"), list, msg);
        Main& m = startMain();
        // Written straight into the database, so the window does not know of it. It works as a
        // probe: the job turns up in the list exactly when the window reloads.
        f.folder.addJob(QStringLiteral("added behind its back"), list, msg);
        bool done = false;
        whenShown<frmNewJob>([&](frmNewJob& e) {
            e.cmdCancel_Click();
            done = true;
        });
        m.mnfNewJob->trigger();
        QTRY_VERIFY(done);
        QCOMPARE(columnTexts(m, 0), QStringList({"shown"}));

        done = false;
        whenShown<frmNewJob>([&](frmNewJob& e) {
            e.txtJobName->setText(QStringLiteral("created"));
            // Index 1 is the one list and the one message of this folder. Both have to be picked,
            // since the job list leaves out a job without its list or message.
            e.combMlist->setCurrentIndex(1);
            e.combMmsg->setCurrentIndex(1);
            e.cmdOK->click();
            done = true;
        });
        m.mnfNewJob->trigger();
        QTRY_VERIFY(done);
        QCOMPARE(columnTexts(m, 0), QStringList({"created", "added behind its back", "shown"}));
        // The new job is in the list but not selected, so a command given next does not act on it
        // unless the user picks it.
        QCOMPARE(m.SelectedItem(), nullptr);
    }

    void editJobSelectsThePositionAfterTheReload()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("Customers"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        QMap<QString, qint64> ids;
        // The names are created out of order, so the order by name differs from the order by id
        // and a row number taken from the wrong order would show.
        for (const char* name : {"j", "d", "h", "b", "f"})
            ids[QLatin1String(name)] = f.folder.addJob(QLatin1String(name), list, msg);
        Main& m = startMain();
        clickHeader(m, JobColumn::JobName);
        QCOMPARE(columnTexts(m, 0), QStringList({"b", "d", "f", "h", "j"}));
        clickRow(m, 3);
        QCOMPARE(m.SelectedIndex(), 3);
        bool edit = false;
        qint32 jobid = 0;
        QString name, mlist, mmsg;
        whenShown<frmNewJob>([&](frmNewJob& e) {
            // The values are copied before the name is changed, as they have to show what the
            // editor loaded. The combo boxes show the id and the name joined by a hyphen, such as
            // "1-Customers".
            edit = e.isEdit;
            jobid = e.jobid;
            name = e.txtJobName->text();
            mlist = e.combMlist->currentText();
            mmsg = e.combMmsg->currentText();
            // The new name sorts to the top. "f" leaves row 3, "b" and "d" move down by one, and
            // "d" becomes the third row.
            e.txtJobName->setText(QStringLiteral("a renamed"));
            e.cmdOK->click();
        });
        m.mnEEditJob->trigger();
        QTRY_COMPARE(columnTexts(m, 0), QStringList({"a renamed", "b", "d", "h", "j"}));
        QVERIFY(edit);
        QCOMPARE(jobid, qint32(ids[QStringLiteral("f")]));
        QCOMPARE(name, QStringLiteral("f"));
        QCOMPARE(mlist, QStringLiteral("%1-Customers").arg(list));
        QCOMPARE(mmsg, QStringLiteral("%1-Hello").arg(msg));
        QCOMPARE(
            f.folder.scalarSys(QStringLiteral("select jobname from mjob where jobid=?"), {ids[QStringLiteral("f")]})
                .toString(),
            QStringLiteral("a renamed"));
        // The third row is selected, now another job, and not marked.
        QCOMPARE(m.SelectedIndex(), 3);
        QCOMPARE(m.SelectedItem()->text(0), QStringLiteral("d"));
        QCOMPARE(boldRows(m), 0);
    }

    void editJobCancelledChangesNothing()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        selectRow(m, 2);
        // The same probe as for a new job: if cancelling reloaded the list, a fifth row would
        // appear.
        f.folder.addJob(QStringLiteral("added behind its back"), j.list1, j.msg1);
        bool done = false;
        whenShown<frmNewJob>([&](frmNewJob& e) {
            e.cmdCancel_Click();
            done = true;
        });
        clickButton(m, 5);
        QTRY_VERIFY(done);
        QCOMPARE(m.lvTask->topLevelItemCount(), 4);
        QCOMPARE(m.SelectedIndex(), 2);
    }

    void deleteJob()
    {
        Fixture f;
        Main& m = startMain();
        // An empty list: no question.
        m.mnEDeleteJob->trigger();
        clickButton(m, 6);
        QVERIFY(f.scripted.boxes.isEmpty());

        const Jobs j = searchData(f.folder);
        // The data came after the window had started, so the list has to be read again before a
        // row can be clicked.
        m.list_refresh();
        clickRow(m, 2);
        QCOMPARE(m.txtmmSubject->text(), QStringLiteral("Autumn offer"));
        const QStringList before = columnTexts(m, 0);

        // The answer has to be set before the command, because the question is asked within the
        // trigger. Both the list and the table must be unchanged after a No.
        f.scripted.answers = {Ui::AnswerNo};
        m.mnEDeleteJob->trigger();
        QCOMPARE(f.scripted.boxes.size(), 1);
        QCOMPARE(f.scripted.lastBox().text, QStringLiteral("Delete Job %1 - O'Brien offer").arg(j.ids[2]));
        QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Job Manager"));
        QCOMPARE(f.scripted.lastBox().buttons, Ui::YesNo);
        QCOMPARE(columnTexts(m, 0), before);
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob")).toInt(), 4);

        f.scripted.answers = {Ui::AnswerYes};
        clickButton(m, 6);
        // The boxes add up over the test: the first question and this one make two. An error box
        // after the delete would make it three.
        QCOMPARE(f.scripted.boxes.size(), 2);
        QCOMPARE(columnTexts(m, 0), QStringList({"Other", "news flash", "Weekly News"}));
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob where jobid=?"), {j.ids[2]}).toInt(), 0);
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob")).toInt(), 3);
        // No job stands in for the deleted one: nothing is selected and the panes show no job.
        QVERIFY(m.lvTask->selectedItems().isEmpty());
        QVERIFY(!m.SelectedItem());
        expectNoJobShown(m);
    }

    // Every job command after a delete acts on nothing until the user picks a job: the
    // row Qt would move the selection to is never sent, reset, edited or deleted.
    void commandsAfterADeleteActOnNoJob()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        f.folder.addRecipients(j.list1, 3);
        // Gives wrong actions something to change. A reset would clear "Complete" and the status S
        // of the three recipients, a start would show the window as running, and a delete would
        // lower the count of jobs.
        f.folder.execSys(QStringLiteral("update mjob set progress='Complete', total=3, success=3, unsent=0"));
        f.folder.execList(j.list1, QStringLiteral("update email set status='S', remark=''"));
        Main& m = startMain();
        clickRow(m, 3);  // "news flash"; its neighbour below is "Weekly News", of list 1
        f.scripted.answers = {Ui::AnswerYes};
        m.mnEDeleteJob->trigger();
        QCOMPARE(columnTexts(m, 0), QStringList({"Other", "O'Brien offer", "Weekly News"}));
        expectNoJobShown(m);
        // The question from the delete is cleared away, so that an empty list of boxes further
        // down means that none of the five commands said anything.
        f.scripted.clear();

        // An editor that opened would be sent away, and noted.
        bool editorShown = false;
        // Set before the commands run: an editor that blocks its caller would otherwise hold the
        // test for good. The timer still fires inside the editor's event loop and cancels it. The
        // wait of 250 ms below must stay longer than these 200 ms, because the callback uses local
        // variables.
        QTimer::singleShot(200, [&] {
            if (windowExists<frmNewJob>() && window<frmNewJob>().isVisible()) {
                editorShown = true;
                window<frmNewJob>().cmdCancel_Click();
            }
        });
        m.mmJStart->trigger();
        m.mmJSendFail->trigger();
        m.mmJReset->trigger();
        m.mnEEditJob->trigger();
        m.mnEDeleteJob->trigger();
        QTest::qWait(250);
        QVERIFY(!editorShown);
        // The texts of unexpected boxes are joined into the failure message, so the command that
        // spoke up can be told from the log.
        QVERIFY2(f.scripted.boxes.isEmpty(), qPrintable(f.scripted.boxTexts().join(QLatin1Char('|'))));
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob")).toInt(), 3);
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob where progress='Complete'")).toInt(), 3);
        QCOMPARE(f.folder.scalarList(j.list1, QStringLiteral("select count(*) from email where status='S'")).toInt(),
                 3);
        QVERIFY(!m.isRunning());
        expectNoJobShown(m);

        // A job picked again is shown and acted on as before.
        clickRow(m, 3);
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - Weekly News").arg(j.ids[0]));
        QVERIFY(m.ToolbarButton(9)->isEnabled());
    }

    // A search that leaves the shown job out of the list leaves no job shown.
    void searchThatDropsTheShownJobShowsNoJob()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        clickRow(m, 2);
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - O'Brien offer").arg(j.ids[2]));
        m.combField->setCurrentIndex(1);
        // The shown job is "O'Brien offer", which has no "news" in its name. The two jobs left are
        // others, and neither may take its place.
        m.txtSearchJob->setText(QStringLiteral("news"));
        QTest::mouseClick(m.cmdRefresh, Qt::LeftButton);
        QCOMPARE(columnTexts(m, 0), QStringList({"news flash", "Weekly News"}));
        expectNoJobShown(m);
        clickButton(m, 11);
        QVERIFY(f.scripted.boxes.isEmpty());
        // In a new job the progress is NULL, and a reset writes an empty text there. A reset that
        // hit a wrong row would therefore be counted, though both look the same in the list.
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob where progress is not null")).toInt(), 0);
    }

    // With no job picked the message tab shows the help page again, not the HTML
    // message shown before it.
    void noJobShownBringsBackTheHelpPage()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(f.folder.file(QStringLiteral("help"))));
        QVERIFY(QFile::copy(TestProgramFolder::templateFolder() + QStringLiteral("/help/help.htm"),
                            f.folder.file(QStringLiteral("help/help.htm"))));
        const qint64 list = f.folder.addList(QStringLiteral("Alpha list"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Page"), QStringLiteral("<p>an HTML message</p>"),
                                               QStringLiteral("HTML"));
        f.folder.addJob(QStringLiteral("Weekly News"), list, msg);
        Main& m = startMain();
        clickRow(m, 1);
        // The page has to be there before the search. Otherwise the help page would just be what
        // was left from the start, and its return would prove nothing.
        QTRY_VERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("an HTML message")));
        m.txtSearchJob->setText(QStringLiteral("no such job"));
        m.combField->setCurrentIndex(1);
        QTest::mouseClick(m.cmdRefresh, Qt::LeftButton);
        expectNoJobShown(m);
        QVERIFY(m.WebBrowser1->isVisibleTo(&m));
        QVERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("Welcome to Pelicanpost")));
        // Leaves time for a page still on its way, which must not replace the help page again.
        QTest::qWait(50);
        QVERIFY(m.WebBrowser1->toPlainText().contains(QStringLiteral("Welcome to Pelicanpost")));
    }

    void deleteFailingInTheDatabaseKeepsTheRow()
    {
        Fixture f;
        searchData(f.folder);
        Main& m = startMain();
        selectRow(m, 1);
        QVERIFY(removeSysMdb(f.folder));
        f.scripted.answers = {Ui::AnswerYes};
        m.mnEDeleteJob->trigger();
        // Two boxes: the question whether to delete, and then the error. The row must stay in the
        // list, because the job is still in the database, as the count after the restore shows.
        QCOMPARE(f.scripted.boxes.size(), 2);
        QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Error"));
        QVERIFY(f.scripted.lastBox().text.startsWith(QStringLiteral("Error # ")));
        QCOMPARE(m.lvTask->topLevelItemCount(), 4);
        QVERIFY(restoreSysMdb(f.folder));
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob")).toInt(), 4);
    }

    void helpAndHomepageOpenInTheBrowser()
    {
        Fixture f;
        Main& m = startMain();
        const QUrl index = QUrl::fromLocalFile(f.folder.file(QStringLiteral("help/index.html")));
        m.mmHHelp->trigger();
        // The button is tried twice, by a click on its widget and by its action, since the two
        // could take different paths. Each must open the page once, so with the two menu entries
        // there are four openings, and the homepage leads to the same local page.
        clickButton(m, 15);
        // As from the toolbar's overflow menu of a narrow window.
        m.ToolbarButton(15)->trigger();
        m.mmHHomepage->trigger();
        QCOMPARE(f.scripted.opened, QList<QUrl>({index, index, index, index}));
        QVERIFY(f.scripted.boxes.isEmpty());
    }

    void helpThatCannotOpenSaysSo()
    {
        // Notes the request as the usual scripted boxes do, but reports that nothing could be
        // opened.
        struct NoBrowser : ScriptedUi {
            bool doOpen(const QUrl& url) override
            {
                ScriptedUi::doOpen(url);
                return false;
            }
        };
        // Fixture cannot be used here, as it brings its own ScriptedUi. The order is kept by hand:
        // the folder first, then the boxes, and the windows destroyed at the end while both still
        // exist.
        TestProgramFolder folder;
        NoBrowser scripted;
        {
            Main& m = startMain();
            m.mmHHelp->trigger();
            QCOMPARE(scripted.boxes.size(), 1);
            QVERIFY(scripted.lastBox().text.contains(QStringLiteral("help/index.html")));
            QCOMPARE(scripted.lastBox().title, QStringLiteral("Pelicanpost"));
            m.mmHHomepage->trigger();
            QCOMPARE(scripted.boxes.size(), 2);
            // The page is named as Help names it, by its path.
            QCOMPARE(scripted.lastBox().text, scripted.boxes.first().text);
        }
        Windows::destroyAll();
    }

    // Help on a desktop whose opener finds no browser says so, with the page's path.
    void helpOnADesktopWithoutABrowserSaysSo()
    {
        struct DesktopOpener : ScriptedUi {
            bool doOpen(const QUrl& url) override
            {
                ScriptedUi::doOpen(url);
                // Goes through the real desktop opener, so this test covers how the failure of an
                // outside program is found out, while the test above covers what the window does
                // with it.
                return openWithDesktop(url);
            }
        };
        QTemporaryDir bin;
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        TestProgramFolder folder;
        DesktopOpener scripted;
        {
            Main& m = startMain();
            m.mmHHelp->trigger();
            QCOMPARE(scripted.opened.size(), 1);
            QCOMPARE(scripted.boxTexts(),
                     QStringList{QStringLiteral("Cannot open %1 in a browser.")
                                     .arg(folder.file(QStringLiteral("help/index.html")))});
        }
        Windows::destroyAll();
        qputenv("PATH", path);
    }

    void aboutBoxStaysUntilAKey()
    {
        Fixture f;
        Main& m = startMain();
        // Shown twice because the box is destroyed after a key. The second showing has to work on
        // a new window, again with its timer off, so that the box does not close by itself.
        for (int showing = 0; showing < 2; ++showing) {
            bool timerOff = false, done = false;
            QString product;
            whenShown<frmSplash>([&](frmSplash& s) {
                timerOff = !s.Timer1->isActive();
                product = s.lblProductName->text();
                QTest::keyClick(&s, Qt::Key_Space);
                done = true;
            });
            m.mmHAbout->trigger();
            QTRY_VERIFY(done);
            QVERIFY(timerOff);
            QCOMPARE(product, QStringLiteral("Pelicanpost V3.3.11"));
            QVERIFY(!windowExists<frmSplash>());
        }
    }

    void optionsOpenTheOptionsWindow()
    {
        Fixture f;
        Main& m = startMain();
        const std::function<void()> triggers[] = {[&m] { m.mnHOptions->trigger(); }, [&m] { clickButton(m, 14); }};
        for (const auto& trigger : triggers) {
            bool shown = false;
            whenShown<frmPinfo>([&](frmPinfo& o) {
                // The options have to block the main window while they are open; either sign of
                // that will do. The window is closed in the callback, because the trigger may not
                // return before then.
                shown = o.isModal() || QApplication::activeModalWidget() == &o;
                o.cmdClose_Click();
            });
            trigger();
            QTRY_VERIFY(shown);
            QVERIFY(!window<frmPinfo>().isVisible());
        }
    }

    void maillistManagerFromMenusAndToolbar()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        const std::function<void()> triggers[] = {[&m] { m.mnfNewMaillist->trigger(); },
                                                  [&m] { m.mnEEMaillist->trigger(); }, [&m] { clickButton(m, 2); }};
        for (const auto& trigger : triggers) {
            bool shown = false, inFront = false;
            whenShown<frmMgrList>([&](frmMgrList& manager) {
                shown = QApplication::activeModalWidget() == &manager;
                // The manager's window must have the main window as its transient parent. That is
                // what makes a window manager keep it in front and not let it vanish behind the
                // window it blocks.
                inFront = manager.windowHandle() && manager.windowHandle()->transientParent() == m.windowHandle();
                manager.close();
            });
            trigger();
            QTRY_VERIFY(shown);
            QVERIFY(inFront);
        }
        // Search Jobs: the job list shows the jobs of the selected list.
        whenShown<frmMgrList>([&](frmMgrList& manager) {
            // The row is found by the list's id, kept as its tag, and not by its position, so the
            // sort order of the manager does not matter.
            manager.ListView1->showRow(manager.ListView1->rowByTag(QString::number(j.list1)));
            manager.ToolbarButton(QStringLiteral("Search"))->trigger();
            // Searching does not close the manager. The job list changes behind it, and the user
            // closes it when he is done.
            QVERIFY(manager.isVisible());
            manager.close();
        });
        clickButton(m, 2);
        QTRY_VERIFY(!windowExists<frmMgrList>() || !window<frmMgrList>().isVisible());
        // The manager drives the ordinary search: it puts the list's id into the search box and
        // switches the mode to the list id. List 1 has two of the four jobs.
        QCOMPARE(m.txtSearchJob->text(), QString::number(j.list1));
        QCOMPARE(m.combField->currentIndex(), JobSearch::MaillistIdEquals);
        QCOMPARE(m.lvTask->topLevelItemCount(), 2);
    }

    void toolbarDispatchComparesCaptionsExactly()
    {
        Fixture f;
        f.folder.addList(QStringLiteral("Customers"));
        f.folder.addMessage(QStringLiteral("Hello"));
        Main& m = startMain();
        f.scripted.clear();
        // Differs from the real caption "Job Manager" just in case. The handler chooses by the
        // button's text, so this action must fall through without opening anything.
        QAction stranger(QStringLiteral("job manager"));
        // The busy state is set by hand so that the last check can see it cleared. The handler has
        // to end it for an unknown button as well, or the wait pointer would stay.
        ui().setBusy(true);
        m.Toolbar1_ButtonClick(&stranger);
        QTest::qWait(100);
        QVERIFY(!windowExists<frmNewJob>() || !window<frmNewJob>().isVisible());
        QVERIFY(f.scripted.boxes.isEmpty());
        QVERIFY(!f.scripted.busy);
    }

    // ------------------------------------------------------------ run states, write-back, reset, pause

    void runningAndIdleStates()
    {
        Fixture f;
        searchData(f.folder);
        Main& m = startMain();
        clickRow(m, 2);
        QTreeWidgetItem* row = m.SelectedItem();
        m.SetRunningState();
        QVERIFY(m.isRunning());
        // The menu entries that are disabled during a pass. Pause is left out, as it has to stay
        // usable exactly then.
        const QList<QAction*> items = {m.mnfNewJob,  m.mnfNewMaillist, m.mnfNewEmail, m.mnExit,
                                       m.mnEEditJob, m.mnEDeleteJob,   m.mmENewJob,   m.mnEEMaillist,
                                       m.mnEEmail,   m.mmJStart,       m.mmJSendFail, m.mmJReset,
                                       m.mmHAbout,   m.mmHHelp,        m.mmHHomepage, m.mnHOptions};
        for (QAction* a : items)
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(m.mmJStop->isEnabled());
        // Positions 4, 8 and 13 are separators and 10 is "Pause", which is checked by itself
        // below.
        for (int p : {1, 2, 3, 5, 6, 7, 9, 11, 12, 14, 15})
            QVERIFY2(!m.ToolbarButton(p)->isEnabled(), qPrintable(QString::number(p)));
        QVERIFY(m.ToolbarButton(10)->isEnabled());
        // The list is locked so that the row being sent cannot be swapped for another or sorted
        // away from under the pass.
        QVERIFY(!m.lvTask->isEnabled());
        QVERIFY(isRed(row));
        // The search bar and the tabs stay usable.
        QVERIFY(m.cmdRefresh->isEnabled() && m.txtSearchJob->isEnabled() && m.TabStrip1->isEnabled());

        // Pause works from the toolbar and the menu; Start stays disabled after it.
        QVERIFY(!m.stopFlag());
        clickButton(m, 10);
        QVERIFY(m.stopFlag());
        // The flag is taken back between the two tries; otherwise the menu entry would pass on
        // what the button had set.
        m.setStopFlag(false);
        m.mmJStop->trigger();
        QVERIFY(m.stopFlag());
        QVERIFY(!m.ToolbarButton(9)->isEnabled());

        m.SetIdleState();
        QVERIFY(!m.isRunning());
        for (QAction* a : items)
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // When idle, Pause is enabled along with the rest, so it can be pressed without a pass;
        // pauseWithoutAPassShowsTheJobAgain covers what happens then.
        for (int p : {1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 14, 15})
            QVERIFY2(m.ToolbarButton(p)->isEnabled(), qPrintable(QString::number(p)));
        QVERIFY(m.lvTask->isEnabled());
        QVERIFY(!isRed(row));
    }

    void resetOf120Recipients()
    {
        Fixture f;
        const qint64 list = f.folder.addList(QStringLiteral("Big"));
        f.folder.addRecipients(list, 120);
        // All 120 are first marked as sent, and then those whose mid divides by 3 as failed with a
        // remark: 40 of 120, which leaves 80 as sent. The reset has to clear both kinds.
        f.folder.execList(list, QStringLiteral("update email set status='S', remark=''"));
        f.folder.execList(list,
                          QStringLiteral("update email set status='F', remark='550 no such user' where mid % 3 = 0"));
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        const qint64 job = f.folder.addJob(QStringLiteral("big job"), list, msg);
        f.folder.addJob(QStringLiteral("other"), list, msg);
        f.folder.execSys(
            QStringLiteral("update mjob set progress='Paused', total=120, unsent=10, success=70, failure=40, "
                           "start_time='2024/01/01 10:00:00', end_time='2024/01/01 11:00:00', last_mid=110 "
                           "where jobid=?"),
            {job});
        Main& m = startMain();
        // "big job" was created first, so it stands below "other", in row 2.
        clickRow(m, 2);
        QTreeWidgetItem* row = m.SelectedItem();
        QCOMPARE(row->text(0), QStringLiteral("big job"));
        m.mmJReset->trigger();
        QVERIFY(f.scripted.boxes.isEmpty());
        QCOMPARE(f.folder.scalarList(list, QStringLiteral("select count(*) from email where status is null")).toInt(),
                 120);
        // The reset sets the status to NULL but leaves the remark, so the 40 error texts can still
        // be read.
        QCOMPARE(f.folder.scalarList(list, QStringLiteral("select count(*) from email where remark='550 no such user'"))
                     .toInt(),
                 40);
        // Total and unsent are both 120 afterwards, as nobody counts as sent any more. The stored
        // 10 unsent, 70 sent and 40 failed are gone, and the last sent id is back at 0, so the
        // next pass starts with the first recipient.
        QCOMPARE(row->text(JobColumn::Total), QStringLiteral("120"));
        QCOMPARE(row->text(JobColumn::Unsent), QStringLiteral("120"));
        QCOMPARE(row->text(JobColumn::Success), QStringLiteral("0"));
        QCOMPARE(row->text(JobColumn::Failed), QStringLiteral("0"));
        QCOMPARE(row->text(JobColumn::Progress), QString());
        QCOMPARE(row->text(JobColumn::Start), QString());
        QCOMPARE(row->text(JobColumn::End), QString());
        QCOMPARE(row->text(JobColumn::LastSentId), QStringLiteral("0"));
        // Read through a connection of its own, to see what is really stored and not what the
        // window's connection may still hold.
        Connection c(ConnStr::sysFile());
        const auto rs = c.select(
            QStringLiteral("select progress, total, unsent, success, failure, start_time, end_time, "
                           "last_mid from mjob where jobid=?"),
            {job});
        rs->MoveFirst();
        QCOMPARE(rs->value(QStringLiteral("progress")).toString(), QString());
        // An empty text is stored, not NULL. The two look alike in the list, but a query with "is
        // null" tells them apart.
        QVERIFY(!rs->value(QStringLiteral("progress")).isNull());
        QCOMPARE(rs->value(QStringLiteral("total")).toInt(), 120);
        QCOMPARE(rs->value(QStringLiteral("unsent")).toInt(), 120);
        QCOMPARE(rs->value(QStringLiteral("success")).toInt(), 0);
        QCOMPARE(rs->value(QStringLiteral("failure")).toInt(), 0);
        QCOMPARE(rs->value(QStringLiteral("start_time")).toString(), QString());
        QCOMPARE(rs->value(QStringLiteral("end_time")).toString(), QString());
        QCOMPARE(rs->value(QStringLiteral("last_mid")).toInt(), 0);
        // The job is shown again, marked, and the window is idle.
        QVERIFY(isRed(row) && row->font(0).bold());
        QVERIFY(!m.isRunning());
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - big job").arg(job));
    }

    void resetWithoutSelectionDoesNothing()
    {
        Fixture f;
        searchData(f.folder);
        Main& m = startMain();
        clickButton(m, 11);
        QVERIFY(f.scripted.boxes.isEmpty());
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob where progress is not null")).toInt(), 0);
    }

    void resetOfAListWithoutDatabaseStillResetsTheRow()
    {
        Fixture f;
        // The last argument leaves the list without its database of recipients, so there is nobody
        // whose status could be reset.
        const qint64 list = f.folder.addList(QStringLiteral("No file"), QStringLiteral("Client"), false);
        const qint64 msg = f.folder.addMessage(QStringLiteral("Hello"));
        const qint64 job = f.folder.addJob(QStringLiteral("job"), list, msg);
        f.folder.execSys(QStringLiteral("update mjob set total=5, unsent=1, success=4 where jobid=?"), {job});
        Main& m = startMain();
        clickRow(m, 1);
        m.ResetJob();
        QVERIFY(f.scripted.boxes.isEmpty());
        QTreeWidgetItem* row = m.SelectedItem();
        // The recipients cannot be counted, so the stored total of 5 stays. The counters of the
        // job are reset all the same, in the row and in the table, and no box complains about the
        // missing file.
        QCOMPARE(row->text(JobColumn::Total), QStringLiteral("5"));
        QCOMPARE(row->text(JobColumn::Success), QStringLiteral("0"));
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select success from mjob where jobid=?"), {job}).toInt(), 0);
    }

    void writeBackStoresTheRowAndReturnsToIdle()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        clickRow(m, 1);
        m.SetRunningState();
        // The row's values as a pass leaves them.
        JobRow row = *m.lvTask->jobAt(m.SelectedItem());
        row.sub(JobRow::Progress) = QStringLiteral("Paused");
        row.sub(JobRow::Total) = QStringLiteral("12");
        row.sub(JobRow::Unsent) = QStringLiteral("2");
        row.sub(JobRow::Success) = QStringLiteral("7");
        row.sub(JobRow::Failed) = QStringLiteral("3");
        row.sub(JobRow::Start) = QStringLiteral("2024/02/03 04:05:06");
        // Text with an apostrophe in a place where a stamp is expected: it must be stored as it
        // stands, so the value cannot be pasted into the SQL text unquoted.
        row.sub(JobRow::End) = QStringLiteral("it's late");
        row.sub(JobRow::LastSentId) = QStringLiteral("9");
        m.lvTask->showJob(row);
        QVERIFY(m.UpdateJobRow(1));
        QVERIFY(!m.isRunning());
        QVERIFY(f.scripted.boxes.isEmpty());
        // Row 1 is the newest job, "Other", which was created last and so has ids[3].
        const qint64 id = j.ids[3];
        QCOMPARE(f.folder
                     .scalarSys(QStringLiteral("select progress||'|'||total||'|'||unsent||'|'||success||'|'||"
                                               "failure||'|'||start_time||'|'||end_time||'|'||last_mid "
                                               "from mjob where jobid=?"),
                                {id})
                     .toString(),
                 QStringLiteral("Paused|12|2|7|3|2024/02/03 04:05:06|it's late|9"));
        // Just one job has a total other than 0, so the update was limited to this row.
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select count(*) from mjob where total<>0")).toInt(), 1);
    }

    void failedWriteBackKeepsTheRunningState_data()
    {
        // Two ways for the write to fail: the database is gone, or a cell that should hold a
        // number holds a word. The window must treat both alike.
        QTest::addColumn<bool>("missingDatabase");
        QTest::newRow("missing sys.mdb") << true;
        QTest::newRow("no number in a number column") << false;
    }
    void failedWriteBackKeepsTheRunningState()
    {
        QFETCH(bool, missingDatabase);
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        clickRow(m, 1);
        m.SetRunningState();
        JobRow row = *m.lvTask->jobAt(m.SelectedItem());
        row.sub(JobRow::Progress) = QStringLiteral("Complete");
        // 77 is a valid total, so in the first case just the missing file can stop it. "seventy"
        // is refused in the second case, though the database is there.
        row.sub(JobRow::Total) = missingDatabase ? QStringLiteral("77") : QStringLiteral("seventy");
        m.lvTask->showJob(row);
        if (missingDatabase)
            QVERIFY(removeSysMdb(f.folder));
        QVERIFY(!m.UpdateJobRow(1));
        QCOMPARE(f.scripted.boxes.size(), 1);
        QCOMPARE(f.scripted.lastBox().title, QStringLiteral("Pelicanpost"));
        QVERIFY(!f.scripted.lastBox().text.startsWith(QStringLiteral("Error #")));
        QVERIFY(!f.scripted.lastBox().text.isEmpty());
        // After a failed write the window stays in the running state, with the list locked and
        // Start disabled. The result on the screen is then the one copy of these numbers, and a
        // new pass or a reload would lose it.
        QVERIFY(m.isRunning());
        QVERIFY(!m.lvTask->isEnabled());
        QVERIFY(!m.ToolbarButton(9)->isEnabled());
        if (missingDatabase)
            QVERIFY(restoreSysMdb(f.folder));
        QCOMPARE(f.folder.scalarSys(QStringLiteral("select total from mjob where jobid=?"), {j.ids[3]}).toInt(), 0);
        // The progress was a good value in both cases, and still nothing of it is stored. The row
        // is written as a whole or not at all.
        QVERIFY(f.folder.scalarSys(QStringLiteral("select progress from mjob where jobid=?"), {j.ids[3]}).isNull());
    }

    void pauseWithoutAPassShowsTheJobAgain()
    {
        Fixture f;
        const Jobs j = searchData(f.folder);
        Main& m = startMain();
        // Selected but not clicked, so nothing is marked and Start is disabled before the button
        // is pressed. The checks below therefore show what Pause did.
        selectRow(m, 3);
        clickButton(m, 10);
        // The flag is set even though no pass is running to see it. Code that starts a pass must
        // not take a set flag for a new request to pause.
        QVERIFY(m.stopFlag());
        QCOMPARE(m.lbJob->text(), QStringLiteral("Selected Job : %1 - news flash").arg(j.ids[1]));
        QVERIFY(m.SelectedItem()->font(0).bold());
        QVERIFY(!m.isRunning());
        QVERIFY(m.ToolbarButton(9)->isEnabled());
        QVERIFY(f.scripted.boxes.isEmpty());
    }
};

// The class is declared in this source and not in a header, so its moc output has to be included
// here, after the class, for the slots to be found and the program to link.
PP_TEST_MAIN(TestMainWindow)
#include "tst_main.moc"
