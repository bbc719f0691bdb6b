#pragma once
#include "jobs/JobRunnerHost.h"

class Main;
class QTreeWidgetItem;

// The main window as the job runner sees it: its job list, status bar, message
// pane, run states and the Options window.
class MainRunnerHost : public JobRunnerHost {
public:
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

    void setPanelText(int panel, const QString& text) override;
    void showMailStatus(const QString& text) override;
    void setProgressValue(int percent) override;

    SendMail* poSendMail() override;

    static QStringList rowTexts(const JobRow& row);

private:
    QTreeWidgetItem* itemOfJob(qint64 jobid) const;

    Main& m_main;
};
