#include "common/Application.h"
#include "common/Windows.h"
#include "jobs/Main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(true);
    window<Main>().show();
    return QApplication::exec();
}
