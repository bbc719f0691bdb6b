#pragma once
#include "messages/MailStore.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class SendMail;

// The test send: one stored message, exactly as stored, once to a typed address
// through a lent mail component. The caller prepares it (caption, txtEmail,
// lbStatus, Get_Msg), lends the component, shows it modally and takes the
// component back. Cancel and a successful send hide it; its title bar cannot close it.
class frmSend : public QDialog {
    Q_OBJECT
public:
    explicit frmSend(QWidget* parent = nullptr);
    ~frmSend() override;

    // Loads message pmsgid from mmsg.
    void Get_Msg(qint32 pmsgid);

    // The lent component (nullptr hands it back). `heldByRun` tells whether a job's
    // pass holds the component now: a test never sends in the middle of a pass.
    void setPoSendMail2(SendMail* component, std::function<bool()> heldByRun = {});
    SendMail* poSendMail2() const;

    // The loaded message; its format is "TEXT" or "HTML".
    const MailFields& message() const { return m_msg; }
    // "S" before a send, "F" once the component reported a failure.
    QString LastStatus = QStringLiteral("S");
    // The last failure's text as shown.
    QString FailText;

    QLabel* Label1 = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLabel* lbStatus = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSend = nullptr;

public slots:
    void cmdSend_Click();
    void cmdCancel_Click();
    void poSendMail2_SendFailed(const QString& Explanation);
    void poSendMail2_SendSuccesful();
    void poSendMail2_Status(const QString& Status);
    void poSendMail2_Progress(int lPercentCompete);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void send();
    void setButtonsEnabled(bool enabled);

    MailFields m_msg;
    QPointer<SendMail> m_mail;
    std::function<bool()> m_heldByRun;
    QList<QMetaObject::Connection> m_connections;
    bool m_placed = false;
};
