#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTextBrowser;
class QToolButton;
class RecipientPreview;

// A job's message personalised for one recipient at a time, in a window of its
// own, stepped through with its buttons or the keys. Closing it discards it.
class frmPreview : public QDialog {
    Q_OBJECT
public:
    explicit frmPreview(QWidget* parent = nullptr);
    ~frmPreview() override;

    // Reads the list afresh; errors go back to the caller as AppError. lListname is
    // accepted for the callers' sake and not used; while a job sends list lListid the
    // boxes are read-only, so nothing typed is written to it.
    void Load_db(const QString& pdbfile, const QString& lListname, qint32 lListid, const QString& lSource,
                 const QString& lFormat);

    RecipientPreview* preview = nullptr;
    QFrame* Frame2 = nullptr;
    QFrame* picStatBox = nullptr;
    QToolButton* cmdFirst = nullptr;
    QToolButton* cmdPrevious = nullptr;
    QLabel* lblStatus = nullptr;
    QToolButton* cmdNext = nullptr;
    QToolButton* cmdLast = nullptr;
    // Shown while a job sends the list: the boxes are read-only then.
    QLabel* lblBeingSent = nullptr;
    QPlainTextEdit* txtSource = nullptr;
    QTextBrowser* WebBrowser1 = nullptr;

public slots:
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void adoPrimaryRS_MoveComplete();
    // The keys every control of the window sees first; true when one moved.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers shift);
};
