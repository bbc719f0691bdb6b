#include "maillists/RecipientStatements.h"

#include "common/Connection.h"

namespace RecipientStatements {

const std::array<Column, 9> columns = {{
    {"Email", "Email", "email", 4},
    {"Firstname", "Firstname", "fname", 2},
    {"Lastname", "Lastname", "lname", 2},
    {"Title", "Title", "title", 1},
    {"Contact", "Contact", "contact", 1},
    {"Company", "Company", "company", 2},
    {"Memo", "Memo", "memo", 2},
    {"Status", "Status", "status", 1},
    {"Fail Reason", "Reason", "remark", 4},
}};

namespace {
QStringList itemsAfter(const QString& first)
{
    QStringList items{first};
    for (const Column& c : columns)
        items << QLatin1String(c.item);
    return items;
}

// The fields keep the table's own names, so edits go back to the columns they came from;
// the grid shows the captions.
QString selectFromEmail()
{
    QStringList names;
    for (const Column& c : columns)
        names << QStringLiteral("email.") + QLatin1String(c.name);
    return QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from email ");
}

bool isEntry(int index)
{
    return index >= 1 && index <= static_cast<int>(columns.size());
}
}

QStringList searchItems()
{
    return itemsAfter(QStringLiteral("-- Search By --"));
}

QStringList sortItems()
{
    return itemsAfter(QStringLiteral("-- Sort By --"));
}

Statement load()
{
    return {selectFromEmail() + QStringLiteral("Order by mid"), {}};
}

QString containsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

Statement search(int searchIndex, const QString& text, int sortIndex)
{
    Statement s{selectFromEmail(), {}};
    if (isEntry(searchIndex) && !text.isEmpty()) {
        const Column& c = columns[static_cast<size_t>(searchIndex - 1)];
        s.sql += QStringLiteral(" where upper(email.") + QLatin1String(c.name)
               + QStringLiteral(") like upper(?) escape '\\'");
        s.params << containsPattern(text);
    }
    // By name rather than by number: the snapshot's hidden key shifts the select list's numbers.
    if (isEntry(sortIndex))
        s.sql += QStringLiteral(" order by email.")
               + QLatin1String(columns[static_cast<size_t>(sortIndex - 1)].name);
    return s;
}

void deleteAll(const QString& dbfile)
{
    Connection connection(dbfile);
    connection.execute(QStringLiteral("delete from email"));
}

Counts counts(Connection& list)
{
    Counts c;
    c.total = list.scalar(QStringLiteral("select count(*) from email ")).toLongLong();
    c.unsent = list.scalar(QStringLiteral("select count(*) from email where status is null ")).toLongLong();
    c.success = list.scalar(QStringLiteral("select count(*) from email where status='S' ")).toLongLong();
    c.failed = list.scalar(QStringLiteral("select count(*) from email where status='F' ")).toLongLong();
    return c;
}

void Counts::change(const QVariant& before, const QString& after)
{
    const auto is = [](const QVariant& value, const char* word) {
        return !value.isNull() && value.toString().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (before.isNull())
        --unsent;
    else if (is(before, "S"))
        --success;
    else if (is(before, "F"))
        --failed;
    if (after == QLatin1String("S"))
        ++success;
    else
        ++failed;
}

Statement passSelect(bool resend, qint64 resumePoint)
{
    if (resend)
        return {QStringLiteral("select * from email where status='F' order by mid"), {}};
    return {QStringLiteral("select * from email where mid > ? order by mid"), {resumePoint}};
}

Statement passCount(bool resend)
{
    return {resend ? QStringLiteral("select count(*) from email where status='F' ")
                   : QStringLiteral("select count(*) from email "),
            {}};
}

void SetMailStatus(Connection& list, qint64 mid, const QString& status, const QString& remark)
{
    list.checkNotMoved();
    // An empty remark is stored as an empty text, never as no value.
    list.execute(QStringLiteral("update email set status=?, remark=? where mid=?"),
                 {status, remark.isNull() ? QStringLiteral("") : remark, mid});
}

void clearStatuses(Connection& list)
{
    list.execute(QStringLiteral("update email set status=null"));
}
}
