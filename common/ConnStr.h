#pragma once
#include <QString>

// Connection strings keep the classic form
// "Driver={Microsoft Access Driver (*.mdb)};Dbq=<full path>;" and name an SQLite file.
namespace ConnStr {
QString prefix();
QString forFile(const QString& fullPath);
// The system database of the program folder (what the main window keeps as conSysFile).
QString sysFile();
// The database of maillist `listid`: <program folder>/data/m<listid>.mdb.
QString listFile(qint64 listid);
QString listDatabasePath(qint64 listid);
QString templatePath();
// The file a connection string names; throws AppError when it names none.
QString databasePath(const QString& connectionString);
}
