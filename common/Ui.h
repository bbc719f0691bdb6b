#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// Every effect that reaches outside the windows (message and input boxes, file
// dialogs, the beep, opening a file or address on the desktop, the hourglass
// pointer) goes through this one interface, so tests can script and record them.
class Ui {
public:
    enum Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
    enum Icon { NoIcon, Critical, Question, Exclamation, Information };
    // The answers keep the classic message-box numbers.
    enum Answer {
        AnswerOk = 1,
        AnswerCancel = 2,
        AnswerAbort = 3,
        AnswerRetry = 4,
        AnswerIgnore = 5,
        AnswerYes = 6,
        AnswerNo = 7
    };

    struct MessageBox {
        QString text;
        Buttons buttons = Ok;
        QString title;
        Icon icon = NoIcon;
    };
    struct InputBox {
        QString prompt;
        QString title;
        QString defaultText;
        bool masked = false;
    };
    struct FileDialog {
        enum Kind { Open, Save };
        Kind kind = Open;
        QString title;
        QString directory;  // a folder or a proposed file name
        QString filter;  // Qt form: "Text files (*.txt);;All files (*)"
    };

    virtual ~Ui() = default;

    // A box without a title of its own shows the application's title.
    Answer msgBox(const QString& text, Buttons buttons = Ok, const QString& title = QString(), Icon icon = NoIcon);
    // nullopt when the user cancels.
    std::optional<QString> inputBox(const QString& prompt, const QString& title = QString(),
                                    const QString& defaultText = QString(), bool masked = false);
    // The chosen path, or "" when the user cancels.
    QString openFileName(const QString& title, const QString& directory, const QString& filter);
    QString saveFileName(const QString& title, const QString& directory, const QString& filter);
    void beep() { doBeep(); }
    bool openOnDesktop(const QUrl& url) { return doOpen(url); }
    void setBusy(bool busy) { doSetBusy(busy); }

protected:
    virtual Answer showMessageBox(const MessageBox& box) = 0;
    virtual std::optional<QString> showInputBox(const InputBox& box) = 0;
    virtual QString showFileDialog(const FileDialog& dialog) = 0;
    virtual void doBeep() = 0;
    virtual bool doOpen(const QUrl& url) = 0;
    virtual void doSetBusy(bool busy) = 0;
};

// The seam in force: the desktop's own unless a test installed a double.
Ui& ui();
// nullptr puts the desktop's back.
void setUi(Ui* replacement);

QString applicationTitle();

// The hourglass for the life of a scope.
class BusyCursor {
public:
    BusyCursor() { ui().setBusy(true); }
    ~BusyCursor() { ui().setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
