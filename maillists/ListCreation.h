#pragma once
#include "common/AppError.h"

#include <QString>

class QComboBox;

// How a maillist comes into being: its row in mlist, then its own database
// data/m<listid>.mdb as a copy of the empty template.
namespace ListCreation {

// A step that failed; says whether the list's row was inserted before it.
class Failure : public AppError {
public:
    Failure(const AppError& cause, bool rowCreated, qint32 listid)
        : AppError(cause)
        , m_rowCreated(rowCreated)
        , m_listid(listid)
    {
    }
    bool rowCreated() const { return m_rowCreated; }
    // The new row's id when it was read back, else 0.
    qint32 listid() const { return m_listid; }

private:
    bool m_rowCreated;
    qint32 m_listid;
};

// Name and type are stored exactly as given. The new list's id (the row just inserted,
// whatever other lists share its name); throws Failure.
qint32 create(const QString& name, const QString& type);

// Adds to the type box, in the order stored, each type of mlist it does not offer yet
// (exact comparison); nothing is removed. Throws AppError.
void addStoredTypes(QComboBox& box);

// Makes sure the folder data exists and that nothing is left of an older
// data/m<listid>.mdb (its write-ahead log and journal included). The file's path.
// Throws AppError.
QString prepareDatabaseFile(qint64 listid);

// Copies the template over data/m<listid>.mdb (made anew, with nothing left of an
// older file of that name). Throws AppError.
void createDatabase(qint32 listid);
}
