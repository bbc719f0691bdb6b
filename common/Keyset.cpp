/*
 * Reads a table's rows by rowid in two steps: first the keys that a select yields, then the fields
 * of given keys, a page at a time. Keyset::parse cuts the select into its list and its tail,
 * KeysetPages prepares one statement that fetches a page of keys, and RowCache holds rows up to a
 * limit and lets the longest unused go. readKeyset produces the keys and the first page together,
 * on a second thread with its own connection when the keys span a wide range.
 */
#include "common/Keyset.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/SqliteValues.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <future>
#include <sqlite3.h>

namespace {
const QString kSource = QStringLiteral("Recordset");

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// True when `word` stands at `at` as a whole word, in upper or lower case: "from" is found at 2 in
// "a from t", but not at 0 in "from_date". A position outside the text gives false, so callers
// need not check it.
bool wordAt(const QString& text, qsizetype at, QLatin1String word)
{
    return at >= 0 && at + word.size() <= text.size()
        && QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0
        && (at == 0 || !isWordChar(text.at(at - 1)))
        && (at + word.size() == text.size() || !isWordChar(text.at(at + word.size())));
}

// Where the quoted name or text opening at `at` ends (its closing character), or -1.
qsizetype quotedEnd(const QString& text, qsizetype at)
{
    const QChar open = text.at(at);
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    return text.indexOf(close, at + 1);
}

bool opensQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[');
}

// The first `word` outside quotes and brackets, from `from`; -1 when there is none.
qsizetype topLevelWord(const QString& text, qsizetype from, QLatin1String word)
{
    // A word inside parentheses belongs to a subquery: in "select (select max(x) from b), c from
    // a" the second "from" is the one returned.
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (opensQuote(c)) {
            // A doubled quote inside a text just opens the next run.
            i = quotedEnd(text, i);
            if (i < 0)
                return -1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && wordAt(text, i, word)) {
            return i;
        }
    }
    return -1;
}

// Doubling the inner quotes keeps such a name one identifier: a"b becomes "a""b".
QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

[[noreturn]] void failNative(sqlite3* db, const Connection& connection, const QString& what)
{
    throw AppError(db ? sqlite3_errcode(db) : 1, QStringLiteral("SQLite"),
                   QStringLiteral("%1 (in %2, statement: %3)")
                       .arg(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database handle"),
                            connection.path(), what));
}

// The caller owns the result and must finalize it before the connection closes. A text that holds
// no statement is a failure too, though SQLite reports none for it.
sqlite3_stmt* prepare(Connection& connection, const QString& sql)
{
    sqlite3* db = connection.handle();
    sqlite3_stmt* stmt = nullptr;
    // The length is given in bytes, two for each UTF-16 unit.
    if (!db || sqlite3_prepare16_v2(db, sql.utf16(), static_cast<int>(sql.size() * 2), &stmt, nullptr) != SQLITE_OK
        || !stmt) {
        sqlite3_finalize(stmt);
        failNative(db, connection, sql);
    }
    return stmt;
}

// While the event loop turns under a caller that waits, the windows closed meanwhile
// are let go only once the wait is over: a window must not go while its own routine
// waits on the stack.
class DeleteAfterTheWait : public QObject {
public:
    DeleteAfterTheWait() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeleteAfterTheWait() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const QPointer<QObject>& object : m_objects)
            if (object)
                object->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        // Swallowing the event puts the deletion off until the destructor asks for it again. The
        // QPointer turns null if the object dies some other way meanwhile, for instance with its
        // parent.
        m_objects.emplace_back(watched);
        return true;
    }

private:
    std::vector<QPointer<QObject>> m_objects;
};

