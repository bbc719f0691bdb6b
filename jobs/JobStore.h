#pragma once
#include "jobs/JobRow.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

class Connection;
class Recordset;

// Every statement on mjob, taking and giving JobRow values. Each throws AppError
// when the database refuses.
namespace JobStore {

struct Statement {
    QString sql;
    QVariantList params;
};

// The job list for a search mode (JobSearch) and a trimmed search text, newest
// job first; nullopt when the mode wants a number and the text is none.
std::optional<std::vector<JobRow>> search(Connection& sys, int mode, const QString& text);
// One job as the list shows it; nullopt when it is no longer stored.
std::optional<JobRow> find(qint64 jobid);

// Writes the row's state, counts, stamps and resume point to its mjob row.
void write(const JobRow& row);
void write(Connection& sys, const JobRow& row);

// The job editor's statements: a new job, and the one change an existing job allows.
void insert(const QString& jobname, qint64 listid, qint64 msgid);
void rename(qint64 jobid, const QString& jobname);
void remove(Connection& sys, qint64 jobid);

// The statements themselves, for those who test them.
std::optional<Statement> searchStatement(int mode, const QString& text);
// What a job list row shows of the current record of that select.
JobRow rowOf(const Recordset& rs);
// A start or end stamp as the list shows it: none gives "0000/00/00 00:00:00".
QString stampOrZero(const QVariant& field);
// Throws AppError when a column that holds a number holds something else.
Statement writeStatement(const JobRow& row);
}
