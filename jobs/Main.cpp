/*
 * Builds and drives the main window: the job list above, the message, details, maillist and
 * preview tabs below, and the menus and toolbar that act on a job. A click on a row sets the shown
 * job and its message, and the current tab loads from those two. Starting a job hands its id to
 * the runner, which works on the same thread and reports by signals. Changes to jobs go through
 * JobStore on one shared connection, and a successful write-back returns the window to the idle
 * state.
 */
#include "jobs/Main.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/ListInUse.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "jobs/JobList.h"
#include "jobs/JobListView.h"
#include "jobs/JobMessagePanes.h"
#include "jobs/JobMaillistTab.h"
#include "jobs/JobPreviewTab.h"
#include "jobs/JobRunner.h"
#include "jobs/JobStore.h"
#include "jobs/MailTransport.h"
#include "jobs/MainRunnerHost.h"
#include "jobs/frmNewJob.h"
#include "jobs/frmSplash.h"
#include "maillists/RecipientStatements.h"
#include "maillists/frmExportData.h"
#include "maillists/frmMgrList.h"
#include "maillists/frmemail.h"
#include "messages/frmMgrMsg.h"
#include "messages/frmNewMail.h"
#include "messages/frmPreview.h"
#include "sendmail/SendMail.h"
#include "settings/frmPinfo.h"
#include "widgets/Banner.h"
#include "widgets/Owner.h"
#include "widgets/SearchBar.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Toolbar positions other code refers to.
constexpr int ButtonStart = 9;
// Positions count from 1 and include the separators, so Pause is the tenth entry of the table in
// buildToolbar.
constexpr int ButtonPause = 10;
constexpr int ButtonOptions = 14;
constexpr int ButtonHelp = 15;

// Picture 2 is the icon of the marked row; any other number gives the plain one.
QIcon jobPicture(int picture)
{
    return picture == 2 ? themeIcon(QStringLiteral("mail-send"), QStyle::SP_ArrowRight)
                        : themeIcon(QStringLiteral("mail-unread"), QStyle::SP_FileIcon);
}

// The help index, and for now also the maker's home page: the program has no web site.
QUrl helpIndexUrl()
{
    return QUrl::fromLocalFile(ProgramFolder::file(QStringLiteral("help/index.html")));
}

QUrl homepageUrl()
{
    return helpIndexUrl();
}
}

// The widgets are built before anything refers to them: the tab order needs the search bar and the
// list, refreshClock needs the status panels, and the runner needs the transport it works through.
// No job is read here; that waits for Form_Load at the first show.
Main::Main(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pelicanpost"));
    resize(1016, 642);

    buildMenus();
    buildToolbar();

    auto* central = new QWidget(this);
    auto* stack = new QVBoxLayout(central);
    stack->setContentsMargins(4, 3, 4, 4);
    stack->setSpacing(3);
    buildBanner(central);
    stack->addWidget(welcome);

    Picture2 = new QSplitter(Qt::Vertical, central);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    // The bar alone follows the pointer; the panes move when it is let go.
    Picture2->setOpaqueResize(false);
    Picture2->setHandleWidth(7);
    Picture2->setChildrenCollapsible(true);

    lvTask = new JobListView(Picture2);
    lvTask->setObjectName(QStringLiteral("lvTask"));
    lvTask->setSortFlags(&SortFlags);
    lvTask->setRowPictures(jobPicture(1), jobPicture(2));
    // Lets eventFilter treat Return, Enter and Space in the list as a click on the selected row.
    lvTask->installEventFilter(this);
    connect(lvTask, &QTreeWidget::itemClicked, this, &Main::lvTask_Click);
    connect(lvTask, &QTreeWidget::itemDoubleClicked, this, &Main::lvTask_DblClick);
    Picture2->addWidget(lvTask);

    auto* lower = new QWidget(Picture2);
    buildLowerPanes(lower);
    // Either side may be made as small as the user likes, down to nothing; the
    // panes below are cut off rather than pushing the list up.
    lower->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    lvTask->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    Picture2->addWidget(lower);
    // A taller or shorter window changes the lower panes only.
    Picture2->setStretchFactor(0, 0);
    Picture2->setStretchFactor(1, 1);
    constexpr int listHeight = 141;
    Picture2->setSizes({listHeight, 420});
    // A shorter window takes the room of the lower panes, never the list's: the
    // window is no shorter than the list above the bar.
    const auto keepListHeight = [this](int list) { Picture2->setMinimumHeight(list + Picture2->handleWidth()); };
    // After a drag the minimum height follows the list: with the list at 200 pixels and the handle
    // at 7, Picture2 can shrink no further than 207.
    connect(Picture2, &QSplitter::splitterMoved, this,
            [this, keepListHeight] { keepListHeight(Picture2->sizes().value(0)); });
    // splitterMoved reports only movements of the handle, so the starting minimum is set by hand:
    // 141 + 7 = 148.
    keepListHeight(listHeight);
    stack->addWidget(Picture2, 1);
    setCentralWidget(central);

    buildStatusBar();

    // The list is usable before the load routine runs (it sets all this again).
    conSysFile = ConnStr::sysFile();
    lvTask->addJobColumns(frameGeometry().width());
    lvTask->sortDescending(JobColumn::JobId);

    // Started by Form_Load to run Timer2_Timer once, shortly after the window has appeared.
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &Main::Timer2_Timer);

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &Main::refreshClock);
    m_clock->start();
    // Fills the date and time panels at once instead of after the first second.
    refreshClock();

    setTabOrder(combField, txtSearchJob);
    setTabOrder(txtSearchJob, cmdRefresh);
    setTabOrder(cmdRefresh, lvTask);
    setTabOrder(lvTask, TabStrip1);

    // The transport gets a function, not the pointer, because poSendMail is created later in
    // Form_Load and released again in Form_Unload.
    m_transport = std::make_unique<SendMailTransport>([this] { return poSendMail.get(); });
    m_runner = std::make_unique<JobRunner>(*m_transport);
    m_runnerHost = std::make_unique<MainRunnerHost>(*this, *m_runner);
    // Carries out the close that closeEvent put off because a job was being sent.
    connect(m_runner.get(), &JobRunner::runEnded, this, [this] {
        if (m_runner->closeRequested())
            close();
    });
    // The maillist windows refuse to change the list a run is sending.
    ListInUse::setQuery(
        [this](qint64 listid) { return m_runner->isRunning() && m_runner->runRow().listid() == listid; });
}

