/*
 * Holds the SQL for the mjob table and converts between its records and JobRow values. The reads
 * share one joined select whose column order rowOf relies on, so a list search and the lookup of a
 * single job build their rows the same way. A write first turns the row into a checked statement
 * and then runs it, on the caller's connection or on one opened for the call. Nothing is cached
 * between calls.
 */
#include "jobs/JobStore.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"
#include "jobs/JobList.h"

namespace {
// The inner joins drop a job whose maillist or message row no longer exists, so such a job is
// neither listed nor found. The column order is that of the enum in rowOf; change the two
// together.
const QString kListSelect = QStringLiteral(
    "SELECT mjob.jobid, mjob.jobname, mjob.listid, mjob.msgid, mjob.progress, "
    " mjob.success, mjob.failure, mjob.total, mjob.unsent, mjob.start_time, "
    " mjob.end_time, mjob.last_mid, mlist.listname, mmsg.subject "
    " FROM mmsg INNER JOIN (mlist INNER JOIN mjob ON mlist.listid = mjob.listid) ON "
    " mmsg.msgid = mjob.msgid ");

std::vector<JobRow> rowsOf(Recordset& rs)
{
    std::vector<JobRow> rows;
    rows.reserve(static_cast<std::size_t>(rs.RecordCount()));
    for (rs.MoveFirst(); !rs.eof(); rs.MoveNext())
        rows.push_back(JobStore::rowOf(rs));
    return rows;
}
}

