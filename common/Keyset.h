#pragma once
// What a keyed view is built from: the keys of its rows, read once in the view's
// order and filter, and the rows' fields, read by key a page at a time into a
// bounded cache.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class Connection;

namespace Keyset {
// Rows read together: a grid's screenful and some.
inline int pageRows = 128;
// Rows a view keeps read at most; rows with pending edits are held apart, beyond it.
inline int cachedRows = 4096;
// A table whose keys span this many rows or more has its keys read on a thread of their
// own; a smaller one is read at once, in a few milliseconds.
inline int threadFromRows = 20000;
// How long an open waits for its keys read aside before it lets the window's event loop turn.
inline int quietWaitMs = 10;

// "select <list> from <table> [where ...] [order by ...]", taken apart.
struct Statement {
    QString table;
    QString list;  // the select list
    QString tail;  // from "from" to the end
    QVariantList params;
};
// Throws AppError (NotUpdatable) for anything but a plain select of `table`.
Statement parse(const QString& table, const QString& sql, const QVariantList& params);
}

// The fields of the rows read so far, by key, the least recently used let go
// first once there are more than the limit.
class RowCache {
public:
    using Cells = std::vector<QVariant>;
    explicit RowCache(std::size_t limit = 0)
        : m_limit(limit)
    {
    }
    void setLimit(std::size_t limit) { m_limit = limit; }

    // The row's cells, marked as just used; nullptr when not held.
    const Cells* find(qint64 key);
    // The same without marking it.
    const Cells* peek(qint64 key) const;
    bool contains(qint64 key) const { return m_rows.count(key) > 0; }
    void put(qint64 key, Cells cells);
    std::size_t size() const { return m_rows.size(); }
    void clear() { m_rows.clear(); }

private:
    void evict();
    struct Entry {
        Cells cells;
        quint64 used = 0;
    };
    std::unordered_map<qint64, Entry> m_rows;
    quint64 m_clock = 0;
    std::size_t m_limit;
};

// Reads rows of a keyed view by key, on a connection of its own to the file.
class KeysetPages {
public:
    // Opens the connection and prepares the statement; throws AppError.
    KeysetPages(const QString& connectionString, const Keyset::Statement& statement, int pageRows);
    ~KeysetPages();
    KeysetPages(const KeysetPages&) = delete;
    KeysetPages& operator=(const KeysetPages&) = delete;

    const QStringList& fieldNames() const { return m_fields; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    int pageRows() const { return m_pageRows; }
    Connection& connection() { return *m_connection; }
    // Reads the rows of `keys`, a page at a time; `take` gets each row there is, with
    // its key. A key without a row (deleted since) gives nothing. Throws AppError.
    void read(std::span<const qint64> keys, const std::function<void(qint64, RowCache::Cells&&)>& take);

private:
    std::unique_ptr<Connection> m_connection;
    struct sqlite3_stmt* m_page = nullptr;
    QStringList m_fields;
    int m_pageRows = 1;
};

// The keys of every selected row in the statement's order, and the fields of the
// first page of them, from one snapshot of the file.
struct KeysetStart {
    std::vector<qint64> keys;
    std::vector<std::pair<qint64, RowCache::Cells>> firstRows;
};
// Reads them through `pages` for a small table; for a large one on a thread of its own
// with a connection of its own, while the caller waits and, after Keyset::quietWaitMs,
// its event loop turns (user input waits until the end), so the window keeps painting.
// Throws AppError.
KeysetStart readKeyset(KeysetPages& pages, const QString& connectionString, const Keyset::Statement& statement);
