#pragma once
#include "common/Ui.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>

// A stand-in for the desktop's boxes and dialogs: it records every box, dialog,
// beep and opened address, and answers from a script. Installed for its lifetime.
class ScriptedUi : public Ui {
public:
    ScriptedUi();
    ~ScriptedUi() override;

    // Answers for the next message boxes, in order; when none is left the box
    // gets its first button (OK, Yes, Retry or Abort).
    std::deque<Answer> answers;
    // Answers for the next input boxes; nullopt stands for Cancel. Empty: Cancel.
    std::deque<std::optional<QString>> inputAnswers;
    // Paths for the next file dialogs; "" stands for Cancel. Empty: Cancel.
    std::deque<QString> fileAnswers;
    // Runs when a box is shown, before it is answered (for example to look at a window's state).
    std::function<void(const MessageBox&)> onMessageBox;

    QList<MessageBox> boxes;
    QList<InputBox> inputs;
    QList<FileDialog> fileDialogs;
    QList<QUrl> opened;
    int beeps = 0;
    bool busy = false;
    QList<bool> busyChanges;

    QStringList boxTexts() const;
    const MessageBox& lastBox() const { return boxes.constLast(); }
    void clear();

protected:
    Answer showMessageBox(const MessageBox& box) override;
    std::optional<QString> showInputBox(const InputBox& box) override;
    QString showFileDialog(const FileDialog& dialog) override;
    void doBeep() override { ++beeps; }
    bool doOpen(const QUrl& url) override;
    void doSetBusy(bool isBusy) override;
};
