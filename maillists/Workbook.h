#pragma once
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

// Workbooks without a spreadsheet program: FreeXL reads ".xls" files (in the reader
// program pelicanpost-xlsread, see WorkbookFile.h), libxlsxwriter writes new ".xlsx"
// files, and the desktop's spreadsheet program shows them. Every failure is thrown
// as AppError with a description the user can act on.

// Cells of one worksheet of an ".xls" workbook: the one that was active when the
// workbook was last saved, or the first one when the file does not say.
class WorkbookReader {
public:
    // `pause` is called every few tens of milliseconds while the workbook is read;
    // when it returns false the reading stops and the reader holds no cells.
    explicit WorkbookReader(const QString& path, const std::function<bool()>& pause = {});
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // The cell's value as text (row and column from 1); "" for an empty cell or one
    // outside the sheet. Whole numbers have no decimal part, other numbers their
    // shortest exact form, dates the short date form.
    QString cellText(int row, int column) const;

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    int sheetIndex() const { return m_sheet; }
    const QString& sheetName() const { return m_sheetName; }
    const QString& path() const { return m_path; }
    // True when `pause` stopped the reading.
    bool aborted() const { return m_aborted; }

private:
    static QString readerProgram();
    void parse(const QByteArray& answer);

    QString m_path;
    QString m_sheetName;
    int m_sheet = 0;
    int m_rows = 0;
    int m_columns = 0;
    bool m_aborted = false;
    QHash<quint64, QString> m_cells;
    QHash<quint64, int> m_unreadable;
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
// A folder of this program's own below the system's temporary folder, made on
// first use; new workbooks are saved there.
QString temporaryFolder();
// Opens an existing workbook file in the desktop's spreadsheet program.
void showOnDesktop(const QString& path);
// The text a cell value of a given kind reads as (used by the reader).
QString numberText(double value);
}
