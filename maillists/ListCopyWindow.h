#pragma once
#include "maillists/RunDialog.h"

#include <QString>

class Connection;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QTreeWidget;
class QVBoxLayout;

// What the append and merge windows share: the ticked list of maillists, the log in its
// place during a run, the labels of the list being copied, Abort and the action button,
// and the run that copies every ticked list into one target; the manners of RunDialog.
class ListCopyWindow : public RunDialog {
    Q_OBJECT
public:
    QGroupBox* Frame1;
    QTreeWidget* ListView1;
    QPlainTextEdit* txtLog;
    QLabel* lbStatus;
    QLabel* lbMergeCount;
    QPushButton* cmdAbort;
    QPushButton* cmdOK;

public slots:
    void cmdOK_Click();
    void cmdAbort_Click();

protected:
    struct Texts {
        QString logPrefix;  // "Adding emails from : "
        QString statusPrefix;  // what lbStatus shows before the list's text
        QString errorPrefix;  // "Append " or "Merge "
    };
    ListCopyWindow(const QString& caption, const QString& frameCaption, const QString& buttonCaption, Texts texts,
                   QWidget* parent);

    // The rows above the frame, then the layout and the tab order on from `lastField`;
    // called once by the derived window.
    void layOut(QLayout* fields, int frameHeight, QWidget* lastField);
    // Fills ListView1 (and what the derived window adds to each row). Errors in a box.
    void fillLists();
    virtual void listsCleared() {}
    virtual void addList(qint64 listid, const QString& text);
    // Ahead of the run: false when it cannot start (the window has said why).
    virtual bool mayStart() { return true; }
    // The list the rows go into; 0 when there is none (the window has said why).
    virtual qint64 target() = 0;
    // rtn = 1 after a run that reached its end.
    virtual void setRunResult() = 0;

private:
    class Observer;
    void run();
    // One ticked list into the open target; the box of the error prefix on failure.
    void CopyEmails(Connection& target, qint64 source);
    void UpdateRecCount(qint64 listid);
    void showLog();

    Texts m_texts;
    QStackedLayout* m_frameStack = nullptr;
};