// Runs `work` on a thread of its own while this thread waits: still for a moment,
// then turning its event loop (without user input) until the work is done.
template <class Work>
auto runAside(Work work) -> decltype(work())
{
    // Declared before `done`, and so destroyed after it: the future's destructor waits for the
    // thread, which therefore never wakes a loop that is gone.
    QEventLoop loop;
    auto done = std::async(std::launch::async, [&loop, &work] {
        struct Wake {
            QEventLoop& loop;
            // Sent from a destructor, so that the wait also ends when `work` throws. Being queued,
            // a quit that comes before exec() is not lost but handled once the loop turns.
            ~Wake() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } wake{loop};
        return work();
    });
    // Quick work ends here without the event loop turning, so no other handler of the program runs
    // in the middle of the caller.
    if (done.wait_for(std::chrono::milliseconds(Keyset::quietWaitMs)) != std::future_status::ready) {
        const DeleteAfterTheWait deletions;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // An exception thrown by the work is thrown again here, in the waiting thread.
    return done.get();
}
}

namespace Keyset {
// Cuts the statement at its outer "from": "select a, b from t where c=?" gives the list "a, b" and
// the tail "from t where c=?". Throws AppError when the statement does not have the plain form
// that the key reads rely on.
Statement parse(const QString& table, const QString& sql, const QVariantList& params)
{
    const QString text = sql.trimmed();
    const auto refuse = [&] {
        throw AppError(
            ErrorNumber::NotUpdatable, kSource,
            QStringLiteral("Only a plain select of the table %1 can be read by its key: %2").arg(table, sql));
    };
    static const QLatin1String selectWord("select");
    if (!wordAt(text, 0, selectWord))
        refuse();
    const qsizetype from = topLevelWord(text, selectWord.size(), QLatin1String("from"));
    if (from < 0)
        refuse();
    Statement s{table, text.mid(selectWord.size(), from - selectWord.size()).trimmed(), text.mid(from), params};
    // A distinct row may stand for several rows of the table, so it has no single key.
    if (s.list.isEmpty() || wordAt(s.list, 0, QLatin1String("distinct")))
        refuse();

    // The table itself right after "from", then nothing but a condition and an order.
    qsizetype at = from + 4;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    QString name;
    qsizetype end = at;
    if (at < text.size() && opensQuote(text.at(at))) {
        end = quotedEnd(text, at);
        if (end < 0)
            refuse();
        name = text.mid(at + 1, end - at - 1);
        ++end;
    } else {
        while (end < text.size() && isWordChar(text.at(end)))
            ++end;
        name = text.mid(at, end - at);
    }
    qsizetype next = end;
    while (next < text.size() && text.at(next).isSpace())
        ++next;
    // A comma or a join after the table would make a result row more than one row of it, and an
    // alias would hide the table name through which the rowid is read.
    if (name.compare(table, Qt::CaseInsensitive) != 0
        || (next < text.size() && !wordAt(text, next, QLatin1String("where"))
            && !wordAt(text, next, QLatin1String("order"))))
        refuse();
    return s;
}
}

// ---------------------------------------------------------------- the cache

const RowCache::Cells* RowCache::find(qint64 key)
{
    const auto found = m_rows.find(key);
    if (found == m_rows.end())
        return nullptr;
    // The new stamp is what protects a row from the next eviction; peek leaves it alone and can
    // therefore be const.
    found->second.used = ++m_clock;
    return &found->second.cells;
}

const RowCache::Cells* RowCache::peek(qint64 key) const
{
    const auto found = m_rows.find(key);
    return found == m_rows.end() ? nullptr : &found->second.cells;
}

void RowCache::put(qint64 key, Cells cells)
{
    // A key already held gets its cells replaced and its stamp renewed, without the cache growing.
    Entry& entry = m_rows[key];
    entry.cells = std::move(cells);
    entry.used = ++m_clock;
    if (m_rows.size() > m_limit)
        evict();
}

