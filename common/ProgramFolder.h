#pragma once
#include <QString>

// The folder the program's data lives in: the executable's own folder,
// unless a test points it elsewhere. Never ends in a separator.
namespace ProgramFolder {
QString path();
void setPath(const QString& folder);
// An absolute path below the program folder, e.g. file("data/m3.mdb").
QString file(const QString& relative);
}
