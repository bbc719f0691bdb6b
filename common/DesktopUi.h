/*
 * Implements the Ui hooks with Qt, keeping just the busy state between calls.
 */
#pragma once
#include "common/Ui.h"

// The real boxes and dialogs of the desktop.
class DesktopUi : public Ui {
protected:
    Answer showMessageBox(const MessageBox& box) override;
    std::optional<QString> showInputBox(const InputBox& box) override;
    QString showFileDialog(const FileDialog& dialog) override;
    void doBeep() override;
    bool doOpen(const QUrl& url) override;
    void doSetBusy(bool busy) override;

private:
    // True while doSetBusy has its wait cursor on the override stack.
    bool m_busy = false;
};
