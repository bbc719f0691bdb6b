#include "maillists/ListCreation.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"

#include <QComboBox>

#include <QFile>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("CreateList");

void removeLeftOver(const QString& path)
{
    // A write-ahead log or journal of an older file would be applied to the new one.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw AppError(ErrorNumber::FileAccess, kSource,
                           QStringLiteral("The old file %1 cannot be replaced.").arg(file));
    }
}
}

namespace ListCreation {
QString prepareDatabaseFile(qint64 listid)
{
    const QString folder = ProgramFolder::file(QStringLiteral("data"));
    if (!ProgramFolder::makePrivateFolder(folder))
        throw AppError(ErrorNumber::FileAccess, kSource, QStringLiteral("The folder %1 cannot be created.").arg(folder));
    const QString target = ConnStr::listDatabasePath(listid);
    removeLeftOver(target);
    return target;
}

void createDatabase(qint32 listid)
{
    const QString templatePath = ConnStr::templatePath();
    if (!QFileInfo(templatePath).isFile())
        throw AppError(ErrorNumber::FileNotFound, kSource,
                       QStringLiteral("The template database %1 does not exist.").arg(templatePath));
    const QString target = prepareDatabaseFile(listid);
    QFile source(templatePath);
    if (!source.copy(target))
        throw AppError(ErrorNumber::FileAccess, kSource,
                       QStringLiteral("The template database cannot be copied to %1: %2")
                           .arg(target, source.errorString()));
    // The copy has the template's mode, which may be read-only or readable by all; the
    // list's database is written, and SQLite gives its -wal and -shm files its mode.
    ProgramFolder::makePrivate(target);
}

qint32 create(const QString& name, const QString& type)
{
    bool inserted = false;
    qint32 listid = 0;
    try {
        {
            Connection sys(ConnStr::sysFile());
            sys.execute(QStringLiteral("insert into mlist (listname, listtype) values (?, ?)"), {name, type});
            inserted = true;
            listid = qint32(sys.lastInsertId());
        }
        createDatabase(listid);
    } catch (const AppError& e) {
        throw Failure(e, inserted, listid);
    }
    return listid;
}
}

namespace ListCreation {
void addStoredTypes(QComboBox& box)
{
    Connection sys(ConnStr::sysFile());
    const auto types = sys.select(QStringLiteral("select distinct listtype from mlist order by 1"));
    for (types->MoveFirst(); !types->eof(); types->MoveNext()) {
        const QVariant type = types->value(0);
        // A list stored without a type offers nothing to pick.
        if (type.isNull())
            continue;
        const QString text = type.toString();
        if (box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box.addItem(text);
    }
}
}
