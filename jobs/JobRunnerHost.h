#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class SendMail;

// One row of the job list as the runner reads and writes it: the job name and
// the sub-items by their numbers (1 "Job ID" ... 13 "Last Sent ID").
struct JobRow {
    static constexpr int JobId = 1;
    static constexpr int Progress = 2;
    static constexpr int Total = 3;
    static constexpr int Unsent = 4;
    static constexpr int Success = 5;
    static constexpr int Failed = 6;
    static constexpr int Start = 7;
    static constexpr int End = 8;
    static constexpr int MaillistName = 9;
    static constexpr int MaillistId = 10;
    static constexpr int Subject = 11;
    static constexpr int EmailId = 12;
    static constexpr int LastSentId = 13;

    QString text;                   // the job name
    std::array<QString, 14> items;  // items[n] is sub-item n; items[0] is unused

    QString& sub(int n) { return items.at(static_cast<std::size_t>(n)); }
    const QString& sub(int n) const { return items.at(static_cast<std::size_t>(n)); }
    qint64 jobid() const { return sub(JobId).toLongLong(); }
    // The job name, then every sub-item: the row's texts in column order.
    QStringList texts() const;
};

// How many recipients a pass has handled so far.
struct RunCounts {
    int sent = 0;
    int success = 0;
    int failed = 0;
};

// The texts a run's notifications are shown with.
namespace RunStatusText {
QString connecting(const QString& server, bool resend);
QString recipient(const QString& address, bool resend);
QString lastStatus(bool success);
QString sent(const RunCounts& counts);
QString success(const RunCounts& counts);
QString failed(const RunCounts& counts);
}

// The Options window's settings a pass reads when it starts.
struct RunSettings {
    QString txtSMTP;
    bool chkLogin = false;
    QString txtUsername;
    QString txtPassword;
    // Why the stored password could not be read; empty when it was read.
    QString passwordFailure;
    bool chkValidEmail = false;
    bool chkLog = false;
    QString txtUList;
};

// The message pane's header boxes and the id of the message it shows.
struct MessagePane {
    qint64 msgid = -1;  // -1: no message shown
    QString txtmmSubject;
    QString txtmSenderName;
    QString txtmSendermail;
    QString txtmAtt01;
    QString txtmAtt02;
    QString txtmAtt03;
    QString txtmFormat;
};

// What the job runner needs of the main window. The runner keeps its own copy
// of the run's row, so a list rebuilt or filtered by the search bar during a
// pass costs it nothing: it finds its row again by the job id.
class JobRunnerHost {
public:
    virtual ~JobRunnerHost() = default;

    // --- the job list lvTask
    virtual bool hasJobRows() const = 0;
    // The selected row, nullopt when none is selected.
    virtual std::optional<JobRow> selectedJobRow() const = 0;
    // Shows the run's copy in the list's row of that job (found by its job id);
    // nothing when the list does not show the job now.
    virtual void showJobRow(const JobRow& row) = 0;
    // The marked look (red text, icon 2) for the job's row, when the list shows it.
    virtual void markJobRow(qint64 jobid) = 0;
    virtual void lvTask_Click() = 0;

    // --- run states and write-back
    virtual void SetRunningState() = 0;
    virtual void SetIdleState() = 0;
    // Writes the row to mjob and returns the window to the idle state; false
    // when the write failed (it has shown its message; the window stays running).
    virtual bool UpdateJobRow(const JobRow& row) = 0;
    virtual bool StopFlag() const = 0;
    virtual void clearStopFlag() = 0;

    // --- the Options window
    virtual RunSettings readSettings() = 0;
    virtual void ShowOptions() = 0;

    // --- the message pane
    virtual MessagePane messagePane() const = 0;
    virtual QString strSource() const = 0;
    // Loads message `msgid` into the pane; may throw AppError.
    virtual void Show_Msg(qint64 msgid) = 0;

    // --- what a pass tells the user while it runs; the window decides where
    // it shows them and how often it repaints
    virtual void showConnecting(const QString& server, bool resend) = 0;
    // The recipient being sent.
    virtual void showRecipient(const QString& address, bool resend) = 0;
    virtual void showLastStatus(bool success) = 0;
    virtual void showCounts(const RunCounts& counts) = 0;
    virtual void showProgress(int percent) = 0;
    // The pass is over: progress back to 0, the recipient and status texts cleared;
    // everything shown before is on the screen when this returns.
    virtual void clearRunStatus() = 0;
    // The mail component's progress texts.
    virtual void showMailStatus(const QString& text) = 0;

    // --- the mail component poSendMail; nullptr once it is released
    virtual SendMail* poSendMail() = 0;
};
