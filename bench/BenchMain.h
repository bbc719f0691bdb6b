#pragma once
// The main window of a benchmark, started as the program starts it, with the
// splash sent away at once and no job editor opening by itself.
#include "common/Windows.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "jobs/frmSplash.h"

#include <QTimer>

inline Main& showMainWindow()
{
    QTimer::singleShot(0, [] {
        if (windowExists<frmSplash>())
            window<frmSplash>().close();
    });
    Main& m = window<Main>();
    m.show();
    m.Timer2->stop();
    return m;
}
