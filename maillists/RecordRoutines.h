#pragma once
#include <QString>
#include <QVariantList>

#include <functional>

class Connection;
class QPlainTextEdit;

// The small routines of the windows that work record by record (import, append, merge).

// Runs one statement; "" on success, otherwise the error's description on one line.
// Never throws.
QString ExecSQL(Connection& connection, const QString& sql, const QVariantList& params = {});

// The description of an error as ExecSQL reports it: every CR and LF made a blank.
QString OneLine(QString description);

// Appends the line and a line end to the log box and scrolls to its end; a failure is ignored.
void AddLog(QPlainTextEdit* log, const QString& line);

// Counts the rows of the list's email table and stores the count as the list's
// rec_count, with today's date as its update_time. The count. Throws AppError.
// A big table is counted a slice of rows at a time, `pause` called between slices.
qint64 UpdateRecCount(qint64 listid, const std::function<void()>& pause = {});
// The same for a list database named by its connection string.
qint64 UpdateRecCount(const QString& listConnStr, qint64 listid, const std::function<void()>& pause = {});
