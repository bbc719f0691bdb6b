#pragma once
// Starting the main window in a test as the program starts it, with the splash
// window sent away by a key press.
#include "common/Windows.h"
#include "jobs/Main.h"
#include "jobs/frmSplash.h"

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

// Shows the main window (which runs its load routine). The one-shot start-up timer
// is stopped unless `keepStartTimer`, so no job editor opens by itself.
inline Main& startMain(bool keepStartTimer = false)
{
    QTimer::singleShot(0, [] {
        if (windowExists<frmSplash>())
            QTest::keyClick(&window<frmSplash>(), Qt::Key_Space);
    });
    Main& m = window<Main>();
    m.show();
    if (!keepStartTimer)
        m.Timer2->stop();
    return m;
}

// Runs `act` on the dialog D as soon as it shows modally (checked every 20 ms for
// at most `timeoutMs`); `act` is expected to close it.
template <class D>
void whenShown(std::function<void(D&)> act, int timeoutMs = 5000)
{
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, waited, timeoutMs] {
        *waited += 20;
        if (windowExists<D>() && window<D>().isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(window<D>());
        } else if (*waited > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
}
