#pragma once
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class WalCheckpointer;

// Recipients read from a delimited text file or a workbook into a list's email table.

// email, fname, lname, title, contact, company, memo, in this order.
using RecipientFields = std::array<QString, 7>;
// The same fields as UTF-8, seen where they lie (in a line of a file, say).
using RecipientBytes = std::array<QByteArrayView, 7>;

namespace RecipientImport {
// The separator the combo's text stands for: "TAB" is one tab, anything else itself.
QString separatorOf(const QString& comboText);
// The line's first seven pieces at every occurrence of the separator, each trimmed
// of spaces; missing pieces are empty. An empty separator keeps the line whole.
// Both are UTF-8, so a piece never splits a character.
RecipientBytes splitLine(QByteArrayView line, QByteArrayView separator);
RecipientFields toFields(const RecipientBytes& fields);
// The error log's line of a refused record: its number, then the seven values with
// their single quotes doubled, then the error text, all separated by tabs. A value
// longer than kLoggedFieldCharacters shows that many characters and "…".
QString logLine(qint64 number, const RecipientFields& fields, const QString& error);
constexpr qsizetype kLoggedFieldCharacters = 100;
// True when a chosen file is read as a workbook: its name, without trailing
// spaces, ends in ".xls" or ".XLS".
bool isWorkbookName(const QString& path);
}

// The lines of a text file; a line ends at CR LF, at LF or at a lone CR. The whole file is
// checked first, so a file that is binary or not UTF-8 text is refused before a
// single record is imported. Failures are thrown as AppError.
class TextLineReader {
public:
    // `pause` is called every few tens of milliseconds while the file is checked;
    // when it returns false the check stops and the reader gives no lines.
    explicit TextLineReader(const QString& path, const std::function<bool()>& pause = {});
    // The next line, UTF-8 without its line end, valid until the next call; false at
    // the end of the file.
    bool next(QByteArrayView& line);
    // Where the next line begins and its number (from 1), to go back to with rewind().
    struct Position {
        qint64 offset = 0;
        qint64 lineNumber = 0;
    };
    Position position() const { return {m_bufferStart + m_pos, m_lineNumber + 1}; }
    void rewind(const Position& position);

    static constexpr qsizetype kMaxLineBytes = qsizetype(64) * 1024 * 1024;

private:
    void check(const std::function<bool()>& pause);
    bool fill();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;  // where the buffer's first byte lies in the file
    qsizetype m_pos = 0;
    bool m_eof = false;
    qint64 m_lineNumber = 0;
};

// Inserts records on one open list connection, bound as UTF-8. Rows are grouped in
// transactions that the caller ends with commit() (at least every few tens of
// milliseconds, before it stops, and after a row was refused, which may have undone
// its group). A commit that fails takes its group along; the rows are then stored
// again one by one, from rows the writer kept or from the caller's source.
class RecipientWriter {
public:
    // Called for a row that insert() reported stored but that a failed commit lost
    // and that could not be stored again; with the error of that last attempt.
    using LostRow = std::function<void(qint64 number, const RecipientFields& fields, const QString& error)>;
    // Called when a failed commit lost the rows numbered `first` to `last` that
    // insert() reported stored (rows refused or skipped between them were not): the
    // caller reads them again and stores each with insertAlone().
    using LostGroup = std::function<void(qint64 first, qint64 last)>;

    // The writer keeps the rows of the open group, for sources that cannot be read twice.
    RecipientWriter(Connection& connection, LostRow lost);
    // The writer keeps nothing: the caller reads a lost group again.
    RecipientWriter(Connection& connection, LostGroup lostGroup);
    ~RecipientWriter();
    RecipientWriter(const RecipientWriter&) = delete;
    RecipientWriter& operator=(const RecipientWriter&) = delete;

    // "" when the row is stored, otherwise the database's error text on one line.
    QString insert(qint64 number, const RecipientBytes& fields);
    QString insert(qint64 number, const RecipientFields& fields);
    // The row in a transaction of its own, outside any group.
    QString insertAlone(const RecipientBytes& fields);
    // Makes every row stored so far durable. Never throws.
    void commit();
    // Commits, and copies the write-ahead log into the database, calling `yield` while
    // that takes: closing the connection afterwards keeps the window waiting no longer.
    void finish(const std::function<void()>& yield);
    // Between groups: when the log has grown long, lets it be copied whole (calling
    // `yield` meanwhile), so that the next group begins it anew rather than the log
    // growing as long as the list.
    void keepLogShort(const std::function<void()>& yield);

    static QString insertStatement();

private:
    struct Kept {
        qint64 number;
        RecipientFields fields;
    };
    QString execute(const RecipientBytes& fields);
    void beginGroup();

    Connection& m_connection;
    LostRow m_lost;
    LostGroup m_lostGroup;
    struct sqlite3* m_db = nullptr;
    struct sqlite3_stmt* m_insert = nullptr;
    bool m_inTransaction = false;
    qint64 m_first = 0;  // the numbers of the group's first and last rows
    qint64 m_last = 0;
    std::vector<Kept> m_kept;
    std::unique_ptr<WalCheckpointer> m_checkpoints;
    int m_autoCheckpoint = 0;  // the connection's own, given back at the end
};

// What a run tells its window. A run calls yield() at least every 40 ms (after the
// record in hand), before and after each commit, and asks aborted() after every record.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    virtual void counts(qint64 success, qint64 fail) = 0;
    virtual void refused(const QString& logLine) = 0;
    virtual void yield() = 0;
    virtual bool aborted() = 0;
};

struct ImportTotals {
    qint64 success = 0;
    qint64 fail = 0;
};

namespace RecipientImport {
// One run over a text file, a workbook. Either returns the totals (also after an
// abort) or throws AppError after every row so far was committed and the observer
// was given the counts reached.
ImportTotals importText(Connection& list, const QString& path, const QString& separator, ImportObserver& observer);
ImportTotals importWorkbook(Connection& list, const QString& path, ImportObserver& observer);
}
