#pragma once
#include "jobs/JobRow.h"
#include "jobs/SendLog.h"
#include "jobs/SendOne.h"
#include "maillists/RecipientStatements.h"
#include "messages/MailStore.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppError;
class Connection;
class MailTransport;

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

// The job runner: sends a job's message to every recipient of its maillist through
// the mail transport, writes each result into the list database and the job's row
// into mjob, and tells what it does by its signals. It works from values read by id
// from their stores (the job from mjob, the message from mmsg, the settings), never
// from the windows that show them. It runs on the interface thread and yields to the
// event loop after every hand-over and during its reconnection waits.
class JobRunner : public QObject {
    Q_OBJECT
public:
    using SettingsSource = std::function<Settings()>;
    // `settings` gives the settings when a run starts; by default the stored ones.
    explicit JobRunner(MailTransport& transport, SettingsSource settings = {}, QObject* parent = nullptr);

    // Start: RunJob(jobid, false, 0); Resend Fail: RunJob(jobid, true, 0). A job no
    // longer stored does nothing.
    void RunJob(qint64 jobid, bool bResend, int nPass);

    // Pause: the pass stops after the recipient it is handling. Every pass clears it at its start.
    void pause() { setStopFlag(true); }
    void setStopFlag(bool on) { m_stopFlag = on; }
    bool stopFlag() const { return m_stopFlag; }
    // True from the start of a run until it is over, with its resend passes.
    bool isRunning() const { return m_depth > 0; }
    // For closing the window during a run: the pass stops after the current
    // recipient, writes its row, starts no further pass, and runEnded() follows.
    void requestStopAndClose() { m_closeRequested = true; }
    bool closeRequested() const { return m_closeRequested; }
    // The run's working copy of its job row.
    const JobRow& runRow() const { return m_row; }

signals:
    // The window's running state goes on, or back to idle after the row was written.
    void runningStateChanged(bool running);
    // The run's job, once its message is known: the window shows it as the run's.
    void runStarting(qint64 jobid, qint64 msgid);
    // The run's copy of the job's row, whenever it changed.
    void jobRowChanged(const JobRow& row);
    // A pass is over and its row written: the window marks the job and shows it again.
    void passEnded(qint64 jobid);
    // No server is set: the Options window is wanted, modally.
    void optionsWanted();
    void connecting(const QString& server, bool resend);
    void recipientStarted(const QString& address, bool resend);
    void lastStatusChanged(bool success);
    void countsChanged(const RunCounts& counts);
    void progressChanged(int percent);
    // Progress back to 0, the recipient and status texts cleared; whatever was told
    // before is on the screen once the handlers return.
    void runStatusCleared();
    // The mail component's progress texts.
    void mailStatus(const QString& text);
    // The run is over: the last pass has written its row.
    void runEnded();

private:
    // What one pass works with, from its set-up to its wrap-up.
    struct Pass {
        bool resend = false;
        int number = 0;
        qint64 listid = 0;
        qint64 resumePoint = 0;
        qint64 total = 0;
        RunCounts counts;
        RecipientStatements::Counts list;
        QString progressIfKilled;
        std::unique_ptr<Connection> listDb;
        std::unique_ptr<Connection> jobsDb;
        std::unique_ptr<RecipientStatements::PassRecipients> recipients;
        bool sessionOpened = false;
    };

    bool readStartConditions(qint64 jobid);
    void runPass(bool bResend, int nPass);
    void beginPass(Pass& pass);
    void readMessage();
    void openList(Pass& pass);
    void connectToServer(Pass& pass);
    void openLog(const Pass& pass);
    void sendRecipients(Pass& pass);
    // One recipient: sent, its result written, the row and the counts told.
    void sendRecipient(Pass& pass, const RecipientStatements::PassRecipient& recipient);
    bool reconnectAfterWait();
    void wrapUp(Pass& pass);
    void writeBack();
    void followUp(const Pass& pass);

    void scanTokensOf(const QString& body);
    void recount(Pass& pass);
    void saveProgress(Pass& pass);
    void noteRefusal();
    void showRefusal();
    bool stopRequested() const;
    void passError(const AppError& e);
    void showRow() { emit jobRowChanged(m_row); }

    MailTransport& m_mail;
    SettingsSource m_settingsSource;
    Settings m_settings;
    JobRow m_row;
    JobRow m_savedRow;  // the row as mjob has it now
    int m_depth = 0;
    bool m_stopFlag = false;
    bool m_closeRequested = false;
    bool m_passFailed = false;
    bool m_errorShown = false;
    QString m_refusal;  // the server refused the logon or its certificate: no further attempts
    bool m_logonRefused = false;

    // The message, read by its id when the run starts; a body saved during the run
    // is read again before the next recipient.
    MailFields m_message;
    qint64 m_msgid = 0;
    bool m_messageSaved = false;
    PassMessage m_pass;  // MailSubject, TokenFlags, UnsubList
    QString LastStatus;
    QString LastError;
    SendLog m_log;
};
