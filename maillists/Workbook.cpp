/*
 * Reads .xls workbooks through a separate reader process and writes .xlsx workbooks into a
 * temporary folder. The reader's constructor checks the file, starts the process and parses the
 * head of its answer; cell() then pulls cell records through readTo(), nextCell(), line() and
 * data(). That answer is a stream, and the writer flushes rows as it goes, so both need rows in
 * ascending order. When the pause callback stops a read, m_aborted is set and cells not yet read
 * come back empty. A written file outlives its writer after a successful save().
 */
#include "maillists/Workbook.h"

#include "common/AppError.h"
#include "common/Ui.h"
#include "maillists/PipedProcess.h"
#include "maillists/WorkbookFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTime>
#include <QUrl>

#include <freexl.h>
#include <xlsxwriter.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <memory>

namespace {
const QString kReaderSource = QStringLiteral("Workbook");
const QString kWriterSource = QStringLiteral("WorkbookWriter");
// How often the window gets its turn while the reader waits for the workbook.
constexpr qint64 kPauseMs = 40;

// Serves the codes sent back by the reader process as well as the header check in the constructor.
// Codes not listed here end as "damaged".
QString freexlErrorText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("the file does not exist");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return QStringLiteral("it is not an Excel 97-2003 workbook (.xls)");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return QStringLiteral("the file is incomplete or cannot be read");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("the file holds no workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("its text uses a character set that cannot be read");
    default: return QStringLiteral("the workbook is damaged");
    }
}

[[noreturn]] void readFailure(const QString& path, const QString& why, long number = ErrorNumber::FileAccess)
{
    throw AppError(number, kReaderSource, QStringLiteral("The workbook %1 cannot be read: %2.").arg(path, why));
}

// --- Cell texts ----------------------------------------------------------------

QString dateText(const char* text)
{
    // Parses the first ten characters, the yyyy-MM-dd part. A text that is no valid date is shown
    // as it came rather than lost.
    const QDate date = QDate::fromString(QString::fromLatin1(text).left(10), Qt::ISODate);
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString::fromUtf8(text);
}

QString dateTimeText(const char* text)
{
    // The whole text must match the pattern; otherwise it is passed through unchanged.
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? QLocale::system().toString(moment, QLocale::ShortFormat) : QString::fromUtf8(text);
}

QString timeText(const char* text)
{
    const QTime time = QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
    return time.isValid() ? QLocale::system().toString(time, QLocale::ShortFormat) : QString::fromUtf8(text);
}

// --- Writing -------------------------------------------------------------------

QString writerFailure(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}
}

// ===============================================================================

namespace Workbook {
// Has no row number and no full stop, because cellText() wraps it in a sentence that supplies
// both.
QString tooLongText(int column, qint64 length)
{
    return QStringLiteral("Column %1 holds %2 characters, more than the %3 a cell can hold")
        .arg(column)
        .arg(length)
        .arg(WorkbookFile::MaxCellCharacters);
}

// Whole numbers come out without a decimal point, so a cell holding 5.0 reads "5". Negative zero
// equals 0 and is replaced by plain 0.0, which avoids "-0".
QString numberText(double value)
{
    // Beyond 2^53 not every digit of a whole number is meaningful.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(value == 0 ? 0.0 : value, 'f', 0);
    // The shortest digits that read back as the same double, so 0.1 stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray escapedCellText(QByteArrayView utf8)
{
    // A reader takes "_x000D_" in a cell's text for a CR (the escape the writer itself
    // uses for control characters); such a text keeps its letters when the underscore
    // that starts it is escaped in turn, as "_x005F_".
    const auto isEscape = [&utf8](qsizetype at) {
        // An escape is seven bytes: underscore, x, four hex digits, underscore. The length test
        // comes first, so the subscripts stay inside the text.
        if (at + 7 > utf8.size() || utf8[at] != '_' || utf8[at + 1] != 'x' || utf8[at + 6] != '_')
            return false;
        // The cast matters: bytes of a multi-byte UTF-8 character can be negative as char, and
        // isxdigit() is undefined for those.
        for (qsizetype i = at + 2; i < at + 6; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(utf8[i])))
                return false;
        return true;
    };
    QByteArray out;
    out.reserve(utf8.size());
    // The inserted piece lacks its closing underscore because the original one follows it:
    // "a_x000D_b" becomes "a_x005F_x000D_b". Every byte is tested as a possible start, so an
    // underscore that ends one escape and starts the next is handled too.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (isEscape(i))
            out += "_x005F";
        out += utf8[i];
    }
    return out;
}