Main::~Main()
{
    // The query captures this and reads the runner, so it must not stay registered after the
    // window is gone.
    ListInUse::setQuery({});
}

// ---------------------------------------------------------------- building the window

void Main::buildMenus()
{
    // Makes one menu entry, gives it the object name it can be found by, and links it to its
    // handler. With a null slot the entry would show but do nothing.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, void (Main::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QLatin1String(name));
        return action;
    };

    mmFile = menuBar()->addMenu(QStringLiteral("File"));
    mmFile->setObjectName(QStringLiteral("mmFile"));
    mnfNewJob = item(mmFile, "mnfNewJob", QStringLiteral("Create new Job"), &Main::mnfNewJob_Click);
    mnfNewMaillist = item(mmFile, "mnfNewMaillist", QStringLiteral("Create new Maillist"), &Main::mnfNewMaillist_Click);
    mnfNewEmail = item(mmFile, "mnfNewEmail", QStringLiteral("Create new Email"), &Main::mnfNewEmail_Click);
    mnuFSep01 = separator(mmFile, "mnuFSep01");
    mnExit = item(mmFile, "mnExit", QStringLiteral("Exit"), &Main::mnExit_Click);

    mmEdit = menuBar()->addMenu(QStringLiteral("Edit"));
    mmEdit->setObjectName(QStringLiteral("mmEdit"));
    mnEEditJob = item(mmEdit, "mnEEditJob", QStringLiteral("Edit Job content"), &Main::mnEEditJob_Click);
    mnEDeleteJob = item(mmEdit, "mnEDeleteJob", QStringLiteral("Delete current Job"), &Main::mnEDeleteJob_Click);
    mmENewJob = item(mmEdit, "mmENewJob", QStringLiteral("Create a new Job"), &Main::mmENewJob_Click);
    mnuESep01 = separator(mmEdit, "mnuESep01");
    mnEEMaillist = item(mmEdit, "mnEEMaillist", QStringLiteral("Edit Maillist"), &Main::mnEEMaillist_Click);
    mnEEmail = item(mmEdit, "mnEEmail", QStringLiteral("Edit Email"), &Main::mnEEmail_Click);

    mmJob = menuBar()->addMenu(QStringLiteral("Run"));
    mmJob->setObjectName(QStringLiteral("mmJob"));
    mmJStart = item(mmJob, "mmJStart", QStringLiteral("Start Job"), &Main::mmJStart_Click);
    mmJStop = item(mmJob, "mmJStop", QStringLiteral("Pause Job"), &Main::mmJStop_Click);
    mmJSendFail = item(mmJob, "mmJSendFail", QStringLiteral("Resend Fail Email"), &Main::mmJSendFail_Click);
    mnuRSep01 = separator(mmJob, "mnuRSep01");
    mmJReset = item(mmJob, "mmJReset", QStringLiteral("Reset Job"), &Main::mmJReset_Click);

    mmHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mmHelp->setObjectName(QStringLiteral("mmHelp"));
    mmHAbout = item(mmHelp, "mmHAbout", QStringLiteral("About"), &Main::mmHAbout_Click);
    mmHHelp = item(mmHelp, "mmHHelp", QStringLiteral("Help"), &Main::mmHHelp_Click);
    mmHHomepage = item(mmHelp, "mmHHomepage", QStringLiteral("Homepage"), &Main::mmHHomepage_Click);
    mnuHSep01 = separator(mmHelp, "mnuHSep01");
    mnHOptions = item(mmHelp, "mnHOptions", QStringLiteral("System Options"), &Main::mnHOptions_Click);

    // The menus carry no access keys; F10 opens the menu bar for the keyboard.
    auto* openMenus = new QAction(this);
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    connect(openMenus, &QAction::triggered, this, [this] { menuBar()->setActiveAction(mmFile->menuAction()); });
    // Qt honours a shortcut only when its action belongs to a widget; adding it to the window
    // makes F10 work without a visible entry.
    addAction(openMenus);
}

void Main::buildToolbar()
{
    Toolbar1 = new QToolBar(QStringLiteral("Toolbar1"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    struct Button {
        const char* caption;
        const char* tooltip;
        const char* picture;
        QStyle::StandardPixmap fallback;
    };
    // An entry without a caption is a separator. Separators go into m_buttons as well, so that
    // positions match what is on the bar: Job Manager is 1, the first separator 4, Start 9. The
    // captions are also what Toolbar1_ButtonClick compares, so a change here needs the same change
    // there.
    static const Button buttons[] = {
        {"Job Manager", "Create new Job to send email", "document-new", QStyle::SP_FileIcon},
        {"List Manager", "Manage your email list", "x-office-address-book", QStyle::SP_DirIcon},
        {"Mail Manager", "Manage your email content", "mail-message-new", QStyle::SP_FileDialogContentsView},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"Edit", "Edit the selected Job from the Job list", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"Delete", "Delete the selected Job from the Job list", "edit-delete", QStyle::SP_TrashIcon},
        {"Add", "Create new Job to send email", "list-add", QStyle::SP_FileDialogNewFolder},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"Start", "Start to send email", "media-playback-start", QStyle::SP_MediaPlay},
        {"Pause", "Pause the current sending job", "media-playback-pause", QStyle::SP_MediaPause},
        {"Reset", "Reset the status of the selected Job", "edit-undo", QStyle::SP_BrowserReload},
        {"Resend Fail", "Resend fail email of the selected job", "mail-send-receive", QStyle::SP_ArrowForward},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"Options", nullptr, "preferences-system", QStyle::SP_ComputerIcon},
        {"Help", nullptr, "help-browser", QStyle::SP_DialogHelpButton},
    };
    for (const Button& b : buttons) {
        if (!b.caption) {
            m_buttons.append(Toolbar1->addSeparator());
            continue;
        }
        QAction* action = Toolbar1->addAction(themeIcon(QLatin1String(b.picture), b.fallback),
                                              QLatin1String(b.caption));
        if (b.tooltip)
            action->setToolTip(QLatin1String(b.tooltip));
        else if (QWidget* w = Toolbar1->widgetForAction(action))
            w->installEventFilter(this);  // these two show no tooltip
        m_buttons.append(action);
        // Through the action, so a button moved into the toolbar's overflow menu works too.
        connect(action, &QAction::triggered, this, [this, action] { Toolbar1_ButtonClick(action); });
    }
    // No job is selected yet; lvTask_Click enables Start when a row is clicked.
    ToolbarButton(ButtonStart)->setEnabled(false);
}

