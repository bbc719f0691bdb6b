#pragma once
#include "jobs/JobRunnerHost.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class SendMail;

// A main window for the job runner without a window: it keeps one job row and
// the message pane, records every panel text, row write and state switch, and
// writes the row to mjob of the program folder as the real window does.
class FakeRunnerHost : public JobRunnerHost {
public:
    FakeRunnerHost();
    ~FakeRunnerHost() override;

    // The job list row of `jobid`, read from mjob, mlist and mmsg like the job list does.
    static JobRow rowFromDatabase(qint64 jobid);
    // Puts the job's row into the list and selects it, and loads its message into the pane.
    void selectJob(qint64 jobid);

    // --- what the test sets
    RunSettings settings;
    std::optional<JobRow> listRow;  // the list's row of the job; nullopt: the filter hides it
    bool selected = true;
    bool stopFlag = false;
    bool failWrite = false;          // UpdateJobRow fails with its message
    std::unique_ptr<SendMail> mail;  // poSendMail; reset() releases it
    MessagePane pane;
    QString source;  // strSource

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
    QList<JobRow> writtenRows;  // UpdateJobRow's rows, in order
    QList<qint64> shownMessages;  // Show_Msg's ids
    QList<qint64> markedJobs;
    int runningStates = 0;
    int idleStates = 0;
    int clicks = 0;
    int optionsShown = 0;
    bool running = false;

    void setPanelText(int panel, const QString& text);
    QString lastPanel(int panel) const { return panels.value(panel).value(panels.value(panel).size() - 1); }
    QStringList panelTexts(int panel) const { return panels.value(panel); }

    // JobRunnerHost
    bool hasJobRows() const override { return listRow.has_value(); }
    std::optional<JobRow> selectedJobRow() const override;
    void showJobRow(const JobRow& row) override;
    void markJobRow(qint64 jobid) override;
    void lvTask_Click() override { ++clicks; }
    void SetRunningState() override;
    void SetIdleState() override;
    bool UpdateJobRow(const JobRow& row) override;
    bool StopFlag() const override { return stopFlag; }
    void clearStopFlag() override { stopFlag = false; }
    RunSettings readSettings() override { return settings; }
    void ShowOptions() override { ++optionsShown; }
    MessagePane messagePane() const override { return pane; }
    QString strSource() const override { return source; }
    void Show_Msg(qint64 msgid) override;
    void showConnecting(const QString& server, bool resend) override;
    void showRecipient(const QString& address, bool resend) override;
    void showLastStatus(bool success) override;
    void showCounts(const RunCounts& counts) override;
    void showProgress(int percent) override { progressValues.append(percent); }
    void clearRunStatus() override;
    void showMailStatus(const QString& text) override;
    SendMail* poSendMail() override { return mail.get(); }
};
