#pragma once
#include <QDialog>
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
// and the run that copies every ticked list into one target. The title bar's close button
// discards the window; during a run it aborts first and closes when the run has ended.
class ListCopyWindow : public QDialog {
    Q_OBJECT
public:
    QGroupBox* Frame1;
    QTreeWidget* ListView1;
    QPlainTextEdit* txtLog;
    QLabel* lbStatus;
    QLabel* lbMergeCount;
    QPushButton* cmdAbort;
    QPushButton* cmdOK;

    // True while a press of the action button runs.
    bool running() const { return m_running; }

public slots:
    void cmdOK_Click();
    void cmdAbort_Click();

protected:
    struct Texts {
        QString logPrefix;    // "Adding emails from : "
        QString statusPrefix; // what lbStatus shows before the list's text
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

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Observer;
    void run();
    // One ticked list into the open target; the box of the error prefix on failure.
    void CopyEmails(Connection& target, qint64 source);
    void UpdateRecCount(qint64 listid);
    void showLog();

    Texts m_texts;
    QStackedLayout* m_frameStack = nullptr;
    bool m_abort = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
};
