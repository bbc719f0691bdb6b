#pragma once
#include "jobs/JobRunnerHost.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTimer>

class Main;
class QTreeWidgetItem;

// The main window as the job runner sees it: its job list, status bar, message
// pane, run states and the Options window. What a pass reports is kept and
// painted at most every kPaintEveryMs, as often as a person can follow it;
// the last values are always painted.
class MainRunnerHost : public JobRunnerHost {
public:
    static constexpr int kPaintEveryMs = 50;

    explicit MainRunnerHost(Main& main);

    bool hasJobRows() const override;
    std::optional<JobRow> selectedJobRow() const override;
    void showJobRow(const JobRow& row) override;
    void markJobRow(qint64 jobid) override;
    void lvTask_Click() override;

    void SetRunningState() override;
    void SetIdleState() override;
    bool UpdateJobRow(const JobRow& row) override;
    bool StopFlag() const override;
    void clearStopFlag() override;

    RunSettings readSettings() override;
    void ShowOptions() override;

    MessagePane messagePane() const override;
    QString strSource() const override;
    void Show_Msg(qint64 msgid) override;

    void showConnecting(const QString& server, bool resend) override;
    void showRecipient(const QString& address, bool resend) override;
    void showLastStatus(bool success) override;
    void showCounts(const RunCounts& counts) override;
    void showProgress(int percent) override;
    void clearRunStatus() override;
    void showMailStatus(const QString& text) override;

    SendMail* poSendMail() override;

private:
    // What is waiting to be painted.
    struct Pending {
        std::optional<JobRow> row;
        std::optional<QString> recipient;  // panel 3
        std::optional<QString> lastStatus;  // panel 4
        std::optional<RunCounts> counts;    // panels 5 to 7
        std::optional<int> progress;
        std::optional<QString> mailStatus;  // panel 3's tooltip
    };
    void schedule();
    void paint();
    void paintRow(const JobRow& row);
    QTreeWidgetItem* itemOfJob(qint64 jobid);

    Main& m_main;
    Pending m_pending;
    QTimer m_paintTimer;
    QElapsedTimer m_sincePaint;
    // The list row of the running job, found once and followed through sorting;
    // it becomes invalid when the list is rebuilt.
    QPersistentModelIndex m_rowIndex;
};
