/*
 * Builds the SQL for the recipient grids and runs the statements that count a list, feed a sending
 * pass and record its results. One column table drives both the entries of the search and sort
 * boxes and the clauses made from them, so box index k means columns[k - 1]. Typed text goes into
 * the parameters, while the column names spliced into the SQL come from that table. Big lists are
 * walked by ranges of mid: counts() adds up fixed key ranges, and PassRecipients refills a small
 * vector, starting each time after the last mid it read.
 */
#include "maillists/RecipientStatements.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"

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
// The heading takes index 0, which makes a box's index equal to the column's number counted from
// 1; isEntry() and the "- 1" subscripts below rely on this.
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

// Accepts 1 to 9. The heading at 0 and the -1 of a box without a selection both mean no clause,
// and the subscripts columns[index - 1] stay in range.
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

Statement search(int searchIndex, const QString& text, int sortIndex)
{
    Statement s{selectFromEmail(), {}};
    if (isEntry(searchIndex) && !text.isEmpty()) {
        // Entry 6, for example, is columns[5], the company column.
        const Column& c = columns[static_cast<size_t>(searchIndex - 1)];
        s.sql += QStringLiteral(" where ") + ContainsCondition(QStringLiteral("email.") + QLatin1String(c.name));
        s.params << ContainsPattern(text);
    }
    // By name rather than by number: the snapshot's hidden key shifts the select list's numbers.
    if (isEntry(sortIndex))
        s.sql += QStringLiteral(" order by email.") + QLatin1String(columns[static_cast<size_t>(sortIndex - 1)].name);
    return s;
}

Statement grid(int searchEntry, const QString& text, int sortEntry)
{
    Statement s{
        QStringLiteral("select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] "
                       ",email.title as [Title] ,email.contact as [Contact] , email.company as [Company] "
                       ",email.memo as [Memo],email.status as [Status],email.remark as [Fail Reason] from email "),
        {}};
    if (isEntry(searchEntry) && !text.isEmpty()) {
        s.sql += QStringLiteral(" where ")
            + ContainsCondition(QStringLiteral("email.")
                                + QLatin1String(columns[static_cast<size_t>(searchEntry - 1)].name));
        s.params << ContainsPattern(text);
    }
    // The select list above has the nine columns in the order of the column table, so the entry
    // serves directly as the column number: entry 6 gives "order by 6", the company. Changing one
    // order without the other would sort by a column the box does not name.
    if (isEntry(sortEntry))
        s.sql += QStringLiteral(" order by %1").arg(sortEntry);
    return s;
}

// Works on a connection of its own that lasts for this one statement. The rec_count in mlist is
// not touched; UpdateRecCount() is what refreshes it.
void deleteAll(const QString& dbfile)
{
    Connection connection(dbfile);
    connection.execute(QStringLiteral("delete from email"));
}

Counts counts(Connection& list, const std::function<void()>& between)
{
    // A million rows take each count tens of milliseconds: slices of the key (the
    // rowid) take a few, all four counts in one reading.
    constexpr qint64 slice = 200000;
    Counts c;
    const QVariant first = list.scalar(QStringLiteral("select min(mid) from email"));
    const qint64 last = list.scalar(QStringLiteral("select max(mid) from email")).toLongLong();
    // Each slice is the range (from, from + slice], so it starts one below the smallest mid to
    // include that row. With mids 1 to 450000 the slices begin at 0, 200000 and 400000. In an
    // empty table min(mid) is null, the loop is not entered and all counts stay 0.
    for (qint64 from = first.toLongLong() - 1; !first.isNull() && from < last; from += slice) {
        // On the first turn `from` is still below the smallest mid, so nothing is called before
        // the first slice.
        if (between && from >= first.toLongLong())
            between();
        const std::shared_ptr<Recordset> rs = list.select(
            QStringLiteral("select count(*), sum(status is null), sum(status='S'), sum(status='F') from email "
                           "where mid > ? and mid <= ?"),
            {from, from + slice});
        // A range that falls in a gap of the keys gives null sums, which toLongLong() turns into
        // 0.
        rs->MoveFirst();
        c.total += rs->value(0).toLongLong();
        c.unsent += rs->value(1).toLongLong();
        c.success += rs->value(2).toLongLong();
        c.failed += rs->value(3).toLongLong();
    }
    return c;
}

