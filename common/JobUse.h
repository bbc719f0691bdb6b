#pragma once
#include <QString>

// How many jobs use a maillist or a message, read from the system database whose
// connection string is `sysConnStr`. A maillist or message that a job uses is not
// to be deleted.
qint64 JobsUsingMaillist(const QString& sysConnStr, qint64 listid);
qint64 JobsUsingMessage(const QString& sysConnStr, qint64 msgid);
