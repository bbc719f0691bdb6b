#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;

// How a maillist comes into being: its row in mlist and its own database
// data/m<listid>.mdb. The row is committed only once the file is whole, so a
// failure, or the program killed midway, leaves no list without its file (a file
// left behind is replaced when its id comes again).
namespace ListCreation {

// Inserts the row (name and type exactly as given), has `makeFile` make the
// database of the new id, then commits. The new list's id; throws AppError, after
// removing whatever `makeFile` left, and then no list was created.
qint64 create(const QString& name, const QString& type, const std::function<void(qint64 listid)>& makeFile);
// A new, empty list: its database a copy of the template.
qint32 create(const QString& name, const QString& type);

// Adds to the type box, in the order stored, each type of mlist it does not offer yet
// (exact comparison); nothing is removed. Throws AppError.
void addStoredTypes(QComboBox& box);

// Makes sure the folder data exists and that nothing is left of an older
// data/m<listid>.mdb (its write-ahead log and journal included). The file's path.
// Throws AppError.
QString prepareDatabaseFile(qint64 listid);

// Removes list `listid`'s database file with its write-ahead log, shared memory and
// journal; the files that still exist afterwards.
QStringList removeDatabaseFiles(qint64 listid);

// Copies the template over data/m<listid>.mdb (made anew, with nothing left of an
// older file of that name). Throws AppError.
void createDatabase(qint64 listid);
}
