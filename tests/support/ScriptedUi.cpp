/*
 * Stands in for the user. Each request for a box or dialog is recorded first and then answered
 * from the front of its queue, so a test fills the queues, runs the code that asks, and reads the
 * records afterwards. An empty queue gives an answer at once, so nothing waits for a person.
 */
#include "ScriptedUi.h"

namespace {
Ui::Answer firstButton(Ui::Buttons buttons)
{
    switch (buttons) {
    case Ui::Ok:
    case Ui::OkCancel: return Ui::AnswerOk;
    case Ui::YesNo:
    case Ui::YesNoCancel: return Ui::AnswerYes;
    case Ui::RetryCancel: return Ui::AnswerRetry;
    case Ui::AbortRetryIgnore: return Ui::AnswerAbort;
    }
    return Ui::AnswerOk;
}
}

ScriptedUi::ScriptedUi()
{
    setUi(this);
}

ScriptedUi::~ScriptedUi()
{
    setUi(nullptr);
}

QStringList ScriptedUi::boxTexts() const
{
    QStringList texts;
    for (const MessageBox& box : boxes)
        texts << box.text;
    return texts;
}

// Forgets only what was recorded: unused answers, onMessageBox and the current busy state stay, so
// a script can carry on across a clear().
void ScriptedUi::clear()
{
    boxes.clear();
    inputs.clear();
    fileDialogs.clear();
    opened.clear();
    beeps = 0;
    busyChanges.clear();
}

Ui::Answer ScriptedUi::showMessageBox(const MessageBox& box)
{
    boxes.append(box);
    // Runs after the box is recorded and before the queue is looked at, so the hook can read
    // lastBox() and even push the answer for this very box.
    if (onMessageBox)
        onMessageBox(box);
    if (answers.empty())
        return firstButton(box.buttons);
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedUi::showInputBox(const InputBox& box)
{
    inputs.append(box);
    if (inputAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer;
    answer.swap(inputAnswers.front());
    inputAnswers.pop_front();
    return answer;
}

QString ScriptedUi::showFileDialog(const FileDialog& dialog)
{
    fileDialogs.append(dialog);
    if (fileAnswers.empty())
        return QString();
    const QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

bool ScriptedUi::doOpen(const QUrl& url)
{
    opened.append(url);
    return true;
}

void ScriptedUi::doSetBusy(bool isBusy)
{
    busy = isBusy;
    busyChanges.append(isBusy);
}