namespace JobStore {
// Builds the list select with the search text as a bound parameter, not as part of the SQL. An
// empty text, or a mode the switch does not name, adds no condition. MaillistIdEquals with "12"
// adds "where mjob.listid = ?" and the parameter 12.
std::optional<Statement> searchStatement(int mode, const QString& text)
{
    Statement s;
    s.sql = kListSelect;
    if (!text.isEmpty()) {
        switch (mode) {
        case JobSearch::JobNameContains:
        case JobSearch::MaillistNameContains:
        case JobSearch::SubjectContains: {
            // The mode itself is the index, so the three modes handled here have to be 1, 2 and 3
            // in this order; the empty entry only fills place 0.
            static const char* const columns[] = {"", "mjob.jobname", "mlist.listname", "mmsg.subject"};
            s.sql += QStringLiteral(" where ") + ContainsCondition(QLatin1String(columns[mode])) + QLatin1Char(' ');
            s.params.append(ContainsPattern(text));
            break;
        }
        case JobSearch::MaillistIdEquals:
        case JobSearch::EmailIdEquals: {
            // Checked before any database access, so the caller can ask for a number instead of
            // getting an empty result.
            const std::optional<qint64> number = StrictInteger(text);
            if (!number)
                return std::nullopt;
            s.sql += mode == JobSearch::MaillistIdEquals ? QStringLiteral(" where mjob.listid = ? ")
                                                         : QStringLiteral(" where mjob.msgid = ? ");
            s.params.append(*number);
            break;
        }
        default: break;
        }
    }
    s.sql += QStringLiteral("  order by mjob.jobid desc ");
    return s;
}

std::optional<std::vector<JobRow>> search(Connection& sys, int mode, const QString& text)
{
    const std::optional<Statement> statement = searchStatement(mode, text);
    if (!statement)
        return std::nullopt;
    return rowsOf(*sys.select(statement->sql, statement->params));
}

std::optional<JobRow> find(qint64 jobid)
{
    Connection sys(ConnStr::sysFile());
    const std::vector<JobRow> rows = rowsOf(
        *sys.select(kListSelect + QStringLiteral(" where mjob.jobid = ? "), {jobid}));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// A field of blanks counts as no stamp too; any other text is passed on untrimmed.
QString stampOrZero(const QVariant& field)
{
    const QString text = NullToStr(field);
    if (text.trimmed().isEmpty())
        return QStringLiteral("0000/00/00 00:00:00");
    return text;
}

JobRow rowOf(const Recordset& rs)
{
    // By position in the select: the engine may rename a column it met twice in the join.
    enum {
        jobid,
        jobname,
        listid,
        msgid,
        progress,
        success,
        failure,
        total,
        unsent,
        start_time,
        end_time,
        last_mid,
        listname,
        subject
    };
    const auto text = [&rs](int column) { return NullToStr(rs.value(column)); };
    // A null or non-numeric field becomes "0" here, so a row read from mjob passes the number
    // checks in writeStatement when it is written back.
    const auto number = [&rs](int column) { return QString::number(rs.value(column).toLongLong()); };
    JobRow row;
    row.text = text(jobname);
    row.sub(JobRow::JobId) = number(jobid);
    row.sub(JobRow::Progress) = text(progress);
    row.sub(JobRow::Total) = number(total);
    row.sub(JobRow::Unsent) = number(unsent);
    row.sub(JobRow::Success) = number(success);
    row.sub(JobRow::Failed) = number(failure);
    row.sub(JobRow::Start) = stampOrZero(rs.value(start_time));
    row.sub(JobRow::End) = stampOrZero(rs.value(end_time));
    row.sub(JobRow::MaillistName) = text(listname);
    row.sub(JobRow::MaillistId) = number(listid);
    row.sub(JobRow::Subject) = text(subject);
    row.sub(JobRow::EmailId) = number(msgid);
    row.sub(JobRow::LastSentId) = number(last_mid);
    return row;
}

// Checks every number cell before any SQL runs, so a row is written whole or not at all. The job's
// name, maillist id and message id are not among the columns it changes.
Statement writeStatement(const JobRow& row)
{
    // An empty cell is stored as an empty text, never as no value.
    const auto text = [&row](int column) {
        const QString& value = row.sub(column);
        return value.isNull() ? QStringLiteral("") : value;
    };
    const auto number = [&row](int column, const char* caption) -> QVariant {
        const std::optional<qint64> value = StrictInteger(row.sub(column));
        if (!value)
            throw AppError(13, QStringLiteral("UpdateJobRow"),
                           QStringLiteral("Type mismatch: \"%1\" is not a number in the column %2.")
                               .arg(row.sub(column), QLatin1String(caption)));
        return *value;
    };
    Statement s;
    s.sql = QStringLiteral("update mjob set last_mid = ?, start_time = ?, end_time = ?, progress = ?, "
                           "total = ?, success = ?, failure = ?, unsent = ? where jobid = ?");
    // The order is that of the question marks in the update: last_mid first, jobid for the where
    // clause last.
    s.params = {number(JobRow::LastSentId, "Last Sent ID"),
                text(JobRow::Start),
                text(JobRow::End),
                text(JobRow::Progress),
                number(JobRow::Total, "Total"),
                number(JobRow::Success, "Success"),
                number(JobRow::Failed, "Failed"),
                number(JobRow::Unsent, "Unsent"),
                number(JobRow::JobId, "Job ID")};
    return s;
}

// For a caller that already has the connection open. The row is named by its jobid, so a job
// deleted in the meantime matches nothing and is not created again.
void write(Connection& sys, const JobRow& row)
{
    const Statement statement = writeStatement(row);
    sys.execute(statement.sql, statement.params);
}

// The statement is built before the file is opened, so a cell that fails its check throws without
// touching the database.
void write(const JobRow& row)
{
    const Statement statement = writeStatement(row);
    Connection sys(ConnStr::sysFile());
    sys.execute(statement.sql, statement.params);
}

// Only the name, the list and the message are given; the counts, stamps and progress are left to
// the table's own defaults.
void insert(const QString& jobname, qint64 listid, qint64 msgid)
{
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("insert into mjob (jobname,listid,msgid) values (?,?,?)"), {jobname, listid, msgid});
}

void rename(qint64 jobid, const QString& jobname)
{
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("update mjob set jobname=? where jobid=?"), {jobname, jobid});
}

void remove(Connection& sys, qint64 jobid)
{
    sys.execute(QStringLiteral("delete from  mjob where jobid=?"), {jobid});
}
}
