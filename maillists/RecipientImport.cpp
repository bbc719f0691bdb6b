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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

QByteArrayView trimmedPiece(QByteArrayView piece)
{
    qsizetype first = 0;
    qsizetype last = piece.size();
    while (first < last && piece[first] == ' ')
        ++first;
    while (last > first && piece[last - 1] == ' ')
        --last;
    return piece.sliced(first, last - first);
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

}

// Copies the write-ahead log of a database into it, on a thread and a connection of
// its own, every few tens of milliseconds, while another connection writes: the
// writer's commits then only append to the log.
class WalCheckpointer {
public:
    explicit WalCheckpointer(sqlite3* writer)
    {
        const char* file = sqlite3_db_filename(writer, "main");
        if (!file || !*file
            || sqlite3_open_v2(file, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // Emptying the log at the end waits this long for a reader to finish, then leaves the rest.
        sqlite3_busy_timeout(m_db, 1000);
        m_thread = std::thread([this] { run(); });
    }
    ~WalCheckpointer()
    {
        if (!m_db)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        sqlite3_close(m_db);
    }
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    bool running() const { return m_db != nullptr; }
    // True when the log has grown long: the writer lets it be copied whole (drain()),
    // so that its next transaction begins the log anew.
    bool logIsLong() const { return m_frames.load() > kLongLogFrames; }

    // Copies all of the log, while no transaction is open, and returns when that is
    // done, calling `yield` meanwhile. At the end (`empty`) the log file is emptied too,
    // so the writer's close has neither pages to copy nor a large file to remove.
    void drain(const std::function<void()>& yield, bool empty)
    {
        if (!m_db)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_drain = empty ? Drain::Empty : Drain::Copy;
        }
        m_wake.notify_one();
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_drain == Drain::None)
                    return;
            }
            yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    enum class Drain { None, Copy, Empty };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_wake.wait_for(lock, std::chrono::milliseconds(kCheckpointMs),
                                [this] { return m_stop || m_drain != Drain::None; })
                && m_stop)
                return;
            const Drain drain = m_drain;
            lock.unlock();
            // As much as the log holds and no reader stands in the way of; the rest next time.
            int frames = 0;
            sqlite3_wal_checkpoint_v2(m_db, nullptr,
                                      drain == Drain::Empty ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                                      &frames, nullptr);
            m_frames = frames;
            lock.lock();
            if (drain != Drain::None)
                m_drain = Drain::None;
        }
    }

    static constexpr int kCheckpointMs = 50;
    static constexpr int kLongLogFrames = 8192;  // of a page each: 32 MB
    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<int> m_frames = 0;
    bool m_stop = false;
    Drain m_drain = Drain::None;
};

namespace {
int pragmaValue(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* statement = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Texts as UTF-8, and views of them.
struct Utf8Fields {
    explicit Utf8Fields(const RecipientFields& fields)
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            texts[i] = fields[i].toUtf8();
            bytes[i] = texts[i];
        }
    }
    std::array<QByteArray, 7> texts;
    RecipientBytes bytes;
};

// Counts, commits and yields for one run.
class Run {
public:
    explicit Run(ImportObserver& observer)
        : m_observer(observer)
    {
        m_sinceYield.start();
    }

    // The writer the records go to; set before the first record.
    void setWriter(RecipientWriter& writer) { m_writer = &writer; }
    // Called after each commit, whether or not it had to store rows again.
    void afterCommit(std::function<void()> committed) { m_committed = std::move(committed); }

    template <typename Fields>
    void record(qint64 number, const Fields& fields)
    {
        if (fields[0].isEmpty()) {
            ++m_totals.fail;
            return;
        }
        const QString error = m_writer->insert(number, fields);
        if (error.isEmpty()) {
            ++m_totals.success;
            return;
        }
        // The line is made while the fields still stand: a commit may read the group again.
        const QString line = RecipientImport::logLine(number, fieldsOf(fields), error);
        ++m_totals.fail;
        // The refusal may have undone the whole group: what was stored before it is
        // made durable, or stored again, before the log goes on.
        commit();
        m_observer.refused(line);
    }

    // A record that fails before it reaches the database.
    void refuse(qint64 number, const RecipientFields& fields, const QString& why)
    {
        m_observer.refused(RecipientImport::logLine(number, fields, why));
        ++m_totals.fail;
    }

    // A row that a failed commit lost and that could not be stored again.
    void lost(qint64 number, const RecipientFields& fields, const QString& error)
    {
        --m_totals.success;
        ++m_totals.fail;
        m_observer.refused(RecipientImport::logLine(number, fields, error));
    }