QString temporaryFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // One folder serves the whole process. It is looked for on disk at each call, since it may
    // have been deleted after it was made; a new one then replaces it.
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelicanpost-XXXXXX"));
        // The desktop's spreadsheet program may still be reading a workbook after we end.
        folder->setAutoRemove(false);
        if (!folder->isValid())
            throw AppError(ErrorNumber::FileAccess, kWriterSource,
                           QStringLiteral("No temporary folder can be made in %1: %2")
                               .arg(QDir::tempPath(), folder->errorString()));
    }
    return folder->path();
}

void showOnDesktop(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw AppError(ErrorNumber::FileNotFound, kReaderSource,
                       QStringLiteral("The workbook %1 does not exist.").arg(path));
    // The path is made absolute first, because a file URL built from a relative path would not
    // lead another program to the file.
    if (!ui().openOnDesktop(QUrl::fromLocalFile(info.absoluteFilePath())))
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("No spreadsheet program could open the workbook %1.").arg(path));
}
}

// Ends with the sheet's sizes known, with an exception, or early when `pause` stopped the reading.
// After an early return m_cells has no entries, so cell() answers with empty cells.
WorkbookReader::WorkbookReader(const QString& path, int columns, const std::function<bool()>& pause)
    : m_path(path)
    , m_pause(pause)
    , m_wanted(qMax(0, columns))
{
    const QFileInfo info(path);
    if (!info.exists())
        readFailure(path, QStringLiteral("the file does not exist"), ErrorNumber::FileNotFound);
    if (!info.isFile())
        readFailure(path, QStringLiteral("it is not a file"));
    {
        // Missing, unreadable, empty and foreign files are refused here with their own reasons,
        // before a process is started. A file shorter than eight bytes fails the comparison as
        // well.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            readFailure(path, probe.errorString());
        const QByteArray start = probe.read(8);
        if (start.isEmpty())
            readFailure(path, QStringLiteral("the file is empty"));
        if (start != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            readFailure(path, freexlErrorText(FREEXL_INVALID_CFBF_HEADER));
    }

    // The reading library may crash on a damaged file: it runs in a process of its own.
    m_process = std::make_unique<PipedProcess>();
    const QString program = readerProgram();
    if (!m_process->start(program, {info.absoluteFilePath(), QString::number(m_wanted)}))
        throw AppError(
            ErrorNumber::FileAccess, kReaderSource,
            QStringLiteral("The workbook reader %1 cannot be started: %2").arg(program, m_process->errorString()));
    // Copied, because line() returns a view into m_buffer and the next read may shift or
    // reallocate it.
    const QByteArray version = line().toByteArray();
    // Tested before the content: a stopped read gives an empty line, which would otherwise be
    // reported as a damaged workbook.
    if (m_aborted)
        return;
    if (version != "PPXL2")
        damaged();
    const QList<QByteArray> words = line().toByteArray().split(' ');
    if (m_aborted)
        return;
    auto number = [this](const QByteArray& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 0)
            damaged();
        return value;
    };
    // An answer of "E" and a code reports a failure. The code is believed when the process also
    // ended properly; otherwise the workbook counts as damaged. The two codes of WorkbookFile are
    // sorted out before the rest go to freexlErrorText().
    if (words.size() == 2 && words.at(0) == "E") {
        bool ok = false;
        const int code = words.at(1).toInt(&ok);
        if (!ok || !m_process->succeeded())
            damaged();
        if (code == WorkbookFile::PasswordProtected)
            readFailure(m_path, QStringLiteral("it is protected by a password"));
        if (code == WorkbookFile::NoWorksheet)
            readFailure(m_path, QStringLiteral("it holds no worksheet"));
        readFailure(m_path, freexlErrorText(code));
    }
    // The good answer is "S", the sheet, its rows, its columns and the byte length of its name, as
    // in "S 1 200 7 6". The name follows as counted data, so spaces in it do not disturb the
    // split.
    if (words.size() != 5 || words.at(0) != "S")
        damaged();
    m_sheet = number(words.at(1));
    m_rows = number(words.at(2));
    m_columns = number(words.at(3));
    m_sheetName = QString::fromUtf8(data(words.at(4), 1024));
    // With 7 columns wanted and 3 in the sheet, three cells are kept; cell() gives an empty one
    // for columns 4 to 7.
    m_cells.resize(size_t(qMin(m_wanted, m_columns)));
}