void Main::buildBanner(QWidget* parent)
{
    welcome = banner(parent, 37);
    welcome->setObjectName(QStringLiteral("welcome"));
    auto* row = new QHBoxLayout(welcome);
    row->setContentsMargins(48, 0, 14, 0);
    row->setSpacing(3);
    lbJob = bannerLabel(QStringLiteral(" Welcome - No Job Selected"), 12, welcome);
    row->addWidget(lbJob, 1);

    auto* search = new SearchBar(QString(), welcome);
    combField = search->addList();
    combField->setFixedWidth(133);
    combField->setAccessibleName(QStringLiteral("Search jobs by"));
    txtSearchJob = search->textBox();
    txtSearchJob->setFixedWidth(93);
    // Without a label of its own, a screen reader names the box by this.
    txtSearchJob->setAccessibleName(QStringLiteral("Search jobs"));
    cmdRefresh = search->button();
    connect(search, &SearchBar::searchClicked, this, &Main::cmdRefresh_Click);
    row->addWidget(search);
}

// Stacks, from top to bottom, the progress bar, the subject band, the panes and the tab strip that
// switches them. The order of the tabs matters, because TabStrip1_Click picks the pane by the
// tab's number.
void Main::buildLowerPanes(QWidget* parent)
{
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ProgressBar1 = new QProgressBar(parent);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(17);
    column->addWidget(ProgressBar1);
    column->addSpacing(3);

    ShapeSubject = banner(parent, 25);
    ShapeSubject->setObjectName(QStringLiteral("ShapeSubject"));
    auto* subjectRow = new QHBoxLayout(ShapeSubject);
    subjectRow->setContentsMargins(8, 0, 8, 0);
    lbmSubject = bannerLabel(QStringLiteral(" Welcome"), 9, ShapeSubject);
    subjectRow->addWidget(lbmSubject);
    column->addWidget(ShapeSubject);
    column->addSpacing(1);

    TabPanes = new QStackedWidget(parent);
    TabPanes->setFrameShape(QFrame::StyledPanel);
    buildMessagePanes();
    TabPanes->addWidget(fmBody);
    TabPanes->addWidget(FrameHeader);
    TabPanes->addWidget(buildMaillistPane());
    fmPreview = new JobPreviewTab(TabPanes);
    connect(fmPreview, &JobPreviewTab::recordPosition, this,
            [this](const QString& text) { StatusPanel(3)->setText(text); });
    connect(fmPreview, &JobPreviewTab::cmdPreview_Click, this, &Main::cmdPreview_Click);
    // The buttons that open a window for the selected job wait for a job to be clicked.
    fmPreview->button(QStringLiteral("Preview"))->setEnabled(false);
    TabPanes->addWidget(fmPreview);
    TabPanes->setCurrentWidget(fmBody);
    column->addWidget(TabPanes, 1);

    TabStrip1 = new QTabBar(parent);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setShape(QTabBar::RoundedSouth);
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->setFocusPolicy(Qt::StrongFocus);
    TabStrip1->addTab(themeIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon), QStringLiteral("General"));
    TabStrip1->addTab(themeIcon(QStringLiteral("document-properties"), QStyle::SP_FileDialogInfoView),
                      QStringLiteral("Details"));
    TabStrip1->addTab(themeIcon(QStringLiteral("x-office-address-book"), QStyle::SP_DirIcon),
                      QStringLiteral("Maillist"));
    TabStrip1->addTab(themeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView),
                      QStringLiteral("Preview"));
    // Connected only after the tabs are added, because adding the first tab to an empty bar
    // already emits currentChanged.
    connect(TabStrip1, &QTabBar::currentChanged, this, &Main::TabStrip1_Click);
    column->addWidget(TabStrip1);
}

// JobMessagePanes makes the widgets, and the window keeps its own pointers to them for its
// handlers. This has to run before fmBody and FrameHeader are put into TabPanes. The pointers are
// copied once, so m_panes must not exchange a widget later.
void Main::buildMessagePanes()
{
    m_panes = new JobMessagePanes(this);
    fmBody = m_panes->fmBody;
    txtSource = m_panes->txtSource;
    WebBrowser1 = m_panes->WebBrowser1;
    FrameHeader = m_panes->FrameHeader;
    txtmmSubject = m_panes->txtmmSubject;
    txtmSenderName = m_panes->txtmSenderName;
    txtmSendermail = m_panes->txtmSendermail;
    txtmReplymail = m_panes->txtmReplymail;
    txtmFormat = m_panes->txtmFormat;
    txtmAtt01 = m_panes->txtmAtt01;
    txtmAtt02 = m_panes->txtmAtt02;
    txtmAtt03 = m_panes->txtmAtt03;
    txtAllAttach = m_panes->txtAllAttach;
    txtContent = m_panes->txtContent;
    cmdEditMail = m_panes->cmdEditMail;
    connect(cmdEditMail, &QToolButton::clicked, this, &Main::cmdEditMail_Click);
}

QWidget* Main::buildMaillistPane()
{
    // Created without a parent; TabPanes takes ownership when buildLowerPanes adds the returned
    // widget.
    fmMaillist = new JobMaillistTab;
    lbMailList = fmMaillist->lbMailList;
    combSort = fmMaillist->combSort;
    // The buttons that open a window for the selected job wait for a job to be clicked.
    fmMaillist->cmdBrowse->setEnabled(false);
    connect(fmMaillist, &JobMaillistTab::recordPosition, this,
            [this](const QString& text) { StatusPanel(3)->setText(text); });
    connect(fmMaillist, &JobMaillistTab::cmdBrowse_Click, this, &Main::cmdBrowse_Click);
    connect(fmMaillist, &JobMaillistTab::cmdCopy_Click, this, &Main::cmdCopy_Click);
    // The tab's refresh goes through TabStrip1_Click, which loads the shown job's list again for
    // the tab that is open.
    connect(fmMaillist, &JobMaillistTab::cmdRefList_Click, this, &Main::TabStrip1_Click);
    return fmMaillist;
}

