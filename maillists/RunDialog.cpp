/*
 * Locks a dialog's controls during a run and puts off closing until the run has returned.
 * closeEvent() then leaves two flags, one for the run to stop on and one that makes runOnce() call
 * close() again.
 */
#include "maillists/RunDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

bool RunDialog::runOnce(std::initializer_list<QWidget*> locked, const std::function<void()>& run)
{
    if (m_running)
        return true;
    m_running = true;
    for (QWidget* control : locked)
        control->setEnabled(false);
    run();
    for (QWidget* control : locked)
        control->setEnabled(true);
    // Cleared before close(), since closeEvent() would otherwise refuse again.
    m_running = false;
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
        return false;
    }
    return true;
}

void RunDialog::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run stops first; the window closes when it has ended.
        m_abort = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discard();
}

void RunDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
