#pragma once
#include "jobs/JobRunnerHost.h"
#include "jobs/SendLog.h"
#include "jobs/SendOne.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppError;
class Connection;

// The job runner: sends the message of the selected job to every recipient of
// its maillist through the main window's mail component, writes each result
// into the list database and the job's row, and writes the row to mjob with
// every status and at the end of each pass. It runs on the interface thread and yields to the event
// loop after every hand-over and during its reconnection waits.
class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(JobRunnerHost& host, QObject* parent = nullptr);

    // Start: RunJob(false, 0); Resend Fail: RunJob(true, 0). Further resend
    // passes call it again with the pass number.
    void RunJob(bool bResend, int nPass);

    // True from the start of a pass until the run, with its resend passes, is over.
    bool isRunning() const { return m_depth > 0; }
    // For closing the window during a run: the pass stops after the current
    // recipient, writes its row, starts no further pass, and runEnded() follows.
    void requestStopAndClose();
    bool closeRequested() const { return m_closeRequested; }
    // The run's working copy of its job row.
    const JobRow& runRow() const { return m_row; }

signals:
    // The run is over: the last pass has written its row.
    void runEnded();

public slots:
    void poSendMail_SendFailed(const QString& Explanation);
    void poSendMail_Status(const QString& Status);

private:
    bool pairWithOwnMessage();
    void runPass(bool bResend, int nPass, const RunSettings& settings);
    void setUpComponent(const RunSettings& settings, const MessagePane& pane);
    void recount();
    // The token flags are those of the body being sent.
    void scanTokensOf(const QString& body);
    // The list's counts, kept up to date with every status written.
    struct ListCounts {
        qint64 total = 0;
        qint64 unsent = 0;
        qint64 success = 0;
        qint64 failed = 0;
        void change(const QVariant& before, const QString& after);
    };
    static ListCounts countList(Connection& connection);
    void saveProgress(Connection& jobs, const QString& progress, const ListCounts& list);
    void noteRefusal();
    void showRefusal();
    void reconnectAfterWait();
    bool stopRequested() const;
    void passError(const AppError& e);
    void showRow() { m_host.showJobRow(m_row); }

    JobRunnerHost& m_host;
    JobRow m_row;
    JobRow m_savedRow;  // the row as mjob has it now
    int m_depth = 0;
    bool m_closeRequested = false;
    bool m_passFailed = false;
    bool m_errorShown = false;
    QString m_refusal;  // the server refused the logon or its certificate: no further attempts
    bool m_logonRefused = false;

    // The pass's state.
    QString SmtpHost;
    bool UseLogin = false;
    QString ListConnStr;
    QString MailSenderName;
    QString MailSenderEmail;
    QString AttachPaths;
    PassMessage m_pass;  // MailSubject, TokenFlags, UnsubList
    QString m_scannedBody;  // the body TokenFlags were taken from
    QString LastStatus;
    QString LastError;
    SendLog m_log;
    QPointer<SendMail> m_mail;
    QMetaObject::Connection m_failedConnection;
    QMetaObject::Connection m_statusConnection;
};