// Keeps the counts in step with one written status without reading the table again; total does not
// change. A failed recipient that is resent successfully takes one from failed and adds one to
// success. Any `after` other than "S" counts as failed.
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

// A resend starts from the beginning of the list whatever the resume point is. The largest mid is
// fixed before the first slice is read, because readSlice() needs it as its upper bound. An empty
// list gives 0 here.
PassRecipients::PassRecipients(Connection& list, bool resend, qint64 resumePoint)
    : m_list(list)
    , m_resend(resend)
    , m_after(resend ? 0 : resumePoint)
    , m_last(list.scalar(QStringLiteral("select max(mid) from email")).toLongLong())
{
    readSlice();
}

void PassRecipients::readSlice()
{
    m_slice.clear();
    m_at = 0;
    // The slice was emptied first, so next() finds nothing and returns nullptr.
    if (m_after >= m_last) {
        m_finished = true;
        return;
    }
    // Continuing after the last mid rather than at a row offset keeps the pass in place while
    // statuses change: on a resend, rows that turn from "F" to "S" leave the selection, and an
    // offset would then jump over others. A row that fails again lies behind m_after and is not
    // read twice. For 1200 rows with mids from 1, a normal pass reads 1-500, 501-1000 and
    // 1001-1200.
    const std::shared_ptr<Recordset> rs = m_list.select(
        m_resend ? QStringLiteral("select * from email where mid > ? and mid <= ? and status='F' order by mid limit ?")
                 : QStringLiteral("select * from email where mid > ? and mid <= ? order by mid limit ?"),
        {m_after, m_last, kSlice});
    // Columns are found by name, since "select *" gives them in the table's own order. Without mid
    // or email a pass cannot work; a missing optional column gives an invalid QVariant in each
    // recipient instead.
    const auto column = [&rs, this](const char* name, bool required) {
        const int index = rs->fieldIndex(QLatin1String(name));
        if (index < 0 && required)
            throw AppError(ErrorNumber::NoSuchField, QStringLiteral("RunJob"),
                           QStringLiteral("The list database's email table has no %1 column (%2).")
                               .arg(QLatin1String(name), m_list.path()));
        return index;
    };
    const int mid = column("mid", true);
    const int email = column("email", true);
    const int others[] = {column("fname", false),   column("lname", false),   column("title", false),
                          column("contact", false), column("company", false), column("memo", false),
                          column("status", false)};
    const auto field = [&rs](int index) { return index < 0 ? QVariant() : rs->value(index); };
    m_slice.reserve(static_cast<std::size_t>(rs->RecordCount()));
    for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
        PassRecipient r;
        r.mid = rs->value(mid).toLongLong();
        r.email = rs->value(email);
        r.fname = field(others[0]);
        r.lname = field(others[1]);
        r.title = field(others[2]);
        r.contact = field(others[3]);
        r.company = field(others[4]);
        r.memo = field(others[5]);
        r.status = field(others[6]);
        m_slice.push_back(std::move(r));
    }
    // An empty slice can come before m_last is reached, for example when no later row has status
    // "F".
    if (m_slice.empty())
        m_finished = true;
    else
        m_after = m_slice.back().mid;
}

// The pointer leads into m_slice and holds until a call has to read the next slice, which clears
// the vector.
const PassRecipient* PassRecipients::next()
{
    if (m_at >= m_slice.size() && !m_finished)
        readSlice();
    if (m_at >= m_slice.size())
        return nullptr;
    return &m_slice[m_at++];
}

void SetMailStatus(Connection& list, qint64 mid, const QString& status, const QString& remark)
{
    // Tested before the write: where an open file can be deleted, the update may still succeed and
    // the result would vanish with the file.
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
