#pragma once
#include "jobs/JobRow.h"
#include "jobs/JobRunner.h"
#include "jobs/MailTransport.h"
#include "settings/Settings.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class SendMail;

// A main window for the job runner without a window: it keeps one job row and the
// id of the message its pane shows, records every panel text, row and state switch
// the runner tells, and lends the runner a real mail component.
class FakeRunnerHost : public QObject {
public:
    FakeRunnerHost();
    ~FakeRunnerHost() override;

    // The job list row of `jobid`, read from mjob, mlist and mmsg like the job list does.
    static JobRow rowFromDatabase(qint64 jobid);
    // Puts the job's row into the list and selects it, and shows its message in the pane.
    void selectJob(qint64 jobid);
    // Hears what `runner` tells; the runner is made with transport() and settingsSource().
    void attach(JobRunner& runner);
    // Starts the selected job as the window's Start and Resend Fail do.
    void start(JobRunner& runner, bool resend);
    MailTransport& transport() { return m_transport; }
    JobRunner::SettingsSource settingsSource()
    {
        return [this] { return settings; };
    }
    // From now on mjob refuses the write of a pass's end (a new end stamp), or takes it again.
    void refuseWriteBack(bool refuse);

    // --- what the test sets
    Settings settings;
    std::optional<JobRow> listRow;  // the list's row of the job; nullopt: the filter hides it
    bool selected = true;
    std::unique_ptr<SendMail> mail;  // the component; reset() releases it
    qint64 paneMsgid = -1;  // the message the pane shows

    // Hooks, run when a notification lands on a panel (as the main window
    // places them) or the runner hands over a status text.
    std::function<void(int panel, const QString& text)> onPanel;
    std::function<void(const QString& text)> onMailStatus;

    // --- what the runner did
    // Every notification as the text the main window shows, per status panel
    // (3 recipient, 4 last status, 5 to 7 counts), in order.
    QMap<int, QStringList> panels;
    QList<RunCounts> counts;
    QStringList mailStatuses;
    QList<int> progressValues;
    QList<JobRow> shownRows;
    QList<JobRow> writtenRows;  // the run's row at the end of each pass, as mjob was to get it
    QList<qint64> shownMessages;  // messages the pane was made to show
    QList<qint64> markedJobs;
    int runningStates = 0;
    int idleStates = 0;
    int clicks = 0;
    int optionsShown = 0;
    bool running = false;

    void Show_Msg(qint64 msgid);
    void setPanelText(int panel, const QString& text);
    QString lastPanel(int panel) const { return panels.value(panel).value(panels.value(panel).size() - 1); }
    QStringList panelTexts(int panel) const { return panels.value(panel); }

private:
    SendMailTransport m_transport;
    std::optional<JobRow> m_lastRow;
};
