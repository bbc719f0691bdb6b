#pragma once
#include "maillists/Workbook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class Connection;

// What the two export windows (a whole maillist, the main window's recipient grid)
// have in common: the text form, the workbook rows, the rows of a list database,
// the save dialog and the pace at which a run lets the window breathe.

namespace RecipientExport {
// Which recipients of a list are exported.
enum class Filter { All, Success, Fail };
// The statement of a filter (no order: the rows come in the table's own order).
QString statement(Filter filter);
// "Email", "Firstname", ... "Memo": the first row of every exported workbook.
const QStringList& headerNames();
// The separator the combo's text stands for: "TAB" is one tab, anything else itself.
QByteArray separatorOf(const QString& comboText);
// The save dialog of both windows' "..." button; "" when the user cancels.
QString chooseFile(const QString& directory);
}

// The text form of both exports: the fields of a row joined by the separator, no
// quoting and no escaping (a value holding the separator or a line end is written
// as it is), every line ended by CR LF, UTF-8. To a file, or into memory for the clipboard.
class ExportTextWriter {
public:
    // The lines go to a new file beside `path`, which takes its place only when
    // close() is called: until then a file of that name stays as it was. (A device or
    // a pipe, which has no place to take, is written to as it is.) Throws AppError
    // when the file cannot be made.
    ExportTextWriter(const QString& path, QByteArray separator);
    // Collects the text in memory.
    explicit ExportTextWriter(QByteArray separator);
    // A file not closed is dropped: a run that failed leaves the old file in place.
    ~ExportTextWriter();
    ExportTextWriter(const ExportTextWriter&) = delete;
    ExportTextWriter& operator=(const ExportTextWriter&) = delete;

    void writeLine(std::span<const QByteArrayView> fields);
    void writeLine(const QStringList& fields);
    // Writes out what is left and puts the file in place; throws AppError when the
    // disk refuses (the old file then stays as it was).
    void close();
    // The text collected in memory.
    QString text() const { return QString::fromUtf8(m_buffer); }

private:
    void flush();

    QByteArray m_separator;
    QByteArray m_buffer;
    std::unique_ptr<QFileDevice> m_file;
};

// The workbook of both exports: row 1 holds the seven captions, recipient r (from 1)
// goes to row r + 1, its field k (from 0) to column k + 1; a field without a value
// leaves its cell empty.
class ExportWorkbookWriter {
public:
    // The new workbook with its header row; throws AppError.
    ExportWorkbookWriter();
    void writeRow(int recipient, std::span<const QByteArrayView> fields);
    // Saves the workbook, yielding to the event loop meanwhile, and opens it on the
    // desktop; throws AppError.
    void show();

private:
    WorkbookWriter m_book;
};

// The rows of a filter on one open list database, read one at a time, so a list of
// any length takes no more memory than one row. The count and the rows come from
// one snapshot of the database.
class ListExportRows {
public:
    // Throws AppError.
    ListExportRows(Connection& list, RecipientExport::Filter filter);
    ~ListExportRows();
    ListExportRows(const ListExportRows&) = delete;
    ListExportRows& operator=(const ListExportRows&) = delete;

    qint64 total() const { return m_total; }
    // Steps to the next row; false after the last. Throws AppError.
    bool next();
    // email, fname, lname, title, contact, company, memo of the row in hand, as UTF-8;
    // valid until the next step.
    std::span<const QByteArrayView> fields() const { return m_fields; }

private:
    void start(RecipientExport::Filter filter);
    void finish();
    [[noreturn]] void fail(const QString& what) const;

    Connection& m_list;
    struct sqlite3* m_db = nullptr;
    struct sqlite3_stmt* m_rows = nullptr;
    qint64 m_total = 0;
    int m_columns[7] = {};
    std::vector<QByteArrayView> m_fields;
    bool m_inTransaction = false;
};

// A run writes every record but hands the window the event loop (the status text,
// the Abort button) only every few milliseconds: a 100,000-row export would spend
// most of its time repainting otherwise.
class ExportPace {
public:
    ExportPace() { m_clock.start(); }
    // True when the window is due to be given the event loop; restarts the clock.
    bool due();

    // Milliseconds between yields; 0 yields after every record.
    static inline int intervalMs = 25;

private:
    QElapsedTimer m_clock;
};
