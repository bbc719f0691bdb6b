#pragma once
#include <QLockFile>
#include <QString>

// One running copy of the program holds its program folder, so that two
// copies never send the same job. The lock is a file beside sys.mdb holding
// the process id; a copy that crashed leaves a file whose process is gone,
// which the next start takes over.
class ProgramLock {
public:
    ProgramLock();
    // False when another running copy holds the folder, or the lock file
    // cannot be made (why in failure()).
    bool acquire();
    QString failure() const { return m_failure; }
    static QString fileName();

private:
    QLockFile m_lock;
    QString m_failure;
};

// For the program's start: takes the lock, or tells the user why the
// program cannot run from this folder and returns false.
bool holdProgramFolder(ProgramLock& lock);
