#pragma once
#include "widgets/modSortListView.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class ReportList;
class SearchBar;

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
class frmMgrList : public QDialog {
    Q_OBJECT
public:
    explicit frmMgrList(QWidget* parent = nullptr);

    // Set by the main window before every showing.
    void setHost(const MgrListHost& host) { m_host = host; }

    QToolBar* Toolbar1 = nullptr;
    QFrame* frmBar1 = nullptr;
    SearchBar* searchBar = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* combType = nullptr;
    QLineEdit* txtSearch = nullptr;
    QToolButton* cmdSearch = nullptr;
    QFrame* frmBar2 = nullptr;
    ReportList* ListView1 = nullptr;

    // The toolbar's button of that key ("New", "Copy", "Properties", "Delete", "Open",
    // "Export", "Merge", "Append", "View Details", "Search").
    QAction* ToolbarButton(const QString& key) const;

    static inline SortFlagArray SortFlags {};
    static inline qint32 MaxListID = 0;

public slots:
    void cmdSearch_Click();
    void ListView1_DblClick();
    void Toolbar1_ButtonClick(QAction* Button);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildToolbar();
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