void RowCache::evict()
{
    // A quarter below the limit at once, so letting go is not paid on every row.
    const std::size_t keep = m_limit - m_limit / 4;
    // Only a limit of 0 leads here; the cut below would then be the end of the list, which cannot
    // be read.
    if (keep == 0) {
        m_rows.clear();
        return;
    }
    std::vector<quint64> uses;
    uses.reserve(m_rows.size());
    for (const auto& [key, entry] : m_rows)
        uses.push_back(entry.used);
    // With a limit of 100, keep is 75. The 101st row puts the cut at index 26, so the 26 oldest
    // stamps lie before it and their rows go. Each use takes a new clock value, so no two stamps
    // are equal and exactly 75 rows stay, the one just put among them.
    const auto cut = uses.end() - static_cast<std::ptrdiff_t>(keep);
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 oldestKept = *cut;
    for (auto it = m_rows.begin(); it != m_rows.end();)
        it = it->second.used < oldestKept ? m_rows.erase(it) : std::next(it);
}

// ---------------------------------------------------------------- pages

KeysetPages::KeysetPages(const QString& connectionString, const Keyset::Statement& statement, int pageRows)
    : m_connection(std::make_unique<Connection>(connectionString))
    , m_pageRows(std::max(1, pageRows))
{
    const QString table = quotedIdentifier(statement.table);
    // One mark for each key of a full page lets the same prepared statement serve every read:
    // three page rows give "in (?,?,?)".
    QStringList marks(m_pageRows, QStringLiteral("?"));
    const QString sql = QStringLiteral("select %1, %2.rowid from %2 where %2.rowid in (%3)")
                            .arg(statement.list, table, marks.join(QLatin1Char(',')));
    m_page = prepare(*m_connection, sql);
    // A parameter in the select list would take the first numbers and shift the keys. The
    // destructor does not run when a constructor throws, so the statement is finalized here, while
    // the connection is still open.
    if (sqlite3_bind_parameter_count(m_page) != m_pageRows) {
        sqlite3_finalize(m_page);
        m_page = nullptr;
        throw AppError(ErrorNumber::NotUpdatable, kSource,
                       QStringLiteral("A select list read by key takes no parameters: %1").arg(statement.list));
    }
    // The last column is the rowid added to the list, not a field.
    const int width = sqlite3_column_count(m_page) - 1;
    for (int c = 0; c < width; ++c)
        m_fields << QString(static_cast<const QChar*>(sqlite3_column_name16(m_page, c)));
}

KeysetPages::~KeysetPages()
{
    // Before the connection closes.
    sqlite3_finalize(m_page);
}

// Rows come in the order SQLite finds them, not in that of `keys`, and a key whose row has been
// deleted yields nothing. `take` must therefore go by the key it is handed, not by counting calls.
void KeysetPages::read(std::span<const qint64> keys, const std::function<void(qint64, RowCache::Cells&&)>& take)
{
    const int width = fieldCount();
    std::vector<SqliteValues::RecentTexts> recent(static_cast<size_t>(width));
    for (std::size_t first = 0; first < keys.size(); first += static_cast<std::size_t>(m_pageRows)) {
        const std::size_t count = std::min(keys.size() - first, static_cast<std::size_t>(m_pageRows));
        // A short last page fills its spare marks with null, which matches no rowid: six keys at
        // four a page bind two keys and two nulls in the second round. Otherwise keys of the
        // previous page would still be bound and their rows read twice.
        for (int i = 0; i < m_pageRows; ++i) {
            const int rc = static_cast<std::size_t>(i) < count ? sqlite3_bind_int64(m_page, i + 1, keys[first + i])
                                                               : sqlite3_bind_null(m_page, i + 1);
            if (rc != SQLITE_OK)
                failNative(m_connection->handle(), *m_connection, QString::fromUtf8(sqlite3_sql(m_page)));
        }
        int rc;
        while ((rc = sqlite3_step(m_page)) == SQLITE_ROW) {
            RowCache::Cells cells;
            cells.reserve(static_cast<size_t>(width));
            for (int c = 0; c < width; ++c)
                cells.push_back(SqliteValues::columnValue(m_page, c, recent[static_cast<size_t>(c)]));
            take(sqlite3_column_int64(m_page, width), std::move(cells));
        }
        // A statement must be reset before it can be bound again, after a failure as well, so this
        // comes ahead of the error check.
        sqlite3_reset(m_page);
        if (rc != SQLITE_DONE)
            failNative(m_connection->handle(), *m_connection, QString::fromUtf8(sqlite3_sql(m_page)));
    }
}

