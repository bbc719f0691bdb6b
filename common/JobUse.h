#pragma once
#include <QString>

class Connection;

// How many jobs use a maillist or a message, read from the system database whose
// connection string is `sysConnStr`. A maillist or message that a job uses is not
// to be deleted.
qint64 JobsUsingMaillist(const QString& sysConnStr, qint64 listid);
qint64 JobsUsingMessage(const QString& sysConnStr, qint64 msgid);
// The same on an open connection to the system database, for a check and a delete
// in one transaction.
qint64 JobsUsingMaillist(Connection& sys, qint64 listid);
qint64 JobsUsingMessage(Connection& sys, qint64 msgid);
