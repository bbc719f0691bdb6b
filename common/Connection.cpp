/*
 * Opens an SQLite file through Qt's driver and runs statements on it, turning driver and SQLite
 * errors into AppError. execute and scalar share a cache of prepared queries through run, while
 * snapshot goes to the native handle and reads a whole result into memory. keyset instead reads
 * the keys and first rows and leaves the rest to a paging object with its own connection. open
 * must succeed before any of them, and Transaction ties a rollback to leaving a scope.
 */
#include "common/Connection.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Keyset.h"
#include "common/Recordset.h"
#include "common/SqliteValues.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUrl>
#include <algorithm>
#include <sqlite3.h>

namespace {
const QString kSource = QStringLiteral("SQLite");

QString nextConnectionName()
{
    // Qt keeps connections in one table by name, so each needs its own; the atomic counter keeps
    // names distinct across threads too. The first is pelicanpost-1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("pelicanpost-%1").arg(++counter);
}

// The driver hands the code over as text: "14" becomes 14, and a text that is no number becomes 1,
// SQLite's general error.
long errorNumber(const QSqlError& error)
{
    bool ok = false;
    const long number = error.nativeErrorCode().toLong(&ok);
    return ok ? number : 1;
}

// upper() for every letter, not A-Z alone: the searches compare upper(column) like upper(?),
// so "jürgen" finds "JÜRGEN" and "straße" finds "STRASSE". A text of ASCII alone goes
// byte by byte, as SQLite's own upper() does, without the round trip through QString.
void unicodeUpper(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length, because fetching it may convert the value to UTF-8
    // and the length must be that of the converted bytes.
    const auto* text = sqlite3_value_text(value);
    const int bytes = sqlite3_value_bytes(value);
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // The extra byte holds the closing zero. It also keeps an empty text from asking for 0 bytes,
    // for which sqlite3_malloc returns null.
    auto* upper = static_cast<char*>(sqlite3_malloc(bytes + 1));
    if (!upper) {
        sqlite3_result_error_nomem(context);
        return;
    }
    int i = 0;
    // Stops at the first byte outside ASCII. "abc" runs through to "ABC"; "jürgen" stops at index
    // 1 and takes the slower way below.
    for (; i < bytes && text[i] < 0x80; ++i)
        upper[i] = (text[i] >= 'a' && text[i] <= 'z') ? char(text[i] - 'a' + 'A') : char(text[i]);
    if (i == bytes) {
        upper[bytes] = 0;
        // SQLite takes the buffer over and releases it with sqlite3_free, so it must not be freed
        // here.
        sqlite3_result_text(context, upper, bytes, sqlite3_free);
        return;
    }
    sqlite3_free(upper);
    const QByteArray folded = QString::fromUtf8(reinterpret_cast<const char*>(text), bytes).toUpper().toUtf8();
    // The result can be longer than the input in letters, and folded ends with this function, so
    // SQLite is told to make its own copy.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// "mode=rw" makes SQLite refuse a missing file instead of creating an empty one.
QString readWriteUri(const QString& path)
{
    // Full encoding keeps a "?", "#" or "%" in a file name from being read as part of the URI's
    // syntax.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=rw");
}
}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::database() const
{
    // false asks for the connection as it is, without opening it when it is closed.
    return QSqlDatabase::database(m_name, false);
}

// Whatever was open is closed before the new string is even parsed, so a failed call does not fall
// back to the earlier database.
void Connection::open(const QString& connectionString)
{
    close();
    const QString path = ConnStr::databasePath(connectionString);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw AppError(ErrorNumber::CantOpen, kSource,
                       QStringLiteral("The database file %1 does not exist.").arg(path));

    m_name = nextConnectionName();
    {
        // The block ends the local handle's life before anything below can close the connection:
        // Qt wants no handle left when a connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(readWriteUri(path));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            // Lets go of the local handle first, for the same reason; the error was copied
            // beforehand.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw AppError(errorNumber(error), kSource,
                           QStringLiteral("Cannot open the database file %1: %2").arg(path, error.databaseText()));
        }
    }
    m_path = path;
    m_connectionString = connectionString;
    // Set before the first statements, since run refuses to work on a connection that is not
    // marked open.
    m_open = true;
    try {
        registerFunctions();
        // The first statement reads the file, so a file that is no database fails here.
        execute(QStringLiteral("PRAGMA journal_mode=WAL"));
        execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } catch (const AppError& e) {
        // Undoes the half-finished open, then passes the error on under the same number with the
        // path added.
        close();
        throw AppError(e.number(), e.source(),
                       QStringLiteral("Cannot open the database file %1: %2").arg(path, e.description()));
    }
}

