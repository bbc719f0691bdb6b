/*
 * Guards the program folder with a lock file that stays locked while the ProgramLock object lives.
 * holdProgramFolder() runs acquire() and shows its failure text when it returns false.
 */
#include "common/ProgramLock.h"

#include "common/ProgramFolder.h"
#include "common/Ui.h"

#include <QDir>

ProgramLock::ProgramLock()
    : m_lock(fileName())
{
    // A running copy holds the lock however long it runs; only a dead
    // process makes the file stale.
    m_lock.setStaleLockTime(0);
}

QString ProgramLock::fileName()
{
    return ProgramFolder::file(QStringLiteral("sys.mdb.lock"));
}

bool ProgramLock::acquire()
{
    // A repeated call succeeds at once, and tryLock(0) does not wait for another holder.
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return true;
    const QString folder = QDir::toNativeSeparators(ProgramFolder::path());
    if (m_lock.error() == QLockFile::LockFailedError)
        m_failure = QStringLiteral("Pelicanpost is already running from the folder ") + folder
            + QStringLiteral(" !\r\nOnly one copy can run from a program folder at a time.");
    else
        m_failure = QStringLiteral("Pelicanpost cannot start: the lock file ") + QDir::toNativeSeparators(fileName())
            + QStringLiteral(" cannot be written !");
    return false;
}

// The caller owns the lock and must keep it for the whole run, since destroying it releases the
// folder.
bool holdProgramFolder(ProgramLock& lock)
{
    if (lock.acquire())
        return true;
    ui().msgBox(lock.failure(), Ui::Ok, QString(), Ui::Exclamation);
    return false;
}
