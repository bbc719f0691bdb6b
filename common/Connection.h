#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

class Recordset;

// One open SQLite database file. Opening never creates a file; every statement
// takes its values as bound parameters. Errors are thrown as AppError. upper()
// upper-cases every letter, not A-Z alone.
class Connection {
public:
    Connection() = default;
    explicit Connection(const QString& connectionString) { open(connectionString); }
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const QString& connectionString);
    void close();
    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    const QString& connectionString() const { return m_connectionString; }

    // Runs one statement; the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or a null value when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A snapshot of the selected rows, readable after this connection closes.
    std::shared_ptr<Recordset> select(const QString& sql, const QVariantList& params = {});
    // A view of the rows of `table` that `sql` selects, a plain "select ... from <table>
    // [where ...] [order by ...]": the keys of its rows are read once, in its order, their
    // fields a page at a time as they are shown, on a connection of the view's own. The
    // set of rows stays as it was read; a row keeps its values while it is held read.
    std::shared_ptr<Recordset> selectKeyset(const QString& table, const QString& sql, const QVariantList& params = {});
    // The same view, whose edits UpdateBatch writes back to `table` by its key.
    std::shared_ptr<Recordset> selectEditable(const QString& table, const QString& sql,
                                              const QVariantList& params = {});
    qint64 lastInsertId() const { return m_lastInsertId; }
    // Throws AppError when the open file was deleted, moved or renamed since
    // it was opened: writes would go into a file nobody will read again.
    void checkNotMoved() const;

    void beginTransaction();
    void commit();
    void rollback();

    QSqlDatabase database() const;
    // SQLite's own handle, for the reads that step statements themselves; nullptr when closed.
    struct sqlite3* handle() const;

private:
    QSqlQuery& run(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const QString& what, const class QSqlError& error) const;
    [[noreturn]] void failNative(const QString& what) const;
    // Reads the rows straight from SQLite: the snapshot of a large list loads several times faster
    // than through QSqlQuery.
    std::shared_ptr<Recordset> snapshot(const QString& sql, const QVariantList& params);
    std::shared_ptr<Recordset> keyset(const QString& table, const QString& sql, const QVariantList& params,
                                      bool editable);
    // The functions every statement of the program may use beyond SQLite's own.
    void registerFunctions();

    QString m_name;
    QString m_path;
    QString m_connectionString;
    bool m_open = false;
    qint64 m_lastInsertId = 0;
    // Prepared statements by their text, so a statement run row after row is parsed once.
    QHash<QString, QSqlQuery> m_prepared;
};

// Rolls back unless committed, so a failure midway never leaves a transaction open.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_connection;
    bool m_done = false;
};
