/*
 * Turns list ids and file names into paths in the program folder and wraps them in connection
 * strings, which databasePath takes apart again. forFile and databasePath must agree on the Dbq=
 * key and the closing semicolon. No file is opened or looked for here.
 */
#include "common/ConnStr.h"

#include "common/AppError.h"
#include "common/ProgramFolder.h"

namespace ConnStr {
QString prefix()
{
    return QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};Dbq=");
}

QString forFile(const QString& fullPath)
{
    return prefix() + fullPath + QLatin1Char(';');
}

QString sysFile()
{
    return forFile(ProgramFolder::file(QStringLiteral("sys.mdb")));
}

QString listDatabasePath(qint64 listid)
{
    return ProgramFolder::file(QStringLiteral("data/m%1.mdb").arg(listid));
}

QString listFile(qint64 listid)
{
    return forFile(listDatabasePath(listid));
}

QString templatePath()
{
    return ProgramFolder::file(QStringLiteral("mtemplate.mdb"));
}

QString databasePath(const QString& connectionString)
{
    static const QLatin1String key("Dbq=");
    // The key matches in either case, and everything after its first occurrence counts as path.
    const qsizetype at = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        throw AppError(
            ErrorNumber::BadConnectionString, QStringLiteral("Connection"),
            QStringLiteral("The connection string names no database file (no Dbq=): %1").arg(connectionString));
    QString path = connectionString.mid(at + key.size());
    // The path runs to the closing ";" (paths may hold ";" themselves).
    if (path.endsWith(QLatin1Char(';')))
        path.chop(1);
    // "Dbq=;" comes down to an empty path and is refused just like a missing key.
    if (path.trimmed().isEmpty())
        throw AppError(ErrorNumber::BadConnectionString, QStringLiteral("Connection"),
                       QStringLiteral("The connection string names no database file: %1").arg(connectionString));
    return path;
}
}
