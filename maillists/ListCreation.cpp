/*
 * Creates maillists as a row in mlist plus a database file copied from the template, and clears
 * away what an earlier file of the same id left. The callback form of create inserts the row, lets
 * the callback make the file and commits last; the short form passes createDatabase as that
 * callback. createDatabase goes through prepareDatabaseFile, which relies on removeDatabaseFiles,
 * the same cleanup that create runs after a failure. addStoredTypes stands apart and only reads
 * mlist.
 */
#include "maillists/ListCreation.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"

#include <QComboBox>

#include <QFile>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("CreateList");
}

namespace ListCreation {
QString prepareDatabaseFile(qint64 listid)
{
    const QString folder = ProgramFolder::file(QStringLiteral("data"));
    if (!ProgramFolder::makePrivateFolder(folder))
        throw AppError(ErrorNumber::FileAccess, kSource,
                       QStringLiteral("The folder %1 cannot be created.").arg(folder));
    // A write-ahead log or journal of an older file would be applied to the new one.
    const QStringList left = removeDatabaseFiles(listid);
    if (!left.isEmpty())
        throw AppError(ErrorNumber::FileAccess, kSource,
                       QStringLiteral("The old file %1 cannot be replaced.").arg(left.first()));
    return ConnStr::listDatabasePath(listid);
}

QStringList removeDatabaseFiles(qint64 listid)
{
    QStringList left;
    const QString path = ConnStr::listDatabasePath(listid);
    // The empty suffix is the database itself, so it is tried first and leads the returned list
    // when it cannot be removed. A missing file counts as removed, and one failure does not keep
    // the others from being tried.
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            left << file;
    }
    return left;
}

void createDatabase(qint64 listid)
{
    const QString templatePath = ConnStr::templatePath();
    // Checked before prepareDatabaseFile deletes anything, so a missing template leaves the
    // existing files alone.
    if (!QFileInfo(templatePath).isFile())
        throw AppError(ErrorNumber::FileNotFound, kSource,
                       QStringLiteral("The template database %1 does not exist.").arg(templatePath));
    const QString target = prepareDatabaseFile(listid);
    QFile source(templatePath);
    // QFile::copy refuses to overwrite, so the old file has to be gone by now.
    if (!source.copy(target))
        throw AppError(
            ErrorNumber::FileAccess, kSource,
            QStringLiteral("The template database cannot be copied to %1: %2").arg(target, source.errorString()));
    // The copy has the template's mode, which may be read-only or readable by all; the
    // list's database is written, and SQLite gives its -wal and -shm files its mode.
    ProgramFolder::makePrivate(target);
}

qint64 create(const QString& name, const QString& type, const std::function<void(qint64 listid)>& makeFile)
{
    Connection sys(ConnStr::sysFile());
    Transaction transaction(sys);
    sys.execute(QStringLiteral("insert into mlist (listname, listtype) values (?, ?)"), {name, type});
    const qint64 listid = sys.lastInsertId();
    // A failed commit lands here as well: the file is already made by then, and without its row it
    // would belong to no list.
    try {
        makeFile(listid);
        transaction.commit();
    } catch (const AppError&) {
        removeDatabaseFiles(listid);
        throw;
    }
    return listid;
}

qint32 create(const QString& name, const QString& type)
{
    return static_cast<qint32>(create(name, type, createDatabase));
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
        // Case counts, so "News" and "news" become two entries.
        if (box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box.addItem(text);
    }
}
}
