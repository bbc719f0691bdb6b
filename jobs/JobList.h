#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class Recordset;

// The job list's columns: column 0 is the row's own text (the job name); column k
// is sub-item k.
namespace JobColumn {
constexpr int JobName = 0;
constexpr int JobId = 1;
constexpr int Progress = 2;
constexpr int Total = 3;
constexpr int Unsent = 4;
constexpr int Success = 5;
constexpr int Failed = 6;
constexpr int Start = 7;
constexpr int End = 8;
constexpr int Maillist = 9;
constexpr int MaillistId = 10;
constexpr int Subject = 11;
constexpr int EmailId = 12;
constexpr int LastSentId = 13;
constexpr int Count = 14;
}

// The search modes of the job list's search bar, in the order of its selector.
namespace JobSearch {
constexpr int ShowAll = 0;
constexpr int JobNameContains = 1;
constexpr int MaillistNameContains = 2;
constexpr int SubjectContains = 3;
constexpr int MaillistIdEquals = 4;
constexpr int EmailIdEquals = 5;
QStringList modeTexts();
}

struct Statement {
    QString sql;
    QVariantList params;
};

// The select behind the job list for a search mode and a trimmed search text;
// nullopt when the mode wants a number and the text is none.
std::optional<Statement> jobListStatement(int mode, const QString& text);

// What a job list row shows of the current record of that select.
QStringList jobRowTexts(const Recordset& rs);
// A start or end stamp as the list shows it: none gives "0000/00/00 00:00:00".
QString stampOrZero(const QVariant& field);

// The write-back of a row's texts (JobColumn::Count of them) to its mjob row.
// Throws AppError when a column that holds a number holds something else.
Statement jobRowUpdateStatement(const QStringList& rowTexts);
