#include "messages/MailStore.h"

#include "common/Connection.h"

#include <QVariantList>

namespace {
// Boxes never touched give a null text; the row gets an empty text, not Null.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

void writeColumns(Connection& c, qint32 msgid, const MailFields& mail)
{
    c.execute(QStringLiteral("update mmsg set sendername=?, senderemail=?, subject=?, replyemail=?, format=?,"
                             " attach01=?, attach02=?, attach03=?, source=? where msgid=?"),
              {text(mail.sendername), text(mail.senderemail), text(mail.subject), text(mail.replyemail),
               text(mail.format), text(mail.attach01), text(mail.attach02), text(mail.attach03),
               text(mail.source), msgid});
}
}

namespace MailStore {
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
    return format == QLatin1String("TEXT") ? QStringLiteral("TEXT") : QStringLiteral("HTML");
}

qint32 insert(const QString& connStr, const MailFields& mail)
{
    Connection c(connStr);
    Transaction t(c);
    c.execute(QStringLiteral("insert into mmsg (subject) values (?)"), {text(mail.subject)});
    // Keys only grow, so the largest id of this subject is the row just added.
    const qint32 msgid =
        c.scalar(QStringLiteral("select max(msgid) from mmsg where subject =?"), {text(mail.subject)}).toInt();
    writeColumns(c, msgid, mail);
    t.commit();
    return msgid;
}

void update(const QString& connStr, qint32 msgid, const MailFields& mail)
{
    Connection c(connStr);
    writeColumns(c, msgid, mail);
}
}