WorkbookReader::~WorkbookReader() = default;

// The program's own folder is searched before the build folder, and the error names the path in
// the first.
QString WorkbookReader::readerProgram()
{
    static const QString name = QStringLiteral("pelicanpost-xlsread");
    const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(PP_BUILD_PROGRAM_DIR)};
    for (const QString& folder : folders) {
        const QFileInfo program(folder + QLatin1Char('/') + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    throw AppError(ErrorNumber::FileNotFound, kReaderSource,
                   QStringLiteral("The workbook reader %1 is missing.").arg(folders.first() + QLatin1Char('/') + name));
}

// Does not return, since readFailure() throws; the callers' checks depend on that. The process is
// killed first so it does not go on running, and m_ended keeps later calls from reading its
// output.
void WorkbookReader::damaged()
{
    m_process->kill();
    m_ended = true;
    readFailure(m_path, QStringLiteral("the workbook is damaged"));
}

// More of the answer into the buffer; false when the reader's output ended or the
// reading was stopped.
bool WorkbookReader::fill()
{
    if (m_aborted)
        return false;
    // Used bytes are dropped once they make up half the buffer or more, so the bytes moved are
    // never more than those removed. At 600 used of 1000, 400 move. Views returned earlier by
    // line() or data() are no longer valid after this.
    if (m_at > 0 && m_at >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    if (m_process->read(m_buffer, m_pause, int(kPauseMs)))
        return true;
    // read() fails both at the end of the output and on a stop. Setting m_aborted here lets the
    // callers return quietly on a stop and report damage otherwise.
    if (m_process->stopped()) {
        m_aborted = true;
        m_ended = true;
    }
    return false;
}

// The next line of the answer, without its line end; empty when the reading was stopped.
QByteArrayView WorkbookReader::line()
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', m_at);
        if (end >= 0) {
            const QByteArrayView text(m_buffer.constData() + m_at, end - m_at);
            m_at = end + 1;
            return text;
        }
        // Every line of the answer is short; a long one is no answer.
        if (m_buffer.size() - m_at > 256)
            damaged();
        // Output that ends in the middle of a line means the process broke off its answer.
        if (!fill()) {
            if (m_aborted)
                return {};
            damaged();
        }
    }
}

// The data of a record: `length` bytes, at most `limit`, and a line end.
QByteArrayView WorkbookReader::data(QByteArrayView length, qsizetype limit)
{
    bool ok = false;
    const qsizetype size = length.toLongLong(&ok);
    if (!ok || size < 0 || size > limit)
        damaged();
    // One byte more than the data is needed for its line end: a value of 5 bytes waits for 6. As
    // the bytes are counted, a value may contain line ends itself.
    while (m_buffer.size() - m_at < size + 1) {
        if (!fill()) {
            if (m_aborted)
                return {};
            damaged();
        }
    }
    // A different byte here means that the stated length and the data disagree, and every later
    // record would be misread.
    if (m_buffer.at(m_at + size) != '\n')
        damaged();
    const QByteArrayView bytes(m_buffer.constData() + m_at, size);
    m_at += size + 1;
    return bytes;
}

