/*
 * Carries out the maillist commands on two stores: the list's row in mlist, in the system
 * database, and its recipients in a database file of its own. Duplicating and deleting touch both,
 * so their order decides what remains after a failure. Renaming touches only the row, and the
 * address search only the list's file. Errors travel to the caller as AppError.
 */
#include "maillists/ListCommands.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/JobUse.h"
#include "common/ListInUse.h"
#include "maillists/ListCreation.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

namespace {
const QString kSource = QStringLiteral("Maillist Manager");

// The handle still belongs to the connection: it must not be closed here and is valid only while
// the connection is open. The type name is checked first because the cast below checks nothing.
sqlite3* nativeHandle(const Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(1, kSource, QStringLiteral("The database driver gives no SQLite handle."));
    return *static_cast<sqlite3* const*>(handle.data());
}

// Copies list `from`'s database page by page into a new data/m<to>.mdb.
void backupDatabase(qint64 from, qint64 to)
{
    Connection source(ConnStr::listFile(from));
    const QString target = ListCreation::prepareDatabaseFile(to);
    {
        // Recipients are private: the copy is the owner's alone from the start.
        QFile file(target);
        // NewOnly makes the open fail when the file already exists, so another list's database is
        // not overwritten. The permissions are set while the file is still empty.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            throw AppError(ErrorNumber::FileAccess, kSource,
                           QStringLiteral("The file %1 cannot be created: %2").arg(target, file.errorString()));
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(target);
    // Opened without the create flag, so SQLite uses the file just made, with its permissions. An
    // empty file counts as an empty database.
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(db, "main", nativeHandle(source), "main");
        if (backup) {
            // -1 copies all the pages in one step, which reports success as SQLITE_DONE, not
            // SQLITE_OK.
            rc = sqlite3_backup_step(backup, -1);
            // Must run after a failed step too, to release the backup. Its result counts only
            // after SQLITE_DONE: if the step gave SQLITE_BUSY, finish can still return SQLITE_OK,
            // and the busy code is kept.
            const int finished = sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? finished : rc;
        } else {
            rc = sqlite3_errcode(db);
        }
    }
    // The text belongs to the handle, so it is copied before the close. The handle is null only
    // when SQLite could not allocate one.
    const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw AppError(
            rc, QStringLiteral("SQLite"),
            QStringLiteral("The maillist database %1 cannot be copied to %2: %3").arg(source.path(), target, error));
}
}

namespace ListCommands {
qint64 duplicate(qint64 sourceId, const QString& name, const QString& type)
{
    return ListCreation::create(name, type, [sourceId](qint64 listid) { backupDatabase(sourceId, listid); });
}

void rename(qint64 listid, const QString& name, const QString& type)
{
    Connection sys(ConnStr::sysFile());
    const int changed = sys.execute(
        QStringLiteral("update mlist set update_time=date('now','localtime'), listname=?, listtype=? where listid=?"),
        {name, type, listid});
    // SQLite counts matched rows even if their values stay the same, so saving an unchanged name
    // is not mistaken for a missing list.
    if (changed == 0)
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("The maillist %1 is no longer stored.").arg(listid));
}

DeleteOutcome remove(qint64 listid)
{
    DeleteOutcome outcome;
    if (ListInUse::isBeingSent(listid))
        return outcome;
    {
        Connection sys(ConnStr::sysFile());
        // A job saved between the test and the delete must not be left without its list.
        Transaction transaction(sys);
        if (JobsUsingMaillist(sys, listid) > 0)
            return outcome;
        sys.execute(QStringLiteral("delete from mlist where listid =?"), {listid});
        transaction.commit();
    }
    outcome.deleted = true;
    // The files go only after the commit; in the other order a failed delete would leave a stored
    // list without its database.
    outcome.filesLeft = ListCreation::removeDatabaseFiles(listid);
    return outcome;
}

bool holdsAddress(qint64 listid, const QString& text)
{
    Connection list(ConnStr::listFile(listid));
    // "_" and "%" in an address stand for themselves, as in the browser this search opens.
    const QVariant count = list.scalar(QStringLiteral("select count(*) from email where ")
                                           + ContainsCondition(QStringLiteral("email")),
                                       {ContainsPattern(text)});
    return count.toLongLong() > 0;
}
}
