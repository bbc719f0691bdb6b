#pragma once
#include <QFile>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class Connection;

// Recipients read from a delimited text file or a workbook into a list's email table.

// email, fname, lname, title, contact, company, memo, in this order.
using RecipientFields = std::array<QString, 7>;

namespace RecipientImport {
// The separator the combo's text stands for: "TAB" is one tab, anything else itself.
QString separatorOf(const QString& comboText);
// Leading and trailing blanks (spaces only) removed.
QString trimSpaces(const QString& text);
// The line's first seven pieces at every occurrence of the separator, each trimmed
// of spaces; missing pieces are empty. An empty separator keeps the line whole.
RecipientFields splitLine(const QString& line, const QString& separator);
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
    // False at the end of the file.
    bool next(QString& line);

    static constexpr qsizetype kMaxLineBytes = qsizetype(64) * 1024 * 1024;

private:
    void check(const std::function<bool()>& pause);
    bool fill();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    qint64 m_lineNumber = 0;
};

// Inserts records on one open list connection. Rows are grouped in transactions that
// the caller ends with commit() (at least every few tens of milliseconds and before
// it stops); a refused row first makes every earlier row of its group durable.
class RecipientWriter {
public:
    // Called for a row that insert() reported stored but that a failed commit lost
    // and that could not be stored again; with the error of that last attempt.
    using LostRow = std::function<void(qint64 number, const RecipientFields& fields, const QString& error)>;

    RecipientWriter(Connection& connection, LostRow lost);
    ~RecipientWriter();
    RecipientWriter(const RecipientWriter&) = delete;
    RecipientWriter& operator=(const RecipientWriter&) = delete;

    // "" when the row is stored, otherwise the database's error text on one line.
    QString insert(qint64 number, const RecipientFields& fields);
    // Makes every row stored so far durable. Never throws.
    void commit();

    static QString insertStatement();

private:
    struct Pending {
        qint64 number;
        RecipientFields fields;
    };
    QString execute(const RecipientFields& fields);
    void replay(std::vector<Pending> rows);

    Connection& m_connection;
    LostRow m_lost;
    struct sqlite3* m_db = nullptr;
    struct sqlite3_stmt* m_insert = nullptr;
    bool m_inTransaction = false;
    std::vector<Pending> m_pending;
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
