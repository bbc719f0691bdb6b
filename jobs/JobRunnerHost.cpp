/*
 * Turns a job row into the job list's column texts and builds the short captions for a run's
 * connection, recipient, outcome and counts; each function works only from the row or values it is
 * given.
 */
#include "jobs/JobRunnerHost.h"

QStringList JobRow::texts() const
{
    QStringList all{text};
    // Starts at 1 because items[0] is unused; the job name takes that place, so entry n of the
    // result is sub-item n.
    for (std::size_t n = 1; n < items.size(); ++n)
        all << items[n];
    return all;
}

namespace RunStatusText {
QString connecting(const QString& server, bool resend)
{
    return (resend ? QStringLiteral("Resend fail emails, connecting to ") : QStringLiteral("Connecting to ")) + server
        + QStringLiteral(" ... ");
}

QString recipient(const QString& address, bool resend)
{
    return (resend ? QStringLiteral(" Resend to ") : QStringLiteral(" Send to ")) + address;
}

QString lastStatus(bool success)
{
    return success ? QStringLiteral("Last Status : Success") : QStringLiteral("Last Status : Failed");
}

QString sent(const RunCounts& counts)
{
    return QStringLiteral("Sent:") + QString::number(counts.sent);
}

QString success(const RunCounts& counts)
{
    return QStringLiteral("Success:") + QString::number(counts.success);
}

QString failed(const RunCounts& counts)
{
    return QStringLiteral("Failed:") + QString::number(counts.failed);
}
}