// Reads the next cell of the answer into m_next; false after the last one.
bool WorkbookReader::nextCell()
{
    if (m_ended)
        return false;
    const QByteArray head = line().toByteArray();
    if (m_aborted)
        return false;
    // The "." line marks a complete answer. Output that ends without it is treated as damage by
    // line(), and a process that fails after sending it is caught here.
    if (head == ".") {
        m_ended = true;
        if (!m_process->succeeded())
            damaged();
        return false;
    }
    const QList<QByteArray> words = head.split(' ');
    // A cell record is "C", row, column, a one-character kind and the byte length of the value
    // that follows. The size test on the kind makes at(0) below valid.
    if (words.size() != 5 || words.at(0) != "C" || words.at(3).size() != 1)
        damaged();
    bool rowOk = false;
    bool columnOk = false;
    const int row = words.at(1).toInt(&rowOk);
    const int column = words.at(2).toInt(&columnOk);
    // Cells come in order, within the sheet and the columns asked for.
    if (!rowOk || !columnOk || row < 1 || row > m_rows || column < 1 || column > int(m_cells.size()) || row < m_nextRow
        || (row == m_nextRow && column <= m_nextColumn))
        damaged();
    const QByteArrayView value = data(words.at(4), WorkbookFile::MaxCellBytes);
    if (m_aborted)
        return false;
    // Kept for the order check of the next record and for readTo(), which files the cell by them.
    m_nextRow = row;
    m_nextColumn = column;
    m_next = Cell();
    auto number = [this](QByteArrayView text) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            damaged();
        return n;
    };
    switch (words.at(3).at(0)) {
    // Goes through a number and back, so text that is no integer is refused rather than shown.
    case WorkbookFile::Int: m_next.text = QString::number(number(value)); break;
    case WorkbookFile::Double: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            damaged();
        m_next.text = Workbook::numberText(d);
        break;
    }
    case WorkbookFile::Text: m_next.text = QString::fromUtf8(value); break;
    case WorkbookFile::Date: m_next.text = dateText(value.toByteArray().constData()); break;
    case WorkbookFile::DateTime: m_next.text = dateTimeText(value.toByteArray().constData()); break;
    case WorkbookFile::Time: m_next.text = timeText(value.toByteArray().constData()); break;
    // Stored rather than thrown, so a bad cell stops nothing unless cellText() is asked for it.
    case WorkbookFile::Unreadable: m_next.unreadable = int(number(value)); break;
    case WorkbookFile::TooLong:
        // A length within the limit contradicts the kind of the record, so the answer is not
        // believed.
        m_next.tooLong = number(value);
        if (m_next.tooLong <= WorkbookFile::MaxCellCharacters)
            damaged();
        break;
    default: damaged();
    }
    return true;
}

// Makes `row` the row in hand.
void WorkbookReader::readTo(int row)
{
    // Several columns of one row are served from m_cells without reading on.
    if (row == m_row)
        return;
    if (row < m_row)
        throw AppError(
            ErrorNumber::FileAccess, kReaderSource,
            QStringLiteral("Row %1 of the workbook %2 was asked for after row %3.").arg(row).arg(m_path).arg(m_row));
    m_row = row;
    // Cleared because a cell without a record in the answer must read as empty, not as the value
    // of the row before.
    for (Cell& c : m_cells)
        c = Cell();
    for (;;) {
        // A cell read too far waits in m_next. With cells in rows 2 and 5, asking for row 3 gives
        // an empty row and keeps the cell of row 5 until that row is asked for.
        if (!m_hasNext) {
            if (!nextCell())
                return;
            m_hasNext = true;
        }
        // The cell read last may lie beyond this row; one of an earlier row was not asked for.
        if (m_nextRow > row)
            return;
        if (m_nextRow == row)
            m_cells[size_t(m_nextColumn - 1)] = std::move(m_next);
        m_hasNext = false;
    }
}

// The bounds are tested before readTo(), so a request outside the sheet or the kept columns does
// not move the reader. The reference is good until another row is asked for, which overwrites
// m_cells.
const WorkbookReader::Cell& WorkbookReader::cell(int row, int column)
{
    static const Cell empty;
    if (row < 1 || column < 1 || row > m_rows || column > int(m_cells.size()))
        return empty;
    readTo(row);
    return m_cells[size_t(column - 1)];
}

// Turns a cell's stored error into an exception; a caller that wants to handle such a cell itself
// uses cell() and looks at unreadable and tooLong.
QString WorkbookReader::cellText(int row, int column)
{
    const Cell& c = cell(row, column);
    if (c.unreadable)
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("The cell in row %1, column %2 of the workbook %3 cannot be read: %4.")
                           .arg(row)
                           .arg(column)
                           .arg(m_path, freexlErrorText(*c.unreadable)));
    if (c.tooLong > 0)
        throw AppError(ErrorNumber::FileAccess, kReaderSource,
                       QStringLiteral("Row %1 of the workbook %2: %3.")
                           .arg(row)
                           .arg(m_path, Workbook::tooLongText(column, c.tooLong)));
    return c.text;
}

// -------------------------------------------------------------------------------

