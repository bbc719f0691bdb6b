#pragma once
#include "messages/MailStore.h"
#include "widgets/PageBrowser.h"
#include "widgets/ReportList.h"

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>

class Connection;
class JobListView;
class JobMessagePanes;
class JobMaillistTab;
class JobPreviewTab;
class JobRunner;
class MainRunnerHost;
class SendMail;
class SendMailTransport;
struct JobRow;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

// The main window: the job list with its search bar, the selected job's message in
// the tabs below, the menus and toolbar with every command, and the run states.
// It shows values (the jobs of JobStore, the message of MailStore) and acts on the
// job id the user picked; the job runner works from the stores, not from here.
//
// The job list's rows: column 0 is the job name (tag: the jobid, Qt::UserRole),
// column k (1..13) is sub-item k: see JobColumn in jobs/JobList.h.
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // The window's own shared connection, re-pointed by LoadDB before each reader.
    std::unique_ptr<Connection> connDB;
    // The system database's connection string, set once at start-up.
    QString conSysFile;
    // The one mail component, made at start-up and released when the window closes.
    std::unique_ptr<SendMail> poSendMail;

    void LoadDB(const QString& dbfile);
    // Fills the recipient grid of the "Maillist" pane.
    void Load_db(const QString& pdbfile, const QString& pListname, qint32 pListId);
    // Loads the preview tab with a list's recipients and a message body.
    void Load_prev_db(const QString& pdbfile, const QString& lListname, qint32 lListId, const QString& lSource,
                      const QString& lFormat);
    // Reloads the job list from sys.mdb with the search bar's settings and sort.
    void list_refresh();
    // Loads one message into the message pane.
    void Show_Msg(qint32 msgid);
    // The message the pane shows, -1 when none was loaded.
    qint32 shownMsgId() const { return m_shownMsgId; }
    // Its values; every field empty when none was loaded.
    const MailFields& shownMessage() const { return m_shownMessage; }

    // Writes the row at `index` (1 for the first) back to mjob, then the idle state;
    // false when the write failed (shown; the window stays as it was).
    bool UpdateJobRow(qint32 index);
    bool UpdateJobRow(const JobRow& row);
    void SetRunningState();
    void SetIdleState();
    // True between SetRunningState and SetIdleState.
    bool isRunning() const { return m_running; }
    // The pause request of a running pass: Pause sets it, every pass clears it at its start.
    bool stopFlag() const;
    void setStopFlag(bool on);
    // The Options window, modal.
    void ShowOptions();
    // A row's look during a run and after it: red text and picture 2, or the
    // normal colour and picture 1 (the bold of a marked row stays).
    void SetRowRed(QTreeWidgetItem* item, bool red);

    // The selected row of the job list and its position (1 for the first; 0 when none).
    QTreeWidgetItem* SelectedItem() const;
    int SelectedIndex() const;
    // The job list's row at `index` (1 for the first), or nullptr.
    QTreeWidgetItem* ListItem(int index) const;
    // The toolbar's positions 1..15 (4, 8 and 13 are separators).
    QAction* ToolbarButton(int position) const;
    // The status bar's panels 1..7.
    QLabel* StatusPanel(int panel) const;

    // Direction of each column's last sort, for the job list's header clicks.
    SortFlagArray SortFlags{};

    // Menus.
    QMenu* mmFile = nullptr;
    QAction* mnfNewJob = nullptr;
    QAction* mnfNewMaillist = nullptr;
    QAction* mnfNewEmail = nullptr;
    QAction* mnuFSep01 = nullptr;
    QAction* mnExit = nullptr;
    QMenu* mmEdit = nullptr;
    QAction* mnEEditJob = nullptr;
    QAction* mnEDeleteJob = nullptr;
    QAction* mmENewJob = nullptr;
    QAction* mnuESep01 = nullptr;
    QAction* mnEEMaillist = nullptr;
    QAction* mnEEmail = nullptr;
    QMenu* mmJob = nullptr;
    QAction* mmJStart = nullptr;
    QAction* mmJStop = nullptr;
    QAction* mmJSendFail = nullptr;
    QAction* mnuRSep01 = nullptr;
    QAction* mmJReset = nullptr;
    QMenu* mmHelp = nullptr;
    QAction* mmHAbout = nullptr;
    QAction* mmHHelp = nullptr;
    QAction* mmHHomepage = nullptr;
    QAction* mnuHSep01 = nullptr;
    QAction* mnHOptions = nullptr;

    QToolBar* Toolbar1 = nullptr;

    // The top banner with the selected job's caption and the job search bar.
    QFrame* welcome = nullptr;
    QLabel* lbJob = nullptr;
    QComboBox* combField = nullptr;
    QLineEdit* txtSearchJob = nullptr;
    QToolButton* cmdRefresh = nullptr;

    // The job list above the splitter; below it the progress bar, the subject banner, the tabs.
    QSplitter* Picture2 = nullptr;
    JobListView* lvTask = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QFrame* ShapeSubject = nullptr;
    QLabel* lbmSubject = nullptr;
    QTabBar* TabStrip1 = nullptr;
    QStackedWidget* TabPanes = nullptr;

    // "General": the body as text or rendered.
    QFrame* fmBody = nullptr;
    QPlainTextEdit* txtSource = nullptr;
    PageBrowser* WebBrowser1 = nullptr;

    // "Details": the message header.
    QFrame* FrameHeader = nullptr;
    QLineEdit* txtmmSubject = nullptr;
    QLineEdit* txtmSenderName = nullptr;
    QLineEdit* txtmSendermail = nullptr;
    QLineEdit* txtmReplymail = nullptr;
    QLineEdit* txtmFormat = nullptr;
    QLineEdit* txtmAtt01 = nullptr;
    QLineEdit* txtmAtt02 = nullptr;
    QLineEdit* txtmAtt03 = nullptr;
    QLineEdit* txtAllAttach = nullptr;
    QPlainTextEdit* txtContent = nullptr;
    QToolButton* cmdEditMail = nullptr;

    // "Maillist" and "Preview".
    JobMaillistTab* fmMaillist = nullptr;
    // The pane's sort list, set back to its first entry at start-up.
    QComboBox* combSort = nullptr;
    QLabel* lbMailList = nullptr;
    JobPreviewTab* fmPreview = nullptr;

    QStatusBar* StatusBar1 = nullptr;
    // Fires once, 100 ms after the load routine.
    QTimer* Timer2 = nullptr;

    void setVisible(bool visible) override;

