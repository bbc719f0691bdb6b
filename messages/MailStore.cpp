/*
 * Stores messages as rows of the mmsg table: adds, changes, reads, lists, copies and deletes them.
 * Each database function opens its own Connection, so calls share nothing but the MailStoreEvents
 * object. insert and update both write through writeColumns, and neither checks the fields: a
 * caller asks validationMessage first. Of the changes made here, only update is announced by the
 * saved signal.
 */
#include "messages/MailStore.h"

#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/JobUse.h"
#include "common/Recordset.h"

#include <QVariantList>

namespace {
// Boxes never touched give a null text; the row gets an empty text, not Null.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

void writeColumns(Connection& c, qint32 msgid, const MailFields& mail)
{
    // Values are bound by position, so a new column needs its place in both lists, before msgid.
    // The columns encode and priority are not named and keep what they hold. A msgid without a row
    // changes nothing.
    c.execute(QStringLiteral("update mmsg set sendername=?, senderemail=?, subject=?, replyemail=?, format=?,"
                             " attach01=?, attach02=?, attach03=?, source=? where msgid=?"),
              {text(mail.sendername), text(mail.senderemail), text(mail.subject), text(mail.replyemail),
               text(mail.format), text(mail.attach01), text(mail.attach02), text(mail.attach03), text(mail.source),
               msgid});
}
}

MailStoreEvents& MailStoreEvents::instance()
{
    static MailStoreEvents events;
    return events;
}

namespace MailStore {
// Gives the message of the first check that fails, or an empty text when all pass. The address
// only has to contain an "@".
QString validationMessage(const MailFields& mail)
{
    if (mail.subject.isEmpty())
        return QStringLiteral("Subject cannot be empty !");
    if (mail.sendername.isEmpty())
        return QStringLiteral("Sender Name cannot be empty !");
    if (mail.senderemail.isEmpty())
        return QStringLiteral("Sender Email cannot be empty !");
    if (!mail.senderemail.contains(QLatin1Char('@')))
        return QStringLiteral("Invalid Sender Email !");
    return QString();
}

QString savedFormat(const QString& format)
{
    // The comparison is exact: "text", an empty format and a null one are all saved as HTML.
    return format == QLatin1String("TEXT") ? QStringLiteral("TEXT") : QStringLiteral("HTML");
}

qint32 insert(const QString& connStr, const MailFields& mail)
{
    Connection c(connStr);
    Transaction t(c);
    // The subject goes through text() here and in the query below, so a null one is stored and
    // looked up as an empty text. Comparing with Null would match no row and give the id 0.
    c.execute(QStringLiteral("insert into mmsg (subject) values (?)"), {text(mail.subject)});
    // Keys only grow, so the largest id of this subject is the row just added.
    const qint32 msgid =
        c.scalar(QStringLiteral("select max(msgid) from mmsg where subject =?"), {text(mail.subject)}).toInt();
    writeColumns(c, msgid, mail);
    // Committed only after writeColumns, so the row is not added with its subject alone.
    t.commit();
    return msgid;
}

void update(const QString& connStr, qint32 msgid, const MailFields& mail)
{
    {
        // The inner block ends the connection before the signal goes out, so a slot that reads the
        // message at once does not run while it is open.
        Connection c(connStr);
        writeColumns(c, msgid, mail);
    }
    emit MailStoreEvents::instance().saved(msgid);
}
}

namespace MailStore {
void read(const QString& connStr, qint32 msgid, MailFields& mail)
{
    // Declared outside the block because the row is read after the connection is gone.
    std::shared_ptr<Recordset> rs;
    {
        Connection c(connStr);
        rs = c.select(QStringLiteral("select * from mmsg where msgid=?"), {msgid});
    }
    rs->MoveFirst();
    const auto field = [&rs](const char* name) { return NullToStr(rs->value(QLatin1String(name))); };
    // All or nothing: a failed read never leaves half of another message behind.
    MailFields row;
    row.subject = field("subject");
    row.sendername = field("sendername");
    row.senderemail = field("senderemail");
    row.replyemail = field("replyemail");
    row.format = field("format");
    row.attach01 = field("attach01");
    row.attach02 = field("attach02");
    row.attach03 = field("attach03");
    row.source = field("source");
    mail = row;
}

std::shared_ptr<Recordset> list(const QString& connStr, int searchType, const QString& text)
{
    // The list shows no body: a few long ones would otherwise be read whole to show their subjects.
    const QString columns = QStringLiteral("select msgid, subject, sendername from mmsg");
    Connection c(connStr);
    if (text.isEmpty())
        return c.select(columns + QStringLiteral(" order by msgid "));
    // Any search type other than 0 looks in the sender's name. Only these two fixed names enter
    // the statement's text; the search text is bound as a value.
    const QString column = searchType == 0 ? QStringLiteral("subject") : QStringLiteral("sendername");
    return c.select(columns + QStringLiteral(" where %1 order by msgid").arg(ContainsCondition(column)),
                    {ContainsPattern(text)});
}

qint64 duplicate(const QString& connStr, qint64 msgid)
{
    Connection c(connStr);
    // The database copies the row itself, encode and priority included, and gives it a new msgid.
    // Copying a copy puts "Copy of " in front once more.
    const int added = c.execute(
        QStringLiteral("insert into mmsg (sendername, senderemail, format, replyemail, encode, priority, subject,"
                       " attach01, attach02, attach03, source)"
                       " select sendername, senderemail, format, replyemail, encode, priority,"
                       " 'Copy of ' || subject, attach01, attach02, attach03, source"
                       " from mmsg where msgid=?"),
        {msgid});
    // Without a row for msgid nothing is inserted, and 0 says so.
    return added > 0 ? c.lastInsertId() : 0;
}

Removal removeUnlessUsed(const QString& connStr, qint64 msgid)
{
    Connection c(connStr);
    Transaction t(c);
    // Counted in the same transaction as the delete, so both belong to one piece of work. The
    // early return has written nothing to commit.
    if (JobsUsingMessage(c, msgid) > 0)
        return Removal::InUse;
    c.execute(QStringLiteral("delete from mmsg where msgid =?"), {msgid});
    t.commit();
    // Also the answer when no row had this msgid.
    return Removal::Deleted;
}
}
