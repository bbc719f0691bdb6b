/*
 * Shows the program's boxes and dialogs with Qt widgets, translating the Ui enums into Qt's
 * buttons and icons and the pressed button back into an answer. The busy flag ties doSetBusy to
 * showMessageBox: it tells whether a wait cursor lies on Qt's override stack, over which a box
 * must lay an arrow while it is open.
 */
#include "common/DesktopUi.h"

#include "common/DesktopOpen.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QWidget* dialogParent()
{
    // Null when no window of the program is active; the box then opens without a parent.
    return QApplication::activeWindow();
}

QMessageBox::StandardButtons standardButtons(Ui::Buttons buttons)
{
    switch (buttons) {
    case Ui::Ok: return QMessageBox::Ok;
    case Ui::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Ui::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Ui::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Ui::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Ui::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(Ui::Icon icon)
{
    switch (icon) {
    case Ui::NoIcon: return QMessageBox::NoIcon;
    case Ui::Critical: return QMessageBox::Critical;
    case Ui::Question: return QMessageBox::Question;
    case Ui::Exclamation: return QMessageBox::Warning;
    case Ui::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

Ui::Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return Ui::AnswerOk;
    case QMessageBox::Cancel: return Ui::AnswerCancel;
    case QMessageBox::Abort: return Ui::AnswerAbort;
    case QMessageBox::Retry: return Ui::AnswerRetry;
    case QMessageBox::Ignore: return Ui::AnswerIgnore;
    case QMessageBox::Yes: return Ui::AnswerYes;
    case QMessageBox::No: return Ui::AnswerNo;
    // Any other value, such as no button at all, counts as Cancel.
    default: return Ui::AnswerCancel;
    }
}

// Texts keep their CR line breaks; the label wants LF.
QString displayText(QString text)
{
    // The pairs go first: replacing single CRs first would turn each CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
}

Ui::Answer DesktopUi::showMessageBox(const MessageBox& box)
{
    QMessageBox dialog(messageIcon(box.icon), box.title, displayText(box.text), standardButtons(box.buttons),
                       dialogParent());
    // Left to itself, Qt guesses the format and would render a text that looks like HTML.
    dialog.setTextFormat(Qt::PlainText);
    // Override cursors stack, so taking the arrow off brings the wait cursor back. The flag is
    // copied because code that runs while the box is open may change m_busy, and the arrow must be
    // removed exactly when it was pushed.
    const bool restoreBusy = m_busy;
    if (restoreBusy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int button = dialog.exec();
    if (restoreBusy)
        QApplication::restoreOverrideCursor();
    return answerOf(button);
}

std::optional<QString> DesktopUi::showInputBox(const InputBox& box)
{
    bool ok = false;
    const QString text = QInputDialog::getText(dialogParent(), box.title, displayText(box.prompt),
                                               box.masked ? QLineEdit::Password : QLineEdit::Normal, box.defaultText,
                                               &ok);
    // Cancel gives nullopt, which callers can tell from an empty text confirmed with OK.
    if (!ok)
        return std::nullopt;
    return text;
}

QString DesktopUi::showFileDialog(const FileDialog& dialog)
{
    // Both dialogs return an empty string when the user cancels.
    if (dialog.kind == FileDialog::Save)
        return QFileDialog::getSaveFileName(dialogParent(), dialog.title, dialog.directory, dialog.filter);
    return QFileDialog::getOpenFileName(dialogParent(), dialog.title, dialog.directory, dialog.filter);
}

void DesktopUi::doBeep()
{
    QApplication::beep();
}

bool DesktopUi::doOpen(const QUrl& url)
{
    return openWithDesktop(url);
}

void DesktopUi::doSetBusy(bool busy)
{
    // Repeating a state does nothing, which keeps pushes and pops paired: after two calls with
    // true, a single false restores the cursor.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