WorkbookWriter::WorkbookWriter()
{
    const QDir folder(Workbook::temporaryFolder());
    for (int n = 1;; ++n) {
        m_path = folder.filePath(QStringLiteral("Book%1.xlsx").arg(n));
        if (!QFileInfo::exists(m_path))
            break;
    }
    // Reserve the name, so a second writer of this program picks the next one.
    QFile reserve(m_path);
    // NewOnly makes the open fail if the name was taken after the exists() test, instead of
    // overwriting the other file.
    if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 cannot be created: %2").arg(m_path, reserve.errorString()));
    reserve.close();
    // Rows go to a temporary file as they are written, so a long list needs no more memory
    // than a short one; the price is that rows must come in increasing order.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(QFile::encodeName(m_path).constData(), &options);
    if (m_workbook)
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    // A destructor does not run for an object whose constructor throws, so the library's workbook
    // and the reserved file are cleared away here.
    if (!m_workbook || !m_sheet) {
        if (m_workbook)
            workbook_close(m_workbook);
        m_workbook = nullptr;
        QFile::remove(m_path);
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("A new workbook cannot be made (not enough memory)."));
    }
}

WorkbookWriter::~WorkbookWriter()
{
    // workbook_close() also frees the library's memory, so it is called even though the file is
    // deleted next. After save() this is skipped, as the workbook was closed there.
    if (!m_saved && m_workbook) {
        // Nothing is kept of a workbook that was never saved.
        workbook_close(m_workbook);
        QFile::remove(m_path);
    }
}

// Rows and columns count from 1 here and from 0 in the library, hence the "- 1" at each write.
// More cells in the last row are accepted; an earlier row is not, since it may already have been
// flushed.
void WorkbookWriter::checkCell(int row, int column) const
{
    if (m_saved)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 is already saved.").arg(m_path));
    if (row < 1 || row > LXW_ROW_MAX || column < 1 || column > LXW_COL_MAX)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("A worksheet has no cell in row %1, column %2.").arg(row).arg(column));
    if (row < m_lastRow)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("Row %1 comes after row %2 was written.").arg(row).arg(m_lastRow));
}

void WorkbookWriter::check(int error, int row, int column) const
{
    if (error != LXW_NO_ERROR)
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The cell in row %1, column %2 cannot be written: %3.")
                           .arg(row)
                           .arg(column)
                           .arg(writerFailure(static_cast<lxw_error>(error))));
}

void WorkbookWriter::writeCell(int row, int column, const QVariant& value)
{
    checkCell(row, column);
    // An empty value writes nothing and leaves m_lastRow alone, though its position was still
    // checked.
    if (!value.isValid() || value.isNull())
        return;
    // Numeric types become number cells. Dates become text in the system's short format, the form
    // in which the reader returns them. A string stays text even if it looks like a number, so
    // "007" keeps its zeros.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        m_lastRow = row;
        check(worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                     value.toDouble(), nullptr),
              row, column);
        return;
    case QMetaType::QDate:
        writeText(row, column, QLocale::system().toString(value.toDate(), QLocale::ShortFormat).toUtf8());
        return;
    case QMetaType::QDateTime:
        writeText(row, column, QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat).toUtf8());
        return;
    default: writeText(row, column, value.toString().toUtf8());
    }
}

void WorkbookWriter::writeText(int row, int column, QByteArrayView utf8)
{
    checkCell(row, column);
    if (utf8.isEmpty())
        return;
    m_lastRow = row;
    // The library wants a terminated string.
    const QByteArray text = Workbook::escapedCellText(utf8);
    check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                 text.constData(), nullptr),
          row, column);
}

QString WorkbookWriter::save()
{
    if (m_saved)
        return m_path;
    // workbook_close() frees the workbook even when it fails. The pointer is dropped and m_saved
    // set before the call, so the destructor does not close it a second time after the exception.
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr;
    m_saved = true;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_path);
        throw AppError(ErrorNumber::FileAccess, kWriterSource,
                       QStringLiteral("The workbook %1 cannot be saved: %2.").arg(m_path, writerFailure(error)));
    }
    return m_path;
}

// The workbook must be closed before another program can open a complete file. If no program opens
// it, the exception leaves the saved file in place.
QString WorkbookWriter::show()
{
    const QString path = save();
    Workbook::showOnDesktop(path);
    return path;
}
