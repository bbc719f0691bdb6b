#pragma once
// Starting the main window in a test as the program starts it, with the splash
// window sent away by a key press.
#include "common/Windows.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "jobs/frmSplash.h"
#include "WhenShown.h"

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
