#include "common/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overridden()
{
    static QString folder;
    return folder;
}
QString withoutTrailingSeparator(QString folder)
{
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
    overridden() = folder.isEmpty() ? QString() : withoutTrailingSeparator(QDir::cleanPath(folder));
}

QString file(const QString& relative)
{
    return path() + QLatin1Char('/') + relative;
}
}