void Connection::registerFunctions()
{
    sqlite3* db = handle();
    if (!db)
        throw AppError(1, kSource, QStringLiteral("The database driver gives no SQLite handle."));
    // A function belongs to the one SQLite handle it was registered on, so each open registers it
    // again. It takes the place of the built-in upper() there.
    if (sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   unicodeUpper, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        failNative(QStringLiteral("upper()"));
}

void Connection::close()
{
    // An empty name means there is nothing to close, which makes a second call, or the
    // destructor's after an explicit close, harmless.
    if (m_name.isEmpty())
        return;
    // The prepared queries hold on to the database, so they go before it is closed and removed.
    m_prepared.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_open = false;
}

void Connection::fail(const QString& what, const QSqlError& error) const
{
    throw AppError(errorNumber(error), kSource,
                   QStringLiteral("%1 (in %2, statement: %3)").arg(error.databaseText(), m_path, what));
}

// Returns a reference into the cache. Callers must read what they need and call finish before
// running another statement, which may clear or rearrange the cache.
QSqlQuery& Connection::run(const QString& sql, const QVariantList& params)
{
    if (!m_open)
        throw AppError(ErrorNumber::CantOpen, QStringLiteral("Connection"),
                       QStringLiteral("The connection is not open (statement: %1)").arg(sql));
    // The key is the exact SQL text, so values belong in params: an insert repeated with other
    // values is prepared once, while values written into the text would make a new entry each
    // time.
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            fail(sql, query.lastError());
        // Holds the cache to 64 statements by emptying it whole: the 65th distinct text starts it
        // afresh.
        if (m_prepared.size() >= 64)
            m_prepared.clear();
        found = m_prepared.insert(sql, query);
    }
    QSqlQuery& query = found.value();
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params.at(i));
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        fail(sql, error);
    }
    const QVariant id = query.lastInsertId();
    // When the driver reports no id, the one from before is kept.
    if (id.isValid())
        m_lastInsertId = id.toLongLong();
    return query;
}

int Connection::execute(const QString& sql, const QVariantList& params)
{
    QSqlQuery& query = run(sql, params);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

// Gives the first column of the first row. No row gives an invalid QVariant, not an error.
QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery& query = run(sql, params);
    QVariant value;
    const bool found = query.next();
    const QSqlError error = query.lastError();
    if (found)
        value = query.value(0);
    query.finish();
    // next() returns false both at the end of the rows and on failure; only the error tells the
    // two apart.
    if (!found && error.isValid())
        fail(sql, error);
    return value;
}