    // After every record, empty lines included: true when the run is to stop.
    bool afterRecord()
    {
        if (m_sinceYield.elapsed() >= kYieldMs) {
            // A commit may take a while of its own: the window gets its turn before it
            // and after it.
            m_observer.yield();
            commit();
            m_observer.counts(m_totals.success, m_totals.fail);
            m_observer.yield();
            m_writer->keepLogShort([this] { m_observer.yield(); });
            m_sinceYield.restart();
        }
        return m_observer.aborted();
    }

    ImportTotals finish()
    {
        m_observer.yield();
        m_writer->finish([this] { m_observer.yield(); });
        if (m_committed)
            m_committed();
        m_observer.counts(m_totals.success, m_totals.fail);
        return m_totals;
    }

private:
    void commit()
    {
        m_writer->commit();
        if (m_committed)
            m_committed();
    }

    static const RecipientFields& fieldsOf(const RecipientFields& fields) { return fields; }
    static RecipientFields fieldsOf(const RecipientBytes& fields) { return RecipientImport::toFields(fields); }

    ImportObserver& m_observer;
    ImportTotals m_totals;
    RecipientWriter* m_writer = nullptr;
    std::function<void()> m_committed;
    QElapsedTimer m_sinceYield;
};
}

// ===============================================================================

