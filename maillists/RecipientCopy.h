#pragma once
#include "maillists/RecipientImport.h"

#include <QString>

class Connection;

// Recipients of one maillist copied into another (append and merge). A copy tells its
// window what an import does (ImportObserver): the counts so far, each refused row, and
// it yields at least every 40 ms and asks for Abort after every row.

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
CopyTotals copyEmails(Connection& target, qint64 sourceListid, ImportObserver& observer);
}
