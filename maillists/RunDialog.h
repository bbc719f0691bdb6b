#pragma once
#include <QDialog>

#include <functional>
#include <initializer_list>

// A dialog whose runs yield to the event loop. A second press during a run starts none;
// the title bar's close button during a run asks it to stop and closes the window when
// it has ended; closed, the window is discarded and the next use makes it anew. None of
// these windows has a cancel button, so Esc closes nothing.
class RunDialog : public QDialog {
public:
    // True while a run goes on.
    bool running() const { return m_running; }

protected:
    explicit RunDialog(QWidget* parent)
        : QDialog(parent)
    {
    }

    // Runs `run` with `locked` disabled, unless a run goes on already. False when the
    // window was closed during the run and is closed now.
    bool runOnce(std::initializer_list<QWidget*> locked, const std::function<void()>& run);
    // The window lets go of itself: windowSlot's discardWindow for its own class.
    virtual void discard() = 0;

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Set by Abort and by closing the window during a run; the run tests it.
    bool m_abort = false;

private:
    bool m_running = false;
    bool m_closeAfterRun = false;
};
