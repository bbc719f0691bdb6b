#include "maillists/RecipientImport.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "maillists/RecordRoutines.h"
#include "maillists/Workbook.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QStringView>

#include <sqlite3.h>

namespace {
const QString kSource = QStringLiteral("Import");
constexpr qint64 kYieldMs = 40;
constexpr qsizetype kChunk = qsizetype(1) << 20;

// A bound text that is never Null: an empty field is stored as "".
const QString& text(const QString& value)
{
    static const QString empty = QStringLiteral("");
    return value.isNull() ? empty : value;
}

QString trimmedPiece(QStringView piece)
{
    return text(Trim(piece));
}

// The first CR or LF at or after `from`, or the buffer's size.
qsizetype lineEnd(const QByteArray& buffer, qsizetype from)
{
    const char* data = buffer.constData();
    const qsizetype size = buffer.size();
    for (qsizetype i = from; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r')
            return i;
    }
    return size;
}

[[noreturn]] void fileFailure(const QString& path, const QString& why, long number = ErrorNumber::FileAccess)
{
    throw AppError(number, kSource, QStringLiteral("The file %1 %2").arg(path, why));
}

// Counts, commits and yields for one run.
class Run {
public:
    Run(Connection& list, ImportObserver& observer)
        : m_observer(observer)
        , m_writer(list, [this](qint64 number, const RecipientFields& fields, const QString& error) {
            --m_totals.success;
            ++m_totals.fail;
            m_observer.refused(RecipientImport::logLine(number, fields, error));
        })
    {
        m_sinceYield.start();
    }

    void record(qint64 number, const RecipientFields& fields)
    {
        if (fields[0].isEmpty()) {
            ++m_totals.fail;
            return;
        }
        const QString error = m_writer.insert(number, fields);
        if (error.isEmpty()) {
            ++m_totals.success;
        } else {
            m_observer.refused(RecipientImport::logLine(number, fields, error));
            ++m_totals.fail;
        }
    }

    // A record that fails before it reaches the database.
    void refuse(qint64 number, const RecipientFields& fields, const QString& why)
    {
        m_observer.refused(RecipientImport::logLine(number, fields, why));
        ++m_totals.fail;
    }

    // After every record, empty lines included: true when the run is to stop.
    bool afterRecord()
    {
        if (m_sinceYield.elapsed() >= kYieldMs) {
            // A commit that checkpoints the write-ahead log takes tens of milliseconds
            // itself: the window gets its turn before it and after it.
            m_observer.yield();
            m_writer.commit();
            m_observer.counts(m_totals.success, m_totals.fail);
            m_observer.yield();
            m_sinceYield.restart();
        }
        return m_observer.aborted();
    }

    ImportTotals finish()
    {
        m_observer.yield();
        m_writer.commit();
        m_observer.counts(m_totals.success, m_totals.fail);
        return m_totals;
    }

private:
    ImportObserver& m_observer;
    ImportTotals m_totals;
    RecipientWriter m_writer;
    QElapsedTimer m_sinceYield;
};
}

// ===============================================================================

namespace RecipientImport {
QString separatorOf(const QString& comboText)
{
    return comboText == QLatin1String("TAB") ? QStringLiteral("\t") : comboText;
}

QString trimSpaces(const QString& value)
{
    return trimmedPiece(value);
}

RecipientFields splitLine(const QString& line, const QString& separator)
{
    RecipientFields fields;
    const QStringView whole(line);
    int i = 0;
    if (separator.isEmpty()) {
        fields[i++] = trimmedPiece(whole);
    } else {
        qsizetype start = 0;
        while (i < 7) {
            const qsizetype at = line.indexOf(separator, start);
            if (at < 0) {
                fields[i++] = trimmedPiece(whole.sliced(start));
                break;
            }
            fields[i++] = trimmedPiece(whole.sliced(start, at - start));
            start = at + separator.size();
        }
    }
    for (; i < 7; ++i)
        fields[i] = text(QString());
    return fields;
}

QString logLine(qint64 number, const RecipientFields& fields, const QString& error)
{
    QString line = QString::number(number);
    for (const QString& field : fields) {
        line += QLatin1Char('\t');
        const QString quoted = SqlQuote(field);
        if (quoted.size() <= kLoggedFieldCharacters) {
            line += quoted;
        } else {
            // A workbook's one shared text can stand in every row: a log of whole
            // fields would hold it once per refused row.
            qsizetype cut = kLoggedFieldCharacters;
            if (quoted.at(cut - 1).isHighSurrogate())
                --cut;
            line += QStringView(quoted).left(cut);
            line += QChar(0x2026);
        }
    }
    line += QLatin1Char('\t') + error;
    return line;
}

bool isWorkbookName(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char(' '))
        --end;
    const QStringView name = QStringView(path).left(end);
    return name.endsWith(QLatin1String(".xls")) || name.endsWith(QLatin1String(".XLS"));
}
}