namespace RecipientImport {
QString separatorOf(const QString& comboText)
{
    return comboText == QLatin1String("TAB") ? QStringLiteral("\t") : comboText;
}

RecipientBytes splitLine(QByteArrayView line, QByteArrayView separator)
{
    RecipientBytes fields;
    int i = 0;
    if (separator.isEmpty()) {
        fields[i++] = trimmedPiece(line);
    } else {
        qsizetype start = 0;
        while (i < 7) {
            const qsizetype at = line.indexOf(separator, start);
            if (at < 0) {
                fields[i++] = trimmedPiece(line.sliced(start));
                break;
            }
            fields[i++] = trimmedPiece(line.sliced(start, at - start));
            start = at + separator.size();
        }
    }
    for (; i < 7; ++i)
        fields[i] = QByteArrayView();
    return fields;
}

RecipientFields toFields(const RecipientBytes& fields)
{
    RecipientFields texts;
    for (size_t i = 0; i < fields.size(); ++i)
        texts[i] = text(QString::fromUtf8(fields[i]));
    return texts;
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
    qint64 badLine = 0;  // the first line that is not UTF-8; a NUL anywhere still says "binary"
    int need = 0;  // continuation bytes still due
    uchar low = 0x80;
    uchar high = 0xBF;
    bool lastWasCr = false;  // an LF right after a CR ends no further line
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
        fileFailure(
            m_path,
            QStringLiteral("is not UTF-8 text (line %1). Save it as UTF-8 text and import it again.").arg(badLine));
}

bool TextLineReader::fill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_bufferStart += m_pos;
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

bool TextLineReader::next(QByteArrayView& line)
{
    for (;;) {
        const qsizetype end = lineEnd(m_buffer, m_pos);
        if (end - m_pos > kMaxLineBytes)
            fileFailure(m_path,
                        QStringLiteral("has a line longer than %1 MB (line %2).")
                            .arg(kMaxLineBytes / (1024 * 1024))
                            .arg(m_lineNumber + 1));
        // A CR at the end of the buffer waits for the next byte: it may be the CR of a CR LF.
        const bool ended = end < m_buffer.size() && (m_buffer.at(end) == '\n' || end + 1 < m_buffer.size() || m_eof);
        if (ended) {
            line = QByteArrayView(m_buffer.constData() + m_pos, end - m_pos);
            m_pos = end + 1;
            if (m_buffer.at(end) == '\r' && m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                ++m_pos;
            ++m_lineNumber;
            return true;
        }
        if (m_eof) {
            if (m_pos >= m_buffer.size())
                return false;
            line = QByteArrayView(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            m_pos = m_buffer.size();
            ++m_lineNumber;
            return true;
        }
        fill();
    }
}

void TextLineReader::rewind(const Position& position)
{
    if (!m_file.seek(position.offset))
        fileFailure(m_path, QStringLiteral("cannot be read: %1.").arg(m_file.errorString()));
    m_buffer.clear();
    m_bufferStart = position.offset;
    m_pos = 0;
    m_eof = false;
    m_lineNumber = position.lineNumber - 1;
}

// ===============================================================================

QString RecipientWriter::insertStatement()
{
    return QStringLiteral("insert into email (email, fname,lname,title, contact, company,memo) values (?,?,?,?,?,?,?)");
}

RecipientWriter::RecipientWriter(Connection& connection, LostRow lost)
    : RecipientWriter(connection, LostGroup())
{
    m_lost = std::move(lost);
}

RecipientWriter::RecipientWriter(Connection& connection, LostGroup lostGroup)
    : m_connection(connection)
    , m_lostGroup(std::move(lostGroup))
{
    // Rows go straight to SQLite: binding through QSqlQuery costs more than the insert itself.
    const QVariant handle = connection.database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(handle.data());
    if (m_db) {
        // The log is copied into the database beside the rows, not by the commits that
        // the window waits for.
        m_checkpoints = std::make_unique<WalCheckpointer>(m_db);
        if (m_checkpoints->running()) {
            m_autoCheckpoint = pragmaValue(m_db, "PRAGMA wal_autocheckpoint");
            sqlite3_wal_autocheckpoint(m_db, 0);
        }
    }
}

RecipientWriter::~RecipientWriter()
{
    commit();
    sqlite3_finalize(m_insert);
    if (m_checkpoints && m_checkpoints->running())
        sqlite3_wal_autocheckpoint(m_db, m_autoCheckpoint);
}

QString RecipientWriter::execute(const RecipientBytes& fields)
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
        // An empty field is "", never Null.
        const QByteArrayView value = fields[size_t(i)];
        sqlite3_bind_text(m_insert, i + 1, value.isEmpty() ? "" : value.data(), int(value.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(m_insert);
    QString error;
    if (rc != SQLITE_DONE)
        error = OneLine(QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    return error;
}

void RecipientWriter::beginGroup()
{
    if (m_inTransaction)
        return;
    try {
        m_connection.beginTransaction();
        m_inTransaction = true;
        m_first = 0;
    } catch (const AppError&) {
        // Without a transaction every row stands alone.
    }
}

QString RecipientWriter::insert(qint64 number, const RecipientBytes& fields)
{
    beginGroup();
    const QString error = execute(fields);
    if (error.isEmpty() && m_inTransaction) {
        if (m_first == 0)
            m_first = number;
        m_last = number;
    }
    return error;
}

QString RecipientWriter::insert(qint64 number, const RecipientFields& fields)
{
    const Utf8Fields utf8(fields);
    const QString error = insert(number, utf8.bytes);
    if (error.isEmpty() && m_inTransaction && !m_lostGroup)
        m_kept.push_back({number, fields});
    return error;
}

void RecipientWriter::finish(const std::function<void()>& yield)
{
    commit();
    if (m_checkpoints)
        m_checkpoints->drain(yield, true);
}

void RecipientWriter::keepLogShort(const std::function<void()>& yield)
{
    if (m_checkpoints && !m_inTransaction && m_checkpoints->logIsLong())
        m_checkpoints->drain(yield, false);
}

QString RecipientWriter::insertAlone(const RecipientBytes& fields)
{
    return execute(fields);
}

void RecipientWriter::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    const qint64 first = m_first;
    const qint64 last = m_last;
    std::vector<Kept> kept;
    kept.swap(m_kept);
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
    if (first == 0)
        return;
    if (m_lostGroup) {
        m_lostGroup(first, last);
        return;
    }
    for (const Kept& row : kept) {
        const Utf8Fields utf8(row.fields);
        const QString error = insertAlone(utf8.bytes);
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
    const QByteArray separatorBytes = separator.toUtf8();
    Run run(observer);
    // Where the lines after the last commit begin: a group that a failed commit lost
    // is read again from there, not kept in memory.
    TextLineReader::Position committed = reader.position();
    RecipientWriter writer(list, [&](qint64 first, qint64 last) {
        const TextLineReader::Position resume = reader.position();
        reader.rewind(committed);
        QByteArrayView line;
        while (reader.position().lineNumber <= last && reader.next(line)) {
            const qint64 number = reader.position().lineNumber - 1;
            if (number < first || line.isEmpty())
                continue;
            const RecipientBytes fields = splitLine(line, separatorBytes);
            if (fields[0].isEmpty())
                continue;
            const QString error = writer.insertAlone(fields);
            if (!error.isEmpty())
                run.lost(number, toFields(fields), error);
        }
        reader.rewind(resume);
    });
    run.setWriter(writer);
    run.afterCommit([&] { committed = reader.position(); });
    try {
        qint64 number = 0;
        QByteArrayView line;
        while (reader.next(line)) {
            ++number;
            if (!line.isEmpty())
                run.record(number, splitLine(line, separatorBytes));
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
    Run run(observer);
    // A workbook is read once: the writer keeps the rows of a group until its commit.
    RecipientWriter writer(list, [&run](qint64 number, const RecipientFields& fields, const QString& error) {
        run.lost(number, fields, error);
    });
    run.setWriter(writer);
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
