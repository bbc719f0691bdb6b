#pragma once
#include "widgets/ManagerWindow.h"
#include "widgets/modSortListView.h"

#include <QString>
#include <functional>
#include <optional>

class QAction;
class QTreeWidgetItem;

// What the maillist manager needs of the main window.
struct MgrListHost {
    // The job list shows the jobs that use a maillist: the search mode "Maillist ID
    // equals", the search text `listId` (left as it is when there is none), and a reload.
    std::function<void(const std::optional<QString>& listId)> showJobsOfList;
};

// "Maillist Manager": every maillist with its id, type, creation date and count, a search
// by name, type or contained address, and the commands to create, duplicate, edit, delete,
// import into, export, merge, append to and browse lists and to show the jobs that use one.
// Closing it discards the window; the next opening starts afresh, while the sort
// directions and MaxListID stay.
class frmMgrList : public ManagerWindow {
    Q_OBJECT
public:
    explicit frmMgrList(QWidget* parent = nullptr);

    // Set by the main window before every showing.
    void setHost(const MgrListHost& host) { m_host = host; }

    // The toolbar's keys: "New", "Copy", "Properties", "Delete", "Open", "Export", "Merge",
    // "Append", "View Details", "Search" (ToolbarButton).

    static inline SortFlagArray SortFlags{};
    static inline qint32 MaxListID = 0;

public slots:
    void cmdSearch_Click() override;
    void ListView1_DblClick() override;

protected:
    void discard() override;

private:
    void Form_Load();

    void list_refresh();
    bool SearchEmailInList(const QString& text, const QString& listid);
    void GetMaxListId();
    void SelectList(const QString& id);
    void SelectNewList();

    // The row the commands work on: the selected one, else the current one.
    QTreeWidgetItem* currentRow() const;
    void NewList();
    void CopyList();
    void EditList();
    void DeleteList();
    void ImportList();
    void ExportList();
    void MergeLists();
    void AppendList();
    void ViewDetails();
    void SearchJobs();

    MgrListHost m_host;
};
