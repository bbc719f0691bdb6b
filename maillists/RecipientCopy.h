#pragma once
#include <QString>

class Connection;

// Recipients of one maillist copied into another (append and merge).

// What a copy tells its window. A copy calls yield() at least every 40 ms (after the
// row in hand) and asks aborted() after every row.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // Rows read from the source so far.
    virtual void progress(qint64 rowsRead) = 0;
    // A row the target refused, as its log line; every row before it is committed.
    virtual void refused(const QString& logLine) = 0;
    virtual void yield() = 0;
    virtual bool aborted() = 0;
};

struct CopyTotals {
    qint64 read = 0;
    qint64 success = 0;
    qint64 fail = 0;
};

namespace RecipientCopy {
// Copies the rows that list `sourceListid` holds when the copy starts, in mid order,
// into the email table of `target`: email, fname, lname, title, contact, company and
// memo, a field without value as an empty text; the target gives new mids and leaves
// status and remark without value. Rows go in transactions committed at least every
// 40 ms and before every refused row is reported. The totals, also after an abort;
// throws AppError when the source cannot be opened or read, with every row copied so
// far committed.
CopyTotals copyEmails(Connection& target, qint64 sourceListid, CopyObserver& observer);
}
