#include "common/Connection.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Recordset.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {
const QString kSource = QStringLiteral("SQLite");

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("pelicanpost-%1").arg(++counter);
}

long errorNumber(const QSqlError& error)
{
    bool ok = false;
    const long number = error.nativeErrorCode().toLong(&ok);
    return ok ? number : 1;
}

// "mode=rw" makes SQLite refuse a missing file instead of creating an empty one.
QString readWriteUri(const QString& path)
{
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
    return QSqlDatabase::database(m_name, false);
}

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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(readWriteUri(path));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw AppError(errorNumber(error), kSource,
                           QStringLiteral("Cannot open the database file %1: %2").arg(path, error.databaseText()));
        }
    }
    m_path = path;
    m_connectionString = connectionString;
    m_open = true;
    try {
        // The first statement reads the file, so a file that is no database fails here.
        run(QStringLiteral("PRAGMA journal_mode=WAL"), {});
        run(QStringLiteral("PRAGMA synchronous=NORMAL"), {});
    } catch (const AppError& e) {
        close();
        throw AppError(e.number(), e.source(),
                       QStringLiteral("Cannot open the database file %1: %2").arg(path, e.description()));
    }
}

void Connection::close()
{
    if (m_name.isEmpty())
        return;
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

QSqlQuery Connection::run(const QString& sql, const QVariantList& params)
{
    if (!m_open)
        throw AppError(ErrorNumber::CantOpen, QStringLiteral("Connection"),
                       QStringLiteral("The connection is not open (statement: %1)").arg(sql));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(sql, query.lastError());
    for (const QVariant& value : params)
        query.addBindValue(value);
    if (!query.exec())
        fail(sql, query.lastError());
    const QVariant id = query.lastInsertId();
    if (id.isValid())
        m_lastInsertId = id.toLongLong();
    return query;
}

int Connection::execute(const QString& sql, const QVariantList& params)
{
    QSqlQuery query = run(sql, params);
    return query.numRowsAffected();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery query = run(sql, params);
    if (!query.next()) {
        if (query.lastError().isValid())
            fail(sql, query.lastError());
        return QVariant();
    }
    return query.value(0);
}

std::shared_ptr<Recordset> Connection::select(const QString& sql, const QVariantList& params)
{
    QSqlQuery query = run(sql, params);
    auto rs = std::make_shared<Recordset>();
    rs->load(query, -1);
    if (query.lastError().isValid())
        fail(sql, query.lastError());
    return rs;
}

std::shared_ptr<Recordset> Connection::selectEditable(const QString& table, const QString& sql,
                                                      const QVariantList& params)
{
    static const QLatin1String selectWord("select ");
    const QString trimmed = sql.trimmed();
    if (!trimmed.startsWith(selectWord, Qt::CaseInsensitive)
        || trimmed.mid(selectWord.size()).trimmed().startsWith(QLatin1String("distinct"), Qt::CaseInsensitive))
        throw AppError(ErrorNumber::NotUpdatable, QStringLiteral("Recordset"),
                       QStringLiteral("Only a plain select of one table can be edited: %1").arg(sql));
    // The key rides along as the first column and is not shown.
    const QString keyed = QStringLiteral("select rowid as \"__pp_key\", ") + trimmed.mid(selectWord.size());
    QSqlQuery query = run(keyed, params);
    auto rs = std::make_shared<Recordset>();
    rs->load(query, 0);
    if (query.lastError().isValid())
        fail(sql, query.lastError());

    QStringList columns;
    QSqlQuery info = run(QStringLiteral("select name from pragma_table_info(?)"), {table});
    while (info.next())
        columns << info.value(0).toString();
    if (columns.isEmpty())
        throw AppError(1, kSource, QStringLiteral("no such table: %1 (in %2)").arg(table, m_path));
    rs->setWriteBack(m_connectionString, table, columns);
    return rs;
}

void Connection::beginTransaction()
{
    run(QStringLiteral("BEGIN"), {});
}

void Connection::commit()
{
    run(QStringLiteral("COMMIT"), {});
}

void Connection::rollback()
{
    run(QStringLiteral("ROLLBACK"), {});
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_connection.rollback();
    } catch (const AppError&) {
        // The connection is gone; nothing was committed.
    }
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}
