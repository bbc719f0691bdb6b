/*
 * Builds paths under one base folder and creates folders and files that only their owner can use.
 * path() gives the folder set by setPath(), or else the executable's own, and file() joins a
 * relative path onto it.
 */
#include "common/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;

QString& overridden()
{
    static QString folder;
    return folder;
}
QString withoutTrailingSeparator(QString folder)
{
    // The size check keeps the root "/" whole, while "/data//" becomes "/data".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}
}

namespace ProgramFolder {
QString path()
{
    if (!overridden().isEmpty())
        return overridden();
    return withoutTrailingSeparator(QCoreApplication::applicationDirPath());
}

void setPath(const QString& folder)
{
    // An empty folder clears the override, so path() falls back to the executable's folder.
    overridden() = folder.isEmpty() ? QString() : withoutTrailingSeparator(QDir::cleanPath(folder));
}

QString file(const QString& relative)
{
    return path() + QLatin1Char('/') + relative;
}
}

namespace ProgramFolder {
bool makePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || !QDir().mkpath(info.absolutePath()))
        return false;
    // mkdir also fails when the folder has appeared since the check above, so a second look counts
    // that as success.
    return QDir().mkdir(info.absoluteFilePath(), kPrivateFolder) || QFileInfo(folder).isDir();
}

bool openPrivate(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, kPrivateFile))
        return false;
    // A file an older version made stays readable by others otherwise.
    file.setPermissions(kPrivateFile);
    return true;
}

bool makePrivate(const QString& path)
{
    return QFile::setPermissions(path, kPrivateFile);
}
}
