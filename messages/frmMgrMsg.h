#pragma once
#include "widgets/ManagerWindow.h"
#include "widgets/modSortListView.h"

#include <QString>
#include <functional>
#include <optional>

class QAction;
class QTreeWidgetItem;
class SendMail;

// What the message manager needs of the main window.
struct MsgMgrHost {
    // The main window's mail component, lent for a test; nullptr once released.
    std::function<SendMail*()> poSendMail;
    // True while a job is being sent: its passes hold the component.
    std::function<bool()> jobRunning;
    // The job list shows the jobs that use a message: the search mode "Email ID
    // equals", the search text `mailId` (left as it is when there is none), and a reload.
    std::function<void(const std::optional<QString>& mailId)> showJobsOfMessage;
};

// "Email Manager": the stored messages with a search by subject or sender name,
// and the commands to create, duplicate, edit and delete a message, send one as a
// test and show the jobs that use it. Closing it discards the window; the next
// opening starts afresh, while the sort directions and MaxMsgID stay.
class frmMgrMsg : public ManagerWindow {
    Q_OBJECT
public:
    explicit frmMgrMsg(QWidget* parent = nullptr);

    // Set by the main window before every showing.
    void setHost(const MsgMgrHost& host) { m_host = host; }

    static inline SortFlagArray SortFlags{};
    static inline qint64 MaxMsgID = 0;

public slots:
    void cmdSearch_Click() override;
    void ListView1_DblClick() override;

protected:
    void discard() override;

private:
    void Form_Load();
    void LoadMsgList();
    void GetMaxMsgId();
    void SelectNewMsg();
    void NewMsg();
    void CopyMsg();
    void EditMsg();
    void DeleteMsg();
    void SendTestMsg();
    void SearchJobs();
    // The selected row, or nullptr when the list is empty or nothing is selected.
    QTreeWidgetItem* selectedMsg() const;

    MsgMgrHost m_host;
};
