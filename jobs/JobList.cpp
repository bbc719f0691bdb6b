/*
 * Supplies the search selector's texts; their order must match the JobSearch constants, so index 4
 * is "Maillist ID equals".
 */
#include "jobs/JobList.h"

namespace JobSearch {
QStringList modeTexts()
{
    return {QStringLiteral("Show all"),
            QStringLiteral("Job name contains"),
            QStringLiteral("Maillist name contains"),
            QStringLiteral("Email subject contains"),
            QStringLiteral("Maillist ID equals"),
            QStringLiteral("Email ID equals")};
}
}
