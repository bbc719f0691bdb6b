#include "jobs/Main.h"

#include "common/Connection.h"
#include "common/ConnStr.h"

Main::Main(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pelicanpost"));
    conSysFile = ConnStr::sysFile();
    resize(800, 600);
}

Main::~Main() = default;

void Main::LoadDB(const QString& dbfile)
{
    if (!connDB)
        connDB = std::make_unique<Connection>();
    else
        connDB->close();
    connDB->open(dbfile);
}