void Main::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    // The date and time panels are as wide as the longest date and time.
    const QLocale locale = QLocale::system();
    const QFontMetrics metrics(StatusBar1->font());
    const int dateWidth = metrics.horizontalAdvance(locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat)) + 14;
    const int timeWidth = metrics.horizontalAdvance(locale.toString(QTime(23, 58, 58), QLocale::ShortFormat)) + 14;
    const int minimumWidths[] = {dateWidth, timeWidth, 120, 90, 50, 60, 50};
    // Only panels 3 and 4 take spare width, in the ratio 3 to 2: of 100 extra pixels the recipient
    // panel gets about 60 and the status panel about 40.
    static const int stretches[] = {0, 0, 3, 2, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(minimumWidths[i]);
        panel->setContentsMargins(3, 0, 3, 0);
        StatusBar1->addWidget(panel, stretches[i]);
        m_panels.append(panel);
    }
    StatusPanel(3)->setText(QStringLiteral("Recipient : None"));
    StatusPanel(3)->setToolTip(QStringLiteral("Recipient : None"));
    StatusPanel(4)->setText(QStringLiteral("Status : None"));
    StatusPanel(4)->setToolTip(QStringLiteral("Status : None"));
}

// Panels 1 and 2 keep the date and the time; a text written into panel 2 stays
// until the clock moves on.
void Main::refreshClock()
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    const QString time = locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    if (date != m_clockDate) {
        m_clockDate = date;
        StatusPanel(1)->setText(date);
    }
    // Compared with the last time written, not with the panel's present text; otherwise another
    // text in panel 2 would be overwritten within a second. Where the locale's short time has no
    // seconds, such a text can stay for up to a minute.
    if (time != m_clockTime) {
        m_clockTime = time;
        StatusPanel(2)->setText(time);
    }
}

// ---------------------------------------------------------------- start-up and shutdown

void Main::setVisible(bool visible)
{
    // The load routine runs before the window shows for the first time.
    if (visible && !m_loaded) {
        // Set before the call, because Form_Load processes events before it returns and a second
        // show during that time must not load everything again.
        m_loaded = true;
        Form_Load();
    }
    QMainWindow::setVisible(visible);
}

