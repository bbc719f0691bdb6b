#pragma once
#include <QFrame>

class QAction;
class QPlainTextEdit;
class QTextBrowser;
class QToolBar;
class RecipientPreview;

// The main window's "Preview" pane: the selected job's message as one recipient
// after another would receive it, with a toolbar to step through them or to open
// the preview window. Nothing is sent and nothing is written.
class JobPreviewTab : public QFrame {
    Q_OBJECT
public:
    explicit JobPreviewTab(QWidget* parent = nullptr);

    // Loads the list's recipients afresh; a failure is told and the pane keeps
    // what was loaded. lListname and lListid are accepted and not used.
    void Load_prev_db(const QString& pdbfile, const QString& lListname, qint32 lListid, const QString& lSource,
                      const QString& lFormat);

    // No list: no records, empty boxes and an empty body.
    void clear();

    RecipientPreview* preview = nullptr;
    QToolBar* Toolbar2 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QTextBrowser* WebBrowser2 = nullptr;
    // The toolbar's button with this key ("Preview", "First", "Prior", "Next", "Last").
    QAction* button(const QString& key) const;

signals:
    // "Record: " with the position and the count, after every move.
    void recordPosition(const QString& text);
    // The toolbar's "Preview": the preview window for the selected job.
    void cmdPreview_Click();

public slots:
    void Toolbar2_ButtonClick(QAction* Button);
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();

private:
    void adoPrimaryRS_MoveComplete();
};
