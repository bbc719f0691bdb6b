#pragma once
#include <QString>
#include <QStringList>

// What the maillist manager's commands do to mlist and the list database files.
// Each throws AppError when the database refuses.
namespace ListCommands {

// A new list named `name` of type `type` whose database is a copy of list
// `sourceId`'s, taken with SQLite's backup API (whole, also while the source is open
// elsewhere or has a write-ahead log). Its id is the row just inserted. When the copy
// fails the new row and any part of its file are removed before the error is thrown.
qint64 duplicate(qint64 sourceId, const QString& name, const QString& type);

// Writes a list's name and type, with today's date as its update_time. Throws
// AppError also when no such list is stored.
void rename(qint64 listid, const QString& name, const QString& type);

struct DeleteOutcome {
    // False when a job uses the list (or one is sending it): nothing was deleted.
    bool deleted = false;
    // The list's files that could not be deleted, after its row was.
    QStringList filesLeft;
};
// Deletes the list's row, in one transaction with the test that no job uses it,
// then its database file with its write-ahead log and shared-memory file.
DeleteOutcome remove(qint64 listid);

// True when the list's email table holds an address that contains `text`, letter
// case ignored (a LIKE pattern with the text bound, both sides upper-cased).
bool holdsAddress(qint64 listid, const QString& text);
}
