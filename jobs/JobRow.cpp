/*
 * Converts a job row to and from a flat list of texts, and parses its ids.
 */
#include "jobs/JobRow.h"

#include "common/DbUtil.h"

std::optional<qint64> JobRow::listid() const
{
    return StrictInteger(sub(MaillistId));
}

std::optional<qint64> JobRow::msgid() const
{
    return StrictInteger(sub(EmailId));
}

QStringList JobRow::texts() const
{
    QStringList all{text};
    for (std::size_t n = 1; n < items.size(); ++n)
        all << items[n];
    return all;
}

JobRow JobRow::fromTexts(const QStringList& texts)
{
    JobRow row;
    row.text = texts.value(0);
    // Past the list's end value() gives an empty text, so short lists work.
    for (int n = 1; n < Count; ++n)
        row.sub(n) = texts.value(n);
    return row;
}
