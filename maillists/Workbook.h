#pragma once
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PipedProcess;

// Workbooks without a spreadsheet program: FreeXL reads ".xls" files (in the reader
// program pelicanpost-xlsread, see WorkbookFile.h), libxlsxwriter writes new ".xlsx"
// files, and the desktop's spreadsheet program shows them. Every failure is thrown
// as AppError with a description the user can act on.

// Cells of one worksheet of an ".xls" workbook: the one that was active when the
// workbook was last saved, or the first one when the file does not say. The cells
// come from the reader program as they are asked for, row after row, so a workbook
// of any size takes the memory of one row.
class WorkbookReader {
public:
    // One cell as read.
    struct Cell {
        // Whole numbers have no decimal part, other numbers their shortest exact form,
        // dates the short date form; a formula gives the result saved with it, an error
        // value its name ("#DIV/0!"); "" for an empty cell or one outside the sheet.
        QString text;
        // A text longer than a worksheet cell holds: its length, and no text.
        qint64 tooLong = 0;
        // A cell the reading library could not read: its error code.
        std::optional<int> unreadable;
    };

    // Only the first `columns` columns are read. `pause` is called every few tens of
    // milliseconds while the reader waits for the workbook; when it returns false the
    // reading stops and every cell not yet read is empty.
    WorkbookReader(const QString& path, int columns, const std::function<bool()>& pause = {});
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Row and column from 1. Rows are read in increasing order: once a later row was
    // asked for, an earlier one is gone (asking for it throws). Throws AppError when
    // the reader fails midway.
    const Cell& cell(int row, int column);
    // The cell's text; throws AppError for a cell that is unreadable or too long.
    QString cellText(int row, int column);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    int sheetIndex() const { return m_sheet; }
    const QString& sheetName() const { return m_sheetName; }
    const QString& path() const { return m_path; }
    // True when `pause` stopped the reading.
    bool aborted() const { return m_aborted; }

private:
    static QString readerProgram();
    [[noreturn]] void damaged();
    bool fill();
    QByteArrayView line();
    QByteArrayView data(QByteArrayView length, qsizetype limit);
    bool nextCell();
    void readTo(int row);

    QString m_path;
    std::function<bool()> m_pause;
    std::unique_ptr<PipedProcess> m_process;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_ended = false;  // every cell is in
    QString m_sheetName;
    int m_sheet = 0;
    int m_rows = 0;
    int m_columns = 0;
    int m_wanted = 0;  // columns asked for
    bool m_aborted = false;
    // The row in hand and the cell read beyond it.
    int m_row = 0;
    std::vector<Cell> m_cells;
    bool m_hasNext = false;
    int m_nextRow = 0;
    int m_nextColumn = 0;
    Cell m_next;
};

// A new workbook with one worksheet, saved as an ".xlsx" file into the program's
// temporary folder. Rows are streamed out as they are written (libxlsxwriter's
// constant-memory mode), so they must come in increasing order; a row before the
// last one written is refused.
class WorkbookWriter {
public:
    WorkbookWriter();
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Row and column from 1. Numbers are written as numbers, a value without a
    // value leaves the cell empty, everything else is written as its text.
    void writeCell(int row, int column, const QVariant& value);
    // A text given as UTF-8; an empty one leaves the cell empty.
    void writeText(int row, int column, QByteArrayView utf8);
    // Writes the file (once); its path.
    QString save();
    // Saves and opens the workbook in the desktop's spreadsheet program; its path.
    QString show();

    const QString& path() const { return m_path; }

private:
    void checkCell(int row, int column) const;
    void check(int error, int row, int column) const;

    QString m_path;
    int m_lastRow = 0;
    struct lxw_workbook* m_workbook = nullptr;
    struct lxw_worksheet* m_sheet = nullptr;
    bool m_saved = false;
};

namespace Workbook {
// A cell's text as a new workbook holds it: every "_xHHHH_" in it escaped, so that it
// reads back as itself and not as the character it would stand for.
QByteArray escapedCellText(QByteArrayView utf8);
// A folder of this program's own below the system's temporary folder, made on
// first use; new workbooks are saved there.
QString temporaryFolder();
// Opens an existing workbook file in the desktop's spreadsheet program.
void showOnDesktop(const QString& path);
// The text a cell value of a given kind reads as (used by the reader).
QString numberText(double value);
// Why a cell's text cannot be taken: "Column 3 holds 40000 characters, more than ...".
QString tooLongText(int column, qint64 length);
}