// Fills the search modes, shows the splash window, creates the mail component and then reads the
// job list. It runs inside the first setVisible, so the main window is not on the screen until it
// returns.
void Main::Form_Load()
{
    combField->addItems(JobSearch::modeTexts());
    combField->setCurrentIndex(JobSearch::ShowAll);

    {
        QPointer<frmSplash> splash = &::window<frmSplash>();
        execWithOwner(*splash, nullptr);
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    combSort->setCurrentIndex(0);
    txtContent->clear();

    try {
        poSendMail = std::make_unique<SendMail>();
        connect(poSendMail.get(), &SendMail::Status, this, &Main::poSendMail_Status);
    } catch (...) {
        // Start-up goes on without a mail component; the transport then reports itself as not
        // available, and jobs can still be viewed and edited.
        poSendMail.reset();
    }

    conSysFile = ConnStr::sysFile();

    lvTask->addJobColumns(frameGeometry().width());
    lvTask->sortDescending(JobColumn::JobId);

    // Needs conSysFile, the file LoadDB opens, and the search mode set above; ShowAll with an
    // empty search box puts no condition on the jobs.
    list_refresh();
    LoadHelpPage();
    Timer2->setSingleShot(true);
    // The window is shown when this function returns, so the editor that Timer2_Timer may open
    // appears after it.
    Timer2->start();
}

void Main::LoadHelpPage()
{
    m_panes->showHelpPage();
}

void Main::Timer2_Timer()
{
    Timer2->stop();
    // An empty list brings up the editor for a first job. The test looks at the rows shown, so a
    // list that could not be read at start-up counts as empty too.
    if (lvTask->topLevelItemCount() == 0)
        NewJob();
}

void Main::closeEvent(QCloseEvent* event)
{
    // Closing during a run: the pass stops after its current recipient, and the
    // window closes when the run is over, so the run never meets a released component.
    if (m_runner->isRunning()) {
        // Ignored whatever the answer will be: after a Yes, the runner's runEnded signal closes
        // the window again.
        event->ignore();
        // After a Yes, further attempts to close are ignored without asking again. The event
        // arrives while the run yields to the event loop on this same thread, so the run stands
        // still until the question is answered.
        if (!m_runner->closeRequested()
            && ui().msgBox(QStringLiteral("A job is being sent. Do you want to pause it and exit ?"), Ui::YesNo,
                           QString(), Ui::Question)
                == Ui::AnswerYes)
            m_runner->requestStopAndClose();
        return;
    }
    Form_Unload();
    QMainWindow::closeEvent(event);
}

void Main::Form_Unload()
{
    // From here on the transport is given a null component, so its calls have no effect.
    poSendMail.reset();
    Windows::destroyAllExcept(this);
}

// ---------------------------------------------------------------- the shared connection

void Main::LoadDB(const QString& dbfile)
{
    // One Connection object serves all callers and is closed and opened again on each call.
    // Results read through it must therefore be copied before the next LoadDB; the job list works
    // from plain JobRow values for that reason. A failed open is passed on to the caller.
    if (!connDB)
        connDB = std::make_unique<Connection>();
    else
        connDB->close();
    connDB->open(dbfile);
}

// ---------------------------------------------------------------- the job list

QTreeWidgetItem* Main::SelectedItem() const
{
    return lvTask->selectedRow();
}

int Main::SelectedIndex() const
{
    return lvTask->selectedIndex();
}

QTreeWidgetItem* Main::ListItem(int index) const
{
    return lvTask->row(index);
}

// Reads the jobs that match the search mode and text and puts them into the list. When the text is
// not the number the mode needs, or the database refuses, the list keeps its rows and the user
// gets a message.
void Main::list_refresh()
{
    try {
        const QString text = txtSearchJob->text().trimmed();
        // The trimmed text goes back into the box, so the user sees what was really searched for.
        txtSearchJob->setText(text);
        LoadDB(conSysFile);
        const std::optional<std::vector<JobRow>> rows = JobStore::search(*connDB, combField->currentIndex(), text);
        if (!rows) {
            ui().msgBox(QStringLiteral("Please enter numeric value in the search field."), Ui::Ok);
            // The rows have not changed, so the job in the panes needs no check.
            return;
        }
        lvTask->showJobs(*rows);
    } catch (const AppError& e) {
        showErrorBox(e);
    }
    // A job the list no longer shows is no longer the job the panes speak of.
    if (m_shownJobId != 0 && !shownJob())
        showNoJob();
}

void Main::cmdRefresh_Click()
{
    list_refresh();
}

// Does what follows from picking a row: enables the job's commands, marks the row, shows the job's
// message and loads the current tab. ShowJobInfo has to come before TabStrip1_Click, because the
// tab loads from the shown job and message set there. It is also called from code after a pass, a
// pause or a reset, so it has to cope with no row being selected.
void Main::lvTask_Click()
{
    // Code calls this during a run too, as PauseJob does, and Start must stay disabled then.
    if (!m_running)
        ToolbarButton(ButtonStart)->setEnabled(true);
    fmMaillist->cmdBrowse->setEnabled(true);
    fmPreview->button(QStringLiteral("Preview"))->setEnabled(true);
    cmdEditMail->setEnabled(true);
    fmMaillist->resetSearch();
    MarkSelectedJob();
    ShowJobInfo();
    TabStrip1_Click();
}

// The first click of the pair has already run lvTask_Click; this reads the job's details and
// message once more without loading the tab again.
void Main::lvTask_DblClick()
{
    ShowJobInfo();
}

void Main::MarkSelectedJob()
{
    BusyCursor busy;
    lvTask->markRow(SelectedItem());
}

void Main::ShowJobInfo()
{
    const JobRow* job = pickedJob();
    // Without a selected row the panes keep the job they showed before.
    if (!job)
        return;
    // Set before the message is read: if that fails, this is still the shown job, only with no
    // message.
    m_shownJobId = job->jobid();
    lbJob->setText(QStringLiteral("Selected Job : ") + job->sub(JobRow::JobId) + QStringLiteral(" - ") + job->text);
    lbMailList->setText(QStringLiteral("Maillist : ") + job->sub(JobRow::MaillistId) + QStringLiteral("-")
                        + job->sub(JobRow::MaillistName));
    // A message id that is no number is looked up as 0.
    Show_Msg(static_cast<qint32>(job->msgid().value_or(0)));
}

// The job selected in the list, which Start, Edit, Delete and Reset act on. It can differ from
// shownJob, since the arrow keys move the selection without a click. The pointer leads into the
// list's rows, so a caller that changes or reloads the list should copy the row first.
const JobRow* Main::pickedJob() const
{
    return lvTask->topLevelItemCount() > 0 ? lvTask->jobAt(SelectedItem()) : nullptr;
}

// The job the panes speak of, looked up by its id at each call; null when none is shown or when
// the list no longer holds it.
const JobRow* Main::shownJob() const
{
    return m_shownJobId != 0 ? lvTask->job(m_shownJobId) : nullptr;
}

// Loads nothing when the panes already show the run's job and message. After a message that could
// not be shown, m_shownMsgId is -1, so the message is tried again here.
void Main::showRunJob(qint64 jobid, qint64 msgid)
{
    if (m_shownJobId != jobid || m_shownMsgId != msgid)
        lvTask_Click();
}

void Main::passEnded(qint64 jobid)
{
    // Marked by job id, not by selection, because SetIdleState takes the red only off the selected
    // row.
    SetRowRed(lvTask->itemOf(jobid), true);
    lvTask_Click();
}

bool Main::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowed here, because a tool button whose action has no tooltip text of its own would show
    // its caption instead.
    if (event->type() == QEvent::ToolTip
        && (watched == Toolbar1->widgetForAction(ToolbarButton(ButtonOptions))
            || watched == Toolbar1->widgetForAction(ToolbarButton(ButtonHelp))))
        return true;
    // The keyboard's way of clicking the row it stands on.
    if (watched == lvTask && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a selected row the key goes on to the list's own handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && SelectedItem()) {
            lvTask_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the tabs and the message pane

void Main::TabStrip1_Click()
{
    // Indexed by the tab's number: General 0, Details 1, Maillist 2, Preview 3. The order has to
    // stay that of the addTab calls in buildLowerPanes.
    QWidget* const panes[] = {fmBody, FrameHeader, fmMaillist, fmPreview};
    const int index = TabStrip1->currentIndex();
    // QTabBar gives -1 when no tab is current.
    if (index < 0 || index >= 4)
        return;
    // The pane shows first, so the grid's widths come from its width on screen.
    TabPanes->setCurrentWidget(panes[index]);
    if (index == 1)
        m_panes->detailsShown();
    // Show_Msg has already filled the General and Details panes, so only the two tabs that read
    // the list file load something here. They use the shown job, not the selected one, to stay in
    // step with the other panes.
    const JobRow* job = shownJob();
    if (job && (index == 2 || index == 3)) {
        const qint64 listid = job->listid().value_or(0);
        const QString pdbfile = ConnStr::listFile(listid);
        const QString& listname = job->sub(JobRow::MaillistName);
        if (index == 2)
            Load_db(pdbfile, listname, static_cast<qint32>(listid));
        else
            Load_prev_db(pdbfile, listname, static_cast<qint32>(listid), m_shownMessage.source, m_shownMessage.format);
    }
}

void Main::Load_db(const QString& pdbfile, const QString& pListname, qint32 pListId)
{
    fmMaillist->Load_db(pdbfile, pListname, pListId);
}

void Main::cmdBrowse_Click()
{
    const JobRow* job = shownJob();
    if (!job)
        return;
    const qint64 listid = job->listid().value_or(0);
    // The main window's grid is not loaded again afterwards.
    QPointer<frmemail> browser = &::window<frmemail>();
    browser->Load_db(ConnStr::listFile(listid), job->sub(JobRow::MaillistName), static_cast<qint32>(listid));
    browser->exec();
}

void Main::cmdCopy_Click()
{
    // The rows of the last load, in their order; no job row is needed.
    frmExportData::Open(fmMaillist->adoEmailRS(), this);
}

void Main::cmdEditMail_Click()
{
    const JobRow* job = shownJob();
    if (!job)
        return;
    // Kept by value, because the job pointer leads into the list and is not relied on after the
    // editor has been open.
    const auto msgid = static_cast<qint32>(job->msgid().value_or(0));
    QPointer<frmNewMail> editor = &::window<frmNewMail>();
    // Cleared first, so that a 1 left from an earlier use of the window is not taken for the
    // result of this one.
    editor->rtn = 0;
    editor->SetAttribute(true);
    editor->Get_Msg(msgid);
    editor->exec();
    // The pointer is null if the window was destroyed while it was open. Otherwise 1 means the
    // message is read again, so the panes show its present content.
    if (editor && editor->rtn == 1)
        Show_Msg(msgid);
}

void Main::Load_prev_db(const QString& pdbfile, const QString& lListname, qint32 lListId, const QString& lSource,
                        const QString& lFormat)
{
    fmPreview->Load_prev_db(pdbfile, lListname, lListId, lSource, lFormat);
}

void Main::cmdPreview_Click()
{
    const JobRow* job = shownJob();
    if (!job)
        return;
    const qint64 listid = job->listid().value_or(0);
    // Copied before the preview loads, because it is needed for the title afterwards.
    const QString subject = job->sub(JobRow::Subject);
    QPointer<frmPreview> preview = &::window<frmPreview>();
    try {
        preview->Load_db(ConnStr::listFile(listid), job->sub(JobRow::MaillistName), static_cast<qint32>(listid),
                         m_shownMessage.source, m_shownMessage.format);
    } catch (const AppError& e) {
        ui().msgBox(e.description());
        // When the list cannot be loaded the user gets the reason, and the preview is closed
        // without being run.
        preview->close();
        return;
    }
    preview->setWindowTitle(QStringLiteral("Preview [ Subject : ") + subject + QStringLiteral(" ]"));
    preview->exec();
}

void Main::Show_Msg(qint32 msgid)
{
    // Stays -1 until every step has succeeded, so that showRunJob takes a message shown only in
    // part as not shown.
    m_shownMsgId = -1;
    // Read into a local first, so a read that fails halfway leaves no mixture in m_shownMessage.
    MailFields message;
    try {
        MailStore::read(conSysFile, msgid, message);
    } catch (const AppError& e) {
        // The message before must not pass for this job's, in the panes or in a preview.
        clearMessagePane();
        showErrorBox(e);
        return;
    }
    // Set before the panes are filled: the Preview tab and window work from this copy even when
    // the panes fail to show it.
    m_shownMessage = message;
    lbmSubject->setText(QStringLiteral(" Email Subject : ") + message.subject);
    try {
        m_panes->show(message, TabPanes->currentWidget() == FrameHeader);
    } catch (const AppError& e) {
        showErrorBox(e);
        return;
    }
    m_shownMsgId = msgid;
}

void Main::clearMessagePane()
{
    lbmSubject->setText(QStringLiteral(" Email Subject : "));
    m_shownMessage = MailFields();
    m_panes->clear();
}

// Puts the window back as it was before a job was picked, after the shown job was deleted or
// dropped out of the list. The id is set to 0 first, so shownJob gives null from then on.
void Main::showNoJob()
{
    m_shownJobId = 0;
    // Drops the current row together with the selection.
    lvTask->selectionModel()->clear();
    lbJob->setText(QStringLiteral(" Welcome - No Job Selected"));
    clearMessagePane();
    m_shownMsgId = -1;
    // Has to come after clearMessagePane, which leaves the subject caption with no subject.
    lbmSubject->setText(QStringLiteral(" Welcome"));
    lbMailList->setText(QStringLiteral("Maillist :"));
    fmMaillist->clear();
    fmPreview->clear();
    StatusPanel(3)->setText(QStringLiteral("Recipient : None"));
    LoadHelpPage();
    // The commands that act on a job wait for one to be picked, as at start-up.
    ToolbarButton(ButtonStart)->setEnabled(false);
    fmMaillist->cmdBrowse->setEnabled(false);
    fmPreview->button(QStringLiteral("Preview"))->setEnabled(false);
    cmdEditMail->setEnabled(false);
}

// ---------------------------------------------------------------- menus and toolbar

QAction* Main::ToolbarButton(int position) const
{
    // Position 1 is entry 0 of m_buttons. A position outside the list gives null, so the numbers
    // used by the callers have to follow the table in buildToolbar.
    return m_buttons.value(position - 1);
}

QLabel* Main::StatusPanel(int panel) const
{
    // Counts from 1 as well: panel 3, the recipient, is entry 2 of m_panels.
    return m_panels.value(panel - 1);
}

// Picks the command by the button's caption, so several buttons can share one, as Job Manager and
// Add do. A null action gives an empty caption, which matches nothing.
void Main::Toolbar1_ButtonClick(QAction* Button)
{
    const QString caption = Button ? Button->text() : QString();
    if (caption == QLatin1String("Job Manager") || caption == QLatin1String("Add"))
        NewJob();
    else if (caption == QLatin1String("Edit"))
        EditJob();
    else if (caption == QLatin1String("Delete"))
        DeleteJob();
    else if (caption == QLatin1String("Start"))
        mmJStart_Click();
    else if (caption == QLatin1String("Pause"))
        PauseJob();
    else if (caption == QLatin1String("Reset"))
        ResetJob();
    else if (caption == QLatin1String("Resend Fail"))
        mmJSendFail_Click();
    else if (caption == QLatin1String("Options"))
        ShowOptions();
    else if (caption == QLatin1String("Help"))
        ShowHelp();
    else if (caption == QLatin1String("List Manager"))
        ShowListManager();
    else if (caption == QLatin1String("Mail Manager"))
        ShowMailManager();
    // Runs after every button, whichever branch was taken.
    ui().setBusy(false);
}

void Main::mnfNewJob_Click()
{
    NewJob();
}

void Main::mmENewJob_Click()
{
    NewJob();
}

void Main::mnfNewMaillist_Click()
{
    ShowListManager();
}

void Main::mnEEMaillist_Click()
{
    ShowListManager();
}

void Main::mnfNewEmail_Click()
{
    ShowMailManager();
}

void Main::mnEEmail_Click()
{
    ShowMailManager();
}

void Main::mnExit_Click()
{
    close();
}

void Main::mnEEditJob_Click()
{
    EditJob();
}

void Main::mnEDeleteJob_Click()
{
    DeleteJob();
}

void Main::mmJStart_Click()
{
    StartJob(false);
}

void Main::mmJSendFail_Click()
{
    StartJob(true);
}

void Main::mmJStop_Click()
{
    PauseJob();
}

void Main::mmJReset_Click()
{
    ResetJob();
}

void Main::mmHAbout_Click()
{
    ShowAbout();
}

void Main::mmHHelp_Click()
{
    ShowHelp();
}

void Main::mmHHomepage_Click()
{
    ShowHomepage();
}

void Main::mnHOptions_Click()
{
    ShowOptions();
}

void Main::StartJob(bool resend)
{
    // Only the id is handed over; the runner reads the job from the database itself. It works on
    // this thread, so the call lasts until the run is over, while the events it lets through keep
    // Pause and closing usable.
    if (const JobRow* job = pickedJob())
        m_runner->RunJob(job->jobid(), resend, 0);
}

void Main::poSendMail_Status(const QString& Status)
{
    // The clock panel has no room for them; the recipient panel's tooltip does.
    StatusPanel(3)->setToolTip(Status);
}

void Main::NewJob()
{
    QPointer<frmNewJob> editor = &::window<frmNewJob>();
    editor->SetAttribute(false, 0, QString(), QString());
    editor->InitMlistList();
    editor->InitMmsgList();
    execWithOwner(*editor, this);
    // An editor that ends without rtn 1, or is destroyed while open, leaves the list as it is.
    if (editor && editor->rtn == 1)
        list_refresh();
}

void Main::EditJob()
{
    const JobRow* picked = pickedJob();
    if (!picked)
        return;
    // Copied, because the pointer leads into the list and the texts are used across several calls
    // on the editor.
    const JobRow job = *picked;
    const int position = SelectedIndex();
    QPointer<frmNewJob> editor = &::window<frmNewJob>();
    editor->txtJobName->setText(job.text);
    editor->InitMlistList();
    editor->InitMmsgList();
    // The last two texts join an id and its name with a dash: list 4 named "Clients" is passed as
    // "4-Clients".
    editor->SetAttribute(true, static_cast<qint32>(job.jobid()),
                         job.sub(JobRow::MaillistId) + QLatin1Char('-') + job.sub(JobRow::MaillistName),
                         job.sub(JobRow::EmailId) + QLatin1Char('-') + job.sub(JobRow::Subject));
    execWithOwner(*editor, nullptr);
    if (editor && editor->rtn == 1) {
        list_refresh();
        // The same place in the list, which after the reload may hold another job.
        if (QTreeWidgetItem* again = ListItem(position)) {
            // Selecting from code emits no itemClicked, so the panes keep the job they showed
            // until a row is clicked.
            lvTask->setCurrentItem(again);
            again->setSelected(true);
        }
    }
}

void Main::DeleteJob()
{
    const JobRow* picked = pickedJob();
    if (!picked)
        return;
    // Taken before the question, so the pointer into the list is not needed once the user has
    // answered.
    const qint64 jobid = picked->jobid();
    if (ui().msgBox(QStringLiteral("Delete Job ") + picked->sub(JobRow::JobId) + QStringLiteral(" - ") + picked->text,
                    Ui::YesNo, QStringLiteral("Job Manager"))
        != Ui::AnswerYes)
        return;
    try {
        LoadDB(conSysFile);
        JobStore::remove(*connDB, jobid);
    } catch (const AppError& e) {
        // The job stays, and so does its row.
        showErrorBox(e);
        return;
    }
    // Only after the database has accepted the delete, so that the list and mjob agree.
    lvTask->removeJob(jobid);
    showNoJob();
}

// Fills in the search bar as a user would and loads the list: MaillistIdEquals with "7" shows the
// jobs that send to list 7. Without an id the text already in the box is used.
void Main::SearchJobsOf(int mode, const std::optional<QString>& id)
{
    if (id)
        txtSearchJob->setText(*id);
    combField->setCurrentIndex(mode);
    list_refresh();
}

void Main::ShowListManager()
{
    MgrListHost host;
    // Lets the manager show the jobs of one list through the ordinary search, without knowing this
    // window.
    host.showJobsOfList = [this](const std::optional<QString>& listId) {
        SearchJobsOf(JobSearch::MaillistIdEquals, listId);
    };
    frmMgrList& manager = ::window<frmMgrList>();
    manager.setHost(host);
    execWithOwner(manager, this);
}

void Main::ShowMailManager()
{
    MsgMgrHost host;
    // A function instead of the pointer, so the manager gets the component as it is at that
    // moment, or null once it is released.
    host.poSendMail = [this] { return poSendMail.get(); };
    host.jobRunning = [this] { return m_runner->isRunning(); };
    host.showJobsOfMessage = [this](const std::optional<QString>& mailId) {
        SearchJobsOf(JobSearch::EmailIdEquals, mailId);
    };
    QPointer<frmMgrMsg> manager = &::window<frmMgrMsg>();
    manager->setHost(host);
    execWithOwner(*manager, this);
}

void Main::ShowOptions()
{
    execWithOwner(::window<frmPinfo>(), nullptr);
}

void Main::ShowAbout()
{
    QPointer<frmSplash> about = &::window<frmSplash>();
    // The same window is the splash at start-up; its timer is stopped so that it cannot act while
    // About is open.
    about->Timer1->stop();
    execWithOwner(*about, nullptr);
}

void Main::ShowHelp()
{
    const QUrl url = helpIndexUrl();
    if (!ui().openOnDesktop(url))
        ui().msgBox(QStringLiteral("Cannot open ") + url.toLocalFile() + QStringLiteral(" in a browser."), Ui::Ok);
}

void Main::ShowHomepage()
{
    const QUrl url = homepageUrl();
    // toLocalFile is empty for an address that is no file, so such an address is shown in full
    // instead.
    if (!ui().openOnDesktop(url))
        ui().msgBox(QStringLiteral("Cannot open ") + (url.isLocalFile() ? url.toLocalFile() : url.toDisplayString())
                        + QStringLiteral(" in a browser."),
                    Ui::Ok);
}

// ---------------------------------------------------------------- run states, write-back, reset, pause

void Main::SetRunningState()
{
    // lvTask_Click reads this to leave Start disabled while a job is being sent.
    m_running = true;
    // Switches off the commands that could edit, reload or start jobs, or open other windows,
    // while the run goes on.
    for (QAction* action :
         {mnfNewJob, mnfNewMaillist, mnfNewEmail, mnExit, mnEEditJob, mnEDeleteJob, mmENewJob, mnEEMaillist, mnEEmail,
          mmJStart, mmJSendFail, mmJReset, mmHAbout, mmHHelp, mmHHomepage, mnHOptions})
        action->setEnabled(false);
    mmJStop->setEnabled(true);
    // 4, 8 and 13 are separators; 10 is Pause, the one button left out here and enabled below.
    for (int position : {1, 2, 3, 5, 6, 7, 9, 11, 12, 14, 15})
        ToolbarButton(position)->setEnabled(false);
    ToolbarButton(ButtonPause)->setEnabled(true);
    // Keeps the selection where it is. What follows a pass goes through lvTask_Click, which works
    // on the selected row.
    lvTask->setEnabled(false);
    if (QTreeWidgetItem* item = SelectedItem())
        SetRowRed(item, true);
}

void Main::SetIdleState()
{
    m_running = false;
    // Pause is enabled here too. Pressing it without a run does no harm to the next one, because
    // each pass clears the stop flag at its start.
    for (QAction* action :
         {mnfNewJob, mnfNewMaillist, mnfNewEmail, mnExit, mnEEditJob, mnEDeleteJob, mmENewJob, mnEEMaillist, mnEEmail,
          mmJStart, mmJSendFail, mmJReset, mmHAbout, mmHHelp, mmHHomepage, mnHOptions, mmJStop})
        action->setEnabled(true);
    // Start is enabled even when no row is selected; StartJob then finds no picked job and does
    // nothing.
    for (int position : {1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 14, 15})
        ToolbarButton(position)->setEnabled(true);
    lvTask->setEnabled(true);
    if (QTreeWidgetItem* item = SelectedItem())
        SetRowRed(item, false);
}

void Main::SetRowRed(QTreeWidgetItem* item, bool red)
{
    lvTask->setRowRed(item, red);
}

// Writes the row as the list holds it at that index, so a change has to be put into the list
// first. An index without a job gives a message and false.
bool Main::UpdateJobRow(qint32 index)
{
    const JobRow* job = lvTask->jobAt(ListItem(index));
    if (!job) {
        showDescriptionBox(AppError(35600, QStringLiteral("UpdateJobRow"), QStringLiteral("Index out of bounds")));
        return false;
    }
    return UpdateJobRow(*job);
}

// Writes the row to mjob and returns the window to idle only when that succeeded. ResetJob comes
// here outside a run as well; the idle state then mainly takes the red off the selected row.
bool Main::UpdateJobRow(const JobRow& row)
{
    try {
        LoadDB(conSysFile);
        JobStore::write(*connDB, row);
    } catch (const AppError& e) {
        // The window stays in the running state and mjob keeps its values.
        showDescriptionBox(e);
        return false;
    }
    SetIdleState();
    return true;
}

// Prepares a job to be sent again from the beginning. The recipients' statuses are cleared in the
// list's own file, then the counts, stamps and resume point in the job's row; the list shows the
// new row and UpdateJobRow stores it. The list file and mjob are changed separately, so one can
// succeed without the other.
void Main::ResetJob()
{
    const JobRow* picked = pickedJob();
    if (!picked)
        return;
    // The changes are made on a copy and reach the list in one step with showJob.
    JobRow job = *picked;
    const int position = SelectedIndex();
    // Each step that fails is passed over.
    std::unique_ptr<Connection> list;
    if (const std::optional<qint64> listid = job.listid()) {
        try {
            list = std::make_unique<Connection>(ConnStr::listFile(*listid));
        } catch (const AppError&) {
        }
    }
    // When the list cannot be opened, Total and Unsent keep their old values while the rest is
    // still reset.
    if (list) {
        try {
            RecipientStatements::clearStatuses(*list);
        } catch (const AppError&) {
        }
        try {
            // Counted anew, because the list may have grown or shrunk since the last run. With 250
            // recipients stored, Total and Unsent both become "250".
            const QString count = QString::number(RecipientStatements::counts(*list).total);
            job.sub(JobRow::Total) = count;
            job.sub(JobRow::Unsent) = count;
        } catch (const AppError&) {
        }
        // Closes the list file before lvTask_Click, which may open the same file again for the
        // current tab.
        list.reset();
    }
    job.sub(JobRow::Success) = QStringLiteral("0");
    job.sub(JobRow::Failed) = QStringLiteral("0");
    // Progress and both stamps are stored as empty texts by writeStatement; at the next load rowOf
    // shows the stamps as "0000/00/00 00:00:00".
    job.sub(JobRow::Progress) = QString();
    job.sub(JobRow::Start) = QString();
    job.sub(JobRow::End) = QString();
    job.sub(JobRow::LastSentId) = QStringLiteral("0");
    // Has to come before UpdateJobRow, which writes what the list holds at that position and knows
    // nothing of the local copy.
    lvTask->showJob(job);
    UpdateJobRow(position);
    // A successful UpdateJobRow has just taken the red off through SetIdleState, so the row is
    // marked again, found by its job id.
    SetRowRed(lvTask->itemOf(job.jobid()), true);
    lvTask_Click();
}

void Main::PauseJob()
{
    // Only sets a flag and returns at once; the window keeps its running state until the pass has
    // finished its recipient and written its row.
    m_runner->pause();
    lvTask_Click();
}

// The flag is kept in the runner alone, so the window has no second copy that could differ from
// it.
bool Main::stopFlag() const
{
    return m_runner->stopFlag();
}

void Main::setStopFlag(bool on)
{
    m_runner->setStopFlag(on);
}
