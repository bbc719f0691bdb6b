#pragma once
#include <QIODevice>
#include <QString>

class QFile;

// The folder the program's data lives in: the executable's own folder,
// unless a test points it elsewhere. Never ends in a separator.
namespace ProgramFolder {
QString path();
void setPath(const QString& folder);
// An absolute path below the program folder, e.g. file("data/m3.mdb").
QString file(const QString& relative);

// Recipients, remarks, messages and send logs are the user's alone: the program makes
// its folders 0700 and its files 0600.
// The folder, made with any missing parent when it does not exist; false when it cannot be.
bool makePrivateFolder(const QString& folder);
// Opens `file`, creating it 0600 when it does not exist; an existing one is made 0600
// where the user may.
bool openPrivate(QFile& file, QIODevice::OpenMode mode);
// Makes an existing file 0600; false when that fails.
bool makePrivate(const QString& path);
}