// ===============================================================================

TextLineReader::TextLineReader(const QString& path, const std::function<bool()>& pause)
    : m_path(path)
    , m_file(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        fileFailure(path, QStringLiteral("does not exist."), ErrorNumber::FileNotFound);
    if (info.isDir())
        fileFailure(path, QStringLiteral("is a folder, not a file."));
    if (!m_file.open(QIODevice::ReadOnly))
        fileFailure(path, QStringLiteral("cannot be read: %1.").arg(m_file.errorString()));
    check(pause);
    if (m_eof)
        return;
    if (!m_file.seek(0))
        fileFailure(path, QStringLiteral("cannot be read: %1.").arg(m_file.errorString()));
    fill();
    if (m_buffer.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

// The whole file must be UTF-8 text without NUL characters.
void TextLineReader::check(const std::function<bool()>& pause)
{
    QElapsedTimer sincePause;
    sincePause.start();
    qint64 line = 1;
    qint64 badLine = 0; // the first line that is not UTF-8; a NUL anywhere still says "binary"
    int need = 0;       // continuation bytes still due
    uchar low = 0x80;
    uchar high = 0xBF;
    bool lastWasCr = false; // an LF right after a CR ends no further line
    bool first = true;
    for (;;) {
        const QByteArray chunk = m_file.read(kChunk);
        if (chunk.isEmpty()) {
            if (m_file.error() != QFileDevice::NoError)
                fileFailure(m_path, QStringLiteral("cannot be read: %1.").arg(m_file.errorString()));
            break;
        }
        if (pause && sincePause.elapsed() >= kYieldMs) {
            if (!pause()) {
                m_eof = true;
                return;
            }
            sincePause.restart();
        }
        if (first) {
            first = false;
            if (chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF"))
                fileFailure(m_path, QStringLiteral("is UTF-16 text. Save it as UTF-8 text and import it again."));
        }
        for (const char ch : chunk) {
            const auto c = static_cast<uchar>(ch);
            const bool afterCr = lastWasCr;
            lastWasCr = c == '\r';
            if (c == 0)
                fileFailure(m_path, QStringLiteral("is not a text file (it holds binary data)."));
            if (need > 0) {
                if (c >= low && c <= high) {
                    low = 0x80;
                    high = 0xBF;
                    --need;
                    continue;
                }
                if (badLine == 0)
                    badLine = line;
                need = 0;
                low = 0x80;
                high = 0xBF;
            }
            if (c < 0x80) {
                if (c == '\r' || (c == '\n' && !afterCr))
                    ++line;
            } else if (c >= 0xC2 && c <= 0xDF) {
                need = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 2;
                if (c == 0xE0)
                    low = 0xA0;
                else if (c == 0xED)
                    high = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                need = 3;
                if (c == 0xF0)
                    low = 0x90;
                else if (c == 0xF4)
                    high = 0x8F;
            } else if (badLine == 0) {
                badLine = line;
            }
        }
    }
    if (need != 0 && badLine == 0)
        badLine = line;
    if (badLine != 0)
        fileFailure(m_path, QStringLiteral("is not UTF-8 text (line %1). Save it as UTF-8 text and import it again.")
                                .arg(badLine));
}

bool TextLineReader::fill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const QByteArray more = m_file.read(kChunk);
    if (more.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError)
            fileFailure(m_path, QStringLiteral("cannot be read: %1.").arg(m_file.errorString()));
        m_eof = true;
        return false;
    }
    m_buffer += more;
    return true;
}

bool TextLineReader::next(QString& line)
{
    for (;;) {
        const qsizetype end = lineEnd(m_buffer, m_pos);
        if (end - m_pos > kMaxLineBytes)
            fileFailure(m_path, QStringLiteral("has a line longer than %1 MB (line %2).")
                                    .arg(kMaxLineBytes / (1024 * 1024))
                                    .arg(m_lineNumber + 1));
        // A CR at the end of the buffer waits for the next byte: it may be the CR of a CR LF.
        const bool ended = end < m_buffer.size() && (m_buffer.at(end) == '\n' || end + 1 < m_buffer.size() || m_eof);
        if (ended) {
            line = QString::fromUtf8(m_buffer.constData() + m_pos, end - m_pos);
            m_pos = end + 1;
            if (m_buffer.at(end) == '\r' && m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                ++m_pos;
            ++m_lineNumber;
            return true;
        }
        if (m_eof) {
            if (m_pos >= m_buffer.size())
                return false;
            line = QString::fromUtf8(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            m_pos = m_buffer.size();
            ++m_lineNumber;
            return true;
        }
        fill();
    }
}

// ===============================================================================

QString RecipientWriter::insertStatement()
{
    return QStringLiteral("insert into email (email, fname,lname,title, contact, company,memo) values (?,?,?,?,?,?,?)");
}

RecipientWriter::RecipientWriter(Connection& connection, LostRow lost)
    : m_connection(connection)
    , m_lost(std::move(lost))
{
    // Rows go straight to SQLite: binding through QSqlQuery costs more than the insert itself.
    const QVariant handle = connection.database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(handle.data());
}

RecipientWriter::~RecipientWriter()
{
    commit();
    sqlite3_finalize(m_insert);
}

QString RecipientWriter::execute(const RecipientFields& fields)
{
    if (!m_db)
        return QStringLiteral("The database driver gives no SQLite handle.");
    // A statement the database would not prepare (no email table, say) is
    // tried anew, so every record gets the database's own answer.
    if (!m_insert) {
        const QByteArray sql = insertStatement().toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_insert, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_insert);
            m_insert = nullptr;
            return OneLine(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
    }
    for (int i = 0; i < 7; ++i) {
        const QString& value = text(fields[i]);
        sqlite3_bind_text16(m_insert, i + 1, value.utf16(), int(value.size() * 2), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_insert);
    QString error;
    if (rc != SQLITE_DONE)
        error = OneLine(QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    return error;
}

QString RecipientWriter::insert(qint64 number, const RecipientFields& fields)
{
    if (!m_inTransaction) {
        try {
            m_connection.beginTransaction();
            m_inTransaction = true;
        } catch (const AppError&) {
            // Without a transaction every row stands alone.
        }
    }
    const QString error = execute(fields);
    if (error.isEmpty()) {
        if (m_inTransaction)
            m_pending.push_back({number, fields});
        return error;
    }
    // The refusal may have undone the whole group; keep what was stored before it.
    commit();
    return error;
}

void RecipientWriter::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    std::vector<Pending> rows;
    rows.swap(m_pending);
    try {
        m_connection.commit();
        return;
    } catch (const AppError&) {
    }
    try {
        m_connection.rollback();
    } catch (const AppError&) {
        // Already rolled back by the database.
    }
    replay(std::move(rows));
}

void RecipientWriter::replay(std::vector<Pending> rows)
{
    for (const Pending& row : rows) {
        const QString error = execute(row.fields);
        if (!error.isEmpty() && m_lost)
            m_lost(row.number, row.fields, error);
    }
}

// ===============================================================================

namespace RecipientImport {
ImportTotals importText(Connection& list, const QString& path, const QString& separator, ImportObserver& observer)
{
    TextLineReader reader(path, [&observer] {
        observer.yield();
        return !observer.aborted();
    });
    Run run(list, observer);
    try {
        qint64 number = 0;
        QString line;
        while (reader.next(line)) {
            ++number;
            if (!line.isEmpty())
                run.record(number, splitLine(line, separator));
            if (run.afterRecord())
                break;
        }
    } catch (...) {
        run.finish();
        throw;
    }
    return run.finish();
}

ImportTotals importWorkbook(Connection& list, const QString& path, ImportObserver& observer)
{
    // An abort while the workbook is read leaves it without rows.
    WorkbookReader book(path, 7, [&observer] {
        observer.yield();
        return !observer.aborted();
    });
    Run run(list, observer);
    try {
        for (int row = 2;; ++row) {
            RecipientFields fields;
            QString refusal;
            for (int column = 1; column <= 7; ++column) {
                const WorkbookReader::Cell& cell = book.cell(row, column);
                if (cell.tooLong > 0) {
                    // The row fails; the cells after this one are still read and shown.
                    if (refusal.isEmpty())
                        refusal = Workbook::tooLongText(column, cell.tooLong);
                    fields[column - 1] = text(QString());
                    continue;
                }
                fields[column - 1] = text(book.cellText(row, column));
                if (column == 1 && fields[0].isEmpty())
                    break;
            }
            if (fields[0].isEmpty() && refusal.isEmpty())
                break;
            if (refusal.isEmpty())
                run.record(row, fields);
            else
                run.refuse(row, fields, refusal);
            if (run.afterRecord())
                break;
        }
    } catch (...) {
        run.finish();
        throw;
    }
    return run.finish();
}
}
