#pragma once
#include <QDialog>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Find and replace in a multi-line text box: how a find text matches, without a window.
namespace FindReplace {
// With whole word on, a match takes one blank on each side of the trimmed word.
QString pattern(const QString& find, bool whole);
// What a match is replaced with: the same blanks round the trimmed text with whole word on.
QString replacement(const QString& replace, bool whole);
// The first match beginning at or after `from`; -1 when there is none.
qsizetype forward(const QString& text, const QString& pattern, qsizetype from, Qt::CaseSensitivity cs);
// The last match lying wholly before `selectionStart` (within the first character when
// the selection starts at the beginning); -1 when there is none.
qsizetype backward(const QString& text, const QString& pattern, qsizetype selectionStart, Qt::CaseSensitivity cs);
// Where every match begins, left to right, without overlaps.
QList<qsizetype> all(const QString& text, const QString& pattern, Qt::CaseSensitivity cs);
}

// The modeless Find and Replace dialogs. Each acts on the text box it was opened for,
// and on nothing once that box is gone or its window hidden (the dialog then closes).
class frmFindReplace : public QDialog {
    Q_OBJECT
public:
    frmFindReplace(bool bReplace, QWidget* ownerForm, QPlainTextEdit* textBox, const QString& findWhat,
                   const QString& replaceWith);

    bool IsReplaceDlg() const { return m_replace; }
    QPlainTextEdit* FindTextBox() const { return m_box; }

    QLabel* lbFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QLabel* lbReplace = nullptr;
    QLineEdit* txtReplace = nullptr;  // Replace dialog only
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QRadioButton* optUp = nullptr;  // Find dialog only
    QRadioButton* optDown = nullptr;
    QPushButton* cmdFindNext = nullptr;
    QPushButton* cmdReplace = nullptr;  // Replace dialog only
    QPushButton* cmdReplaceAll = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void FindNext();
    void ReplaceOne();
    void ReplaceAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Options {
        QString find;
        QString replace;
        QString pattern;
        bool whole = false;
        bool up = false;
        Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    };
    std::optional<Options> prepare();
    void selectMatch(qsizetype at, const Options& o);
    void enableButtons();

    const bool m_replace;
    QPointer<QPlainTextEdit> m_box;
    QPointer<QWidget> m_boxWindow;
};

// Opens the Find dialog (bReplace false) or the Replace dialog for textBox, owned by
// ownerForm, and returns at once. A dialog still open is closed: the newest one acts.
frmFindReplace* ShowFindReplace(bool bReplace, QWidget* ownerForm, QPlainTextEdit* textBox,
                                const QString& findWhat = QString(), const QString& replaceWith = QString());
