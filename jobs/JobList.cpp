#include "jobs/JobList.h"

#include "common/AppError.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"

namespace JobSearch {
QStringList modeTexts()
{
    return {QStringLiteral("Show all"), QStringLiteral("Job name contains"), QStringLiteral("Maillist name contains"),
            QStringLiteral("Email subject contains"), QStringLiteral("Maillist ID equals"),
            QStringLiteral("Email ID equals")};
}
}

std::optional<Statement> jobListStatement(int mode, const QString& text)
{
    Statement s;
    s.sql = QStringLiteral("SELECT mjob.jobid, mjob.jobname, mjob.listid, mjob.msgid, mjob.progress, "
                           " mjob.success, mjob.failure, mjob.total, mjob.unsent, mjob.start_time, "
                           " mjob.end_time, mjob.last_mid, mlist.listname, mmsg.subject "
                           " FROM mmsg INNER JOIN (mlist INNER JOIN mjob ON mlist.listid = mjob.listid) ON "
                           " mmsg.msgid = mjob.msgid ");
    if (!text.isEmpty()) {
        switch (mode) {
        case JobSearch::JobNameContains:
        case JobSearch::MaillistNameContains:
        case JobSearch::SubjectContains: {
            static const char* const columns[] = {"", "mjob.jobname", "mlist.listname", "mmsg.subject"};
            s.sql += QStringLiteral(" where %1 like ? ").arg(QLatin1String(columns[mode]));
            s.params.append(QLatin1Char('%') + text + QLatin1Char('%'));
            break;
        }
        case JobSearch::MaillistIdEquals:
        case JobSearch::EmailIdEquals: {
            const std::optional<qint64> number = StrictInteger(text);
            if (!number)
                return std::nullopt;
            s.sql += mode == JobSearch::MaillistIdEquals ? QStringLiteral(" where mjob.listid = ? ")
                                                         : QStringLiteral(" where mjob.msgid = ? ");
            s.params.append(*number);
            break;
        }
        default:
            break;
        }
    }
    s.sql += QStringLiteral("  order by mjob.jobid desc ");
    return s;
}

QString stampOrZero(const QVariant& field)
{
    const QString text = NullToStr(field);
    if (text.trimmed().isEmpty())
        return QStringLiteral("0000/00/00 00:00:00");
    return text;
}

QStringList jobRowTexts(const Recordset& rs)
{
    // By position in the select: the engine may rename a column it met twice in the join.
    enum { jobid, jobname, listid, msgid, progress, success, failure, total, unsent, start_time, end_time, last_mid,
           listname, subject };
    const auto text = [&rs](int column) { return NullToStr(rs.value(column)); };
    const auto number = [&rs](int column) { return QString::number(rs.value(column).toLongLong()); };
    QStringList texts;
    texts.reserve(JobColumn::Count);
    texts << text(jobname) << number(jobid) << text(progress) << number(total) << number(unsent) << number(success)
          << number(failure) << stampOrZero(rs.value(start_time)) << stampOrZero(rs.value(end_time)) << text(listname)
          << number(listid) << text(subject) << number(msgid) << number(last_mid);
    return texts;
}

Statement jobRowUpdateStatement(const QStringList& rowTexts)
{
    // An empty cell is stored as an empty text, never as no value.
    const auto text = [&rowTexts](int column) {
        const QString value = rowTexts.value(column);
        return value.isNull() ? QStringLiteral("") : value;
    };
    const auto number = [&rowTexts](int column, const char* caption) -> QVariant {
        const std::optional<qint64> value = StrictInteger(rowTexts.value(column));
        if (!value)
            throw AppError(13, QStringLiteral("UpdateJobRow"),
                           QStringLiteral("Type mismatch: \"%1\" is not a number in the column %2.")
                               .arg(rowTexts.value(column), QLatin1String(caption)));
        return *value;
    };
    Statement s;
    s.sql = QStringLiteral("update mjob set last_mid = ?, start_time = ?, end_time = ?, progress = ?, "
                           "total = ?, success = ?, failure = ?, unsent = ? where jobid = ?");
    s.params = {number(JobColumn::LastSentId, "Last Sent ID"),
                text(JobColumn::Start),
                text(JobColumn::End),
                text(JobColumn::Progress),
                number(JobColumn::Total, "Total"),
                number(JobColumn::Success, "Success"),
                number(JobColumn::Failed, "Failed"),
                number(JobColumn::Unsent, "Unsent"),
                number(JobColumn::JobId, "Job ID")};
    return s;
}
