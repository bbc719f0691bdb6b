/*
 * Counts the mjob rows that refer to a maillist or message, on the caller's connection or on one
 * opened for that count.
 */
#include "common/JobUse.h"

#include "common/Connection.h"

qint64 JobsUsingMaillist(Connection& sys, qint64 listid)
{
    return sys.scalar(QStringLiteral("select count(*) from mjob where listid=?"), {listid}).toLongLong();
}

qint64 JobsUsingMessage(Connection& sys, qint64 msgid)
{
    return sys.scalar(QStringLiteral("select count(*) from mjob where msgid=?"), {msgid}).toLongLong();
}

qint64 JobsUsingMaillist(const QString& sysConnStr, qint64 listid)
{
    // A failed open throws, so an unreadable database never passes for zero jobs.
    Connection c(sysConnStr);
    return JobsUsingMaillist(c, listid);
}

qint64 JobsUsingMessage(const QString& sysConnStr, qint64 msgid)
{
    Connection c(sysConnStr);
    return JobsUsingMessage(c, msgid);
}