public slots:
    // The mail component's progress texts, shown as the recipient panel's tooltip.
    void poSendMail_Status(const QString& Status);
    void mnfNewJob_Click();
    void mnfNewEmail_Click();
    void mnExit_Click();
    void mnEEditJob_Click();
    void mnEDeleteJob_Click();
    void mmENewJob_Click();
    void mnfNewMaillist_Click();
    void mnEEMaillist_Click();
    void mnEEmail_Click();
    void mmJStart_Click();
    void mmJStop_Click();
    void mmJSendFail_Click();
    void mmJReset_Click();
    void mmHAbout_Click();
    void mmHHelp_Click();
    void mmHHomepage_Click();
    void mnHOptions_Click();
    void Toolbar1_ButtonClick(QAction* Button);

    void cmdRefresh_Click();
    void lvTask_Click();
    void lvTask_DblClick();
    void TabStrip1_Click();
    // The preview window for the selected job.
    void cmdPreview_Click();
    void cmdBrowse_Click();
    void cmdCopy_Click();
    void cmdEditMail_Click();
    void Timer2_Timer();

    void ResetJob();
    void PauseJob();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The runner's signals reach the window through it.
    friend class MainRunnerHost;

    void buildMenus();
    void buildToolbar();
    void buildBanner(QWidget* parent);
    void buildLowerPanes(QWidget* parent);
    void buildMessagePanes();
    QWidget* buildMaillistPane();
    void buildStatusBar();
    void refreshClock();

    void Form_Load();
    void Form_Unload();
    void LoadHelpPage();

    void NewJob();
    void EditJob();
    void DeleteJob();
    // The maillist manager, modal in front of the main window.
    void ShowListManager();
    // The jobs of one maillist or message, for the managers' job search: the search
    // mode, the id as the search text when there is one, and a reload.
    void SearchJobsOf(int mode, const std::optional<QString>& id);
    // The message manager, modal in front of the main window.
    void ShowMailManager();
    void ShowAbout();
    void ShowHelp();
    void ShowHomepage();
    // The runner takes over here: a normal pass, or a pass over the failed addresses.
    void StartJob(bool resend);

    // The message pane emptied, for a message that could not be read.
    void clearMessagePane();
    // The banner and the panes as they are when no job is picked, and the job
    // commands waiting for one.
    void showNoJob();

    void MarkSelectedJob();
    void ShowJobInfo();
    // The job the user picked: the selected row's, when the list has rows.
    const JobRow* pickedJob() const;
    // The job the banner and the panes show, or nullptr; the arrow keys move the
    // selection away from it without showing another job.
    const JobRow* shownJob() const;
    // The run's job, when the panes show another one: shown as a click shows it.
    void showRunJob(qint64 jobid, qint64 msgid);
    // A run's pass is over: its row marked and the selected job shown again.
    void passEnded(qint64 jobid);

    JobMessagePanes* m_panes = nullptr;
    std::unique_ptr<SendMailTransport> m_transport;
    std::unique_ptr<JobRunner> m_runner;
    std::unique_ptr<MainRunnerHost> m_runnerHost;
    MailFields m_shownMessage;
    qint32 m_shownMsgId = -1;
    qint64 m_shownJobId = 0;
    bool m_loaded = false;
    bool m_running = false;
    QString m_clockDate;
    QString m_clockTime;
    QTimer* m_clock = nullptr;
    QList<QAction*> m_buttons;
    QList<QLabel*> m_panels;
};
