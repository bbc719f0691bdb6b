/*
 * Shows the main window and runs the event loop, but only once holdProgramFolder succeeds;
 * otherwise the process ends with exit code 1.
 */
#include "common/Application.h"
#include "common/ProgramLock.h"
#include "common/Windows.h"
#include "jobs/Main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    // Held until the program ends.
    ProgramLock lock;
    if (!holdProgramFolder(lock))
        return 1;
    QApplication::setQuitOnLastWindowClosed(true);
    window<Main>().show();
    return QApplication::exec();
}