// ---------------------------------------------------------------- the keys

namespace {
// Keys from 5 to 14 give 10, whatever gaps lie between them. An empty table gives null, which
// reads as 0. `table` goes into the SQL as it stands, so it must already be quoted.
qint64 keySpan(Connection& connection, const QString& table)
{
    // Each a single min or max, which SQLite finds without a scan.
    return connection
        .scalar(QStringLiteral("select (select max(rowid) from %1) - (select min(rowid) from %1) + 1").arg(table))
        .toLongLong();
}

// The keys and the first page of rows, on the connection of `pages`, from one snapshot.
KeysetStart readKeys(KeysetPages& pages, const Keyset::Statement& statement, qint64 span)
{
    Connection& connection = pages.connection();
    // The whole select becomes an inner one, so that only the key is handed out while an "order
    // by" in the tail can still use names given in the list.
    const QString sql = QStringLiteral("select \"__pp_key\" from (select %1, %2.rowid as \"__pp_key\" %3)")
                            .arg(statement.list, quotedIdentifier(statement.table), statement.tail);
    KeysetStart start;
    // One transaction spans both reads, so a row whose key was just read cannot be deleted by
    // another connection before its fields are read. An exception on the way rolls it back.
    Transaction snapshot(connection);
    // Keys increase with every insert: their span bounds the count, mostly exactly.
    start.keys.reserve(static_cast<size_t>(std::max<qint64>(0, span)));
    SqliteValues::Statement keys;
    keys.stmt = prepare(connection, sql);
    // The KeysetPages constructor has refused parameters in the list, so those of the tail are
    // numbered from 1.
    for (int i = 0; i < statement.params.size(); ++i)
        if (SqliteValues::bind(keys.stmt, i + 1, statement.params.at(i)) != SQLITE_OK)
            failNative(connection.handle(), connection, sql);
    int rc;
    while ((rc = sqlite3_step(keys.stmt)) == SQLITE_ROW)
        start.keys.push_back(sqlite3_column_int64(keys.stmt, 0));
    if (rc != SQLITE_DONE)
        failNative(connection.handle(), connection, sql);
    // Gaps and a narrow condition leave the reserve too large. It is given back when more than a
    // quarter of the count is spare: 1000 places are shrunk for 700 keys but kept for 900.
    if (start.keys.capacity() > start.keys.size() + start.keys.size() / 4)
        start.keys.shrink_to_fit();

    // Fewer keys than a page give a shorter span; with no keys it is empty and read does nothing.
    const auto first = std::span<const qint64>(start.keys)
                           .first(std::min(start.keys.size(), static_cast<std::size_t>(pages.pageRows())));
    pages.read(first,
               [&start](qint64 key, RowCache::Cells&& cells) { start.firstRows.emplace_back(key, std::move(cells)); });
    snapshot.commit();
    return start;
}
}

KeysetStart readKeyset(KeysetPages& pages, const QString& connectionString, const Keyset::Statement& statement)
{
    // The span decides, not the number of rows, because it is found without a scan; a sparse table
    // with a wide span goes to the thread as well.
    const qint64 span = keySpan(pages.connection(), quotedIdentifier(statement.table));
    if (span < Keyset::threadFromRows)
        return readKeys(pages, statement, span);
    return runAside([&] {
        // A Qt database connection belongs to the thread that opened it, so the work opens and
        // closes its own here and takes only the page size from `pages`.
        KeysetPages own(connectionString, statement, pages.pageRows());
        // A view sorted on a column without an index sorts every row: a few threads do it sooner.
        own.connection().execute(QStringLiteral("PRAGMA threads=4"));
        return readKeys(own, statement, span);
    });
}