sqlite3* Connection::handle() const
{
    const QVariant h = database().driver()->handle();
    // The type name is checked before the data is read as a pointer. data() points at the stored
    // pointer, hence the second dereference.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

void Connection::checkNotMoved() const
{
    sqlite3* db = handle();
    int moved = 0;
    // When the file control itself is not available, the check passes without a word.
    if (db && sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        throw AppError(
            SQLITE_READONLY_DBMOVED, kSource,
            QStringLiteral("The database file %1 was deleted, moved or renamed while it was open.").arg(m_path));
}

// SQLite keeps only the error of the latest call on the handle, so this has to be called directly
// after the failure.
void Connection::failNative(const QString& what) const
{
    sqlite3* db = handle();
    const long number = db ? sqlite3_errcode(db) : 1;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database handle");
    throw AppError(number, kSource, QStringLiteral("%1 (in %2, statement: %3)").arg(text, m_path, what));
}

// Reads every row before returning, so the result no longer depends on the statement. It bypasses
// the prepared cache and leaves the last insert id alone.
std::shared_ptr<Recordset> Connection::snapshot(const QString& sql, const QVariantList& params)
{
    if (!m_open)
        throw AppError(ErrorNumber::CantOpen, QStringLiteral("Connection"),
                       QStringLiteral("The connection is not open (statement: %1)").arg(sql));
    sqlite3* db = handle();
    if (!db)
        throw AppError(1, kSource, QStringLiteral("The database driver gives no SQLite handle."));
    SqliteValues::Statement statement;
    // The length is wanted in bytes, and UTF-16 takes two a unit: "select 1" has 8 and passes 16.
    if (sqlite3_prepare16_v2(db, sql.utf16(), static_cast<int>(sql.size() * 2), &statement.stmt, nullptr) != SQLITE_OK)
        failNative(sql);
    if (!statement.stmt)  // only blanks or a comment
        return std::make_shared<Recordset>();
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i)
        if (SqliteValues::bind(statement.stmt, i + 1, params.at(i)) != SQLITE_OK)
            failNative(sql);

    auto rs = std::make_shared<Recordset>();
    const int columns = sqlite3_column_count(statement.stmt);
    for (int c = 0; c < columns; ++c)
        rs->m_fields << QString(static_cast<const QChar*>(sqlite3_column_name16(statement.stmt, c)));
    std::vector<SqliteValues::RecentTexts> recent(static_cast<size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        // Rows are numbered from 0 and their cells appended one row after another: with 3 columns,
        // column 1 of row 2 is cell 7.
        rs->m_rows.push_back(static_cast<qint64>(rs->m_rows.size()));
        for (int c = 0; c < columns; ++c)
            rs->m_cells.push_back(SqliteValues::columnValue(statement.stmt, c, recent[static_cast<size_t>(c)]));
    }
    // Any end but SQLITE_DONE is a failure, and the rows read so far are dropped with it.
    if (rc != SQLITE_DONE)
        failNative(sql);
    rs->m_current = 0;
    return rs;
}

std::shared_ptr<Recordset> Connection::select(const QString& sql, const QVariantList& params)
{
    return snapshot(sql, params);
}

std::shared_ptr<Recordset> Connection::keyset(const QString& table, const QString& sql, const QVariantList& params,
                                              bool editable)
{
    if (!m_open)
        throw AppError(ErrorNumber::CantOpen, QStringLiteral("Connection"),
                       QStringLiteral("The connection is not open (statement: %1)").arg(sql));
    const Keyset::Statement statement = Keyset::parse(table, sql, params);
    QStringList columns;
    if (editable) {
        QSqlQuery& info = run(QStringLiteral("select name from pragma_table_info(?)"), {table});
        while (info.next())
            columns << info.value(0).toString();
        info.finish();
        if (columns.isEmpty())
            throw AppError(1, kSource, QStringLiteral("no such table: %1 (in %2)").arg(table, m_path));
    }
    // The view's own connection: a bad select list fails here, before any key is read.
    auto pages = std::make_unique<KeysetPages>(m_connectionString, statement, Keyset::pageRows);
    KeysetStart start = readKeyset(*pages, m_connectionString, statement);
    auto rs = std::make_shared<Recordset>();
    // The field names are taken while pages still owns the object; two lines on it is moved into
    // the recordset.
    rs->m_fields = pages->fieldNames();
    rs->m_rows = std::move(start.keys);
    rs->m_pages = std::move(pages);
    // Leaves room for at least two pages, whatever cachedRows is: pages of 100 rows need a limit
    // of 200 or more. It is set before the first rows go in.
    rs->m_cache.setLimit(static_cast<std::size_t>(std::max(Keyset::cachedRows, 2 * rs->m_pages->pageRows())));
    for (auto& [key, cells] : start.firstRows)
        rs->m_cache.put(key, std::move(cells));
    rs->m_current = 0;
    if (editable)
        rs->setWriteBack(m_connectionString, table, columns);
    return rs;
}

std::shared_ptr<Recordset> Connection::selectKeyset(const QString& table, const QString& sql,
                                                    const QVariantList& params)
{
    return keyset(table, sql, params, false);
}

std::shared_ptr<Recordset> Connection::selectEditable(const QString& table, const QString& sql,
                                                      const QVariantList& params)
{
    return keyset(table, sql, params, true);
}

void Connection::beginTransaction()
{
    // A plain BEGIN takes no lock yet; SQLite waits for the first read or write, so a busy
    // database shows up there.
    execute(QStringLiteral("BEGIN"));
}

void Connection::commit()
{
    execute(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    execute(QStringLiteral("ROLLBACK"));
}

// Keeps only a reference, so the connection must outlive the transaction. Leaving the scope
// without commit, by return or exception, rolls back.
Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback stops here.
    try {
        m_connection.rollback();
    } catch (const AppError&) {
        // The connection is gone; nothing was committed.
    }
}

void Transaction::commit()
{
    m_connection.commit();
    // Reached only when COMMIT succeeded; if it throws, the destructor still tries to roll back.
    m_done = true;
}
