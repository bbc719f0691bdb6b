#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <array>
#include <functional>
#include <vector>

class Connection;

// The statements on a list's email table: what the recipient browser shows, with its
// search and sort, and emptying the list; what a pass selects, counts and writes;
// and the reset of a job's statuses. No window needed.
namespace RecipientStatements {

struct Column {
    const char* caption;  // the grid's caption
    const char* item;  // the entry in the search and sort boxes
    const char* name;  // the column of email
    int sixteenths;  // the width, in sixteenths of the grid's width
};
// In the order of the select list, so entry k of the boxes (from 1) is column k.
extern const std::array<Column, 9> columns;

// "-- Search By --" or "-- Sort By --", then the nine entries.
QStringList searchItems();
QStringList sortItems();

struct Statement {
    QString sql;
    QVariantList params;
};

// Every row in the order they were added.
Statement load();
// The rows whose chosen column contains the text (letter case ignored), in the chosen
// order. Entry 0 or an empty text searches nothing; entry 0 sorts by nothing. The text
// is matched as typed: a quote, "%" or "_" stands for itself.
Statement search(int searchIndex, const QString& text, int sortIndex);

// The main window's Maillist grid: every column under its caption, the rows whose
// column of search entry k contains the text, ordered by the grid's column k of the
// sort entry (0 for none).
Statement grid(int searchEntry, const QString& text, int sortEntry);

// Deletes every recipient of the list in one statement. Throws AppError.
void deleteAll(const QString& dbfile);

// How many recipients a list holds, and of them how many are unsent, sent and failed.
struct Counts {
    qint64 total = 0;
    qint64 unsent = 0;
    qint64 success = 0;
    qint64 failed = 0;
    // One recipient's status went from `before` (its stored value) to `after` ("S" or "F").
    void change(const QVariant& before, const QString& after);
};
// Counts the whole list, a slice of keys at a time with `between` called between
// slices, so a list of millions leaves the window answering. Throws AppError.
Counts counts(Connection& list, const std::function<void()>& between = {});

// One recipient as a pass sends to it.
struct PassRecipient {
    qint64 mid = 0;
    QVariant email, fname, lname, title, contact, company, memo, status;
};

// The recipients of a pass in ascending mid, the resume point being a mid: after
// the resume point on a normal pass, those whose status is "F" on a resend pass.
// They are read a slice at a time, so a pass of a million recipients starts at once
// and holds a slice; the set is the one of the moment it was opened (no later row).
class PassRecipients {
public:
    static constexpr int kSlice = 500;
    // Throws AppError, also when the list has no mid or no email column.
    PassRecipients(Connection& list, bool resend, qint64 resumePoint);
    // The next recipient, nullptr after the last. Throws AppError.
    const PassRecipient* next();

private:
    void readSlice();

    Connection& m_list;
    bool m_resend;
    qint64 m_after;  // the slices go on after this mid
    qint64 m_last;  // and end at the largest mid of the moment the pass opened
    std::vector<PassRecipient> m_slice;
    std::size_t m_at = 0;
    bool m_finished = false;
};

// Writes one recipient's status and remark as a statement of its own, outside
// any transaction, so every result is committed as soon as it is known and a
// pass killed at any moment loses none of them. Throws AppError, also when
// the list database was deleted or moved since the connection opened it.
void SetMailStatus(Connection& list, qint64 mid, const QString& status, const QString& remark);

// Every status back to none; the remarks stay. Throws AppError.
void clearStatuses(Connection& list);
}
