#include "maillists/RecipientCopy.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

// The rows go in chunks: one INSERT ... SELECT over a range of the source's mids, each in
// a transaction of its own that lasts a few milliseconds. A chunk the target refuses is
// undone and copied again row by row, so every refused row is logged and every other row
// of it stored. The source is read up to the largest mid it held at the start, so rows
// the copy adds to it (a list appended to itself) are not read again.

namespace {
const QString kSource = QStringLiteral("CopyEmails");
constexpr qint64 kYieldMs = 40;
// Chunks are sized to take about this long, so a commit and a look at Abort follow soon.
constexpr qint64 kChunkNs = 8'000'000;
constexpr qint64 kFirstChunk = 256;
constexpr qint64 kLargestChunk = 1 << 16;
const char* const kSourceSchema = "copysource";

sqlite3* nativeHandle(const Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(1, kSource, QStringLiteral("The database driver gives no SQLite handle."));
    return *static_cast<sqlite3* const*>(handle.data());
}

[[noreturn]] void fail(sqlite3* db, const QString& where)
{
    throw AppError(sqlite3_errcode(db), QStringLiteral("SQLite"),
                   QStringLiteral("%1 (in %2)").arg(QString::fromUtf8(sqlite3_errmsg(db)), where));
}

class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql, const QString& where)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            fail(db, where);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* operator*() const { return m_stmt; }

    // Binds the numbers in order and steps once; the step's result code.
    int run(std::initializer_list<qint64> values)
    {
        sqlite3_reset(m_stmt);
        int i = 0;
        for (qint64 v : values)
            sqlite3_bind_int64(m_stmt, ++i, v);
        return sqlite3_step(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The source list's database attached to the target connection for the copy's life (not
// needed when it is the target itself).
class AttachedSource {
public:
    AttachedSource(sqlite3* target, const QString& targetPath, const QString& sourcePath)
        : m_db(target)
    {
        if (QFileInfo(targetPath).canonicalFilePath() == QFileInfo(sourcePath).canonicalFilePath()) {
            m_schema = "main";
            return;
        }
        Statement attach(m_db, QByteArrayLiteral("attach ? as ") + kSourceSchema, sourcePath);
        const QByteArray path = sourcePath.toUtf8();
        sqlite3_bind_text(*attach, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(*attach) != SQLITE_DONE)
            fail(m_db, sourcePath);
        m_schema = kSourceSchema;
    }
    ~AttachedSource()
    {
        if (m_schema == kSourceSchema)
            sqlite3_exec(m_db, (QByteArrayLiteral("detach ") + kSourceSchema).constData(), nullptr, nullptr, nullptr);
    }
    AttachedSource(const AttachedSource&) = delete;
    AttachedSource& operator=(const AttachedSource&) = delete;
    const QByteArray& schema() const { return m_schema; }

private:
    sqlite3* m_db;
    QByteArray m_schema;
};

// The source's rows of one mid range, read on the source's own connection.
class SourceRows {
public:
    SourceRows(Connection& source, qint64 after, qint64 upTo)
        : m_db(nativeHandle(source))
        , m_where(source.path())
        , m_select(m_db,
                   "select email, fname, lname, title, contact, company, memo from email "
                   "where mid > ? and mid <= ? order by mid",
                   m_where)
    {
        sqlite3_bind_int64(*m_select, 1, after);
        sqlite3_bind_int64(*m_select, 2, upTo);
    }

    // False after the last row; throws AppError when the read fails.
    bool next(RecipientFields& fields)
    {
        const int rc = sqlite3_step(*m_select);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            fail(m_db, m_where);
        for (int i = 0; i < 7; ++i) {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(*m_select, i));
            const int bytes = sqlite3_column_bytes16(*m_select, i);
            fields[std::size_t(i)] = text ? QString(reinterpret_cast<const QChar*>(text), bytes / 2)
                                          : QStringLiteral("");
        }
        return true;
    }

private:
    sqlite3* m_db;
    QString m_where;
    Statement m_select;
};

class Copy {
public:
    Copy(Connection& target, qint64 sourceListid, ImportObserver& observer)
        : m_target(target)
        , m_db(nativeHandle(target))
        , m_source(ConnStr::listFile(sourceListid))
        , m_observer(observer)
    {
        m_sinceYield.start();
    }

    CopyTotals run()
    {
        const QVariant last = m_source.scalar(QStringLiteral("select max(mid) from email"));
        if (last.isNull())
            return m_totals;
        const qint64 upTo = last.toLongLong();
        AttachedSource attached(m_db, m_target.path(), m_source.path());
        const QByteArray from = attached.schema() + ".email";
        Statement range(m_db,
                        "select count(*), max(mid) from (select mid from " + from
                            + " where mid > ? and mid <= ? order by mid limit ?)",
                        m_target.path());
        Statement insert(m_db,
                         "insert into main.email (email, fname, lname, title, contact, company, memo) "
                         "select ifnull(email,''), ifnull(fname,''), ifnull(lname,''), ifnull(title,''), "
                         "ifnull(contact,''), ifnull(company,''), ifnull(memo,'') from "
                             + from + " where mid > ? and mid <= ? order by mid",
                         m_target.path());
        qint64 after = 0;
        qint64 chunk = kFirstChunk;
        while (!m_stopped) {
            if (range.run({after, upTo, chunk}) != SQLITE_ROW)
                fail(m_db, m_source.path());
            const qint64 rows = sqlite3_column_int64(*range, 0);
            const qint64 end = sqlite3_column_int64(*range, 1);
            sqlite3_reset(*range);
            if (rows == 0)
                break;
            QElapsedTimer took;
            took.start();
            if (inTransaction([&] { return insert.run({after, end}) == SQLITE_DONE; })) {
                m_totals.read += rows;
                m_totals.success += rows;
                afterRows();
            } else {
                rowByRow(after, end);
            }
            after = end;
            // The next chunk is sized on this one's pace.
            const qint64 ns = std::max<qint64>(took.nsecsElapsed(), 1);
            chunk = std::clamp<qint64>(rows * kChunkNs / ns, 16, kLargestChunk);
        }
        return m_totals;
    }

    void finish() { m_observer.counts(m_totals.success, m_totals.fail); }

private:
    // Runs `statement` in a transaction of its own: true when it succeeded and was committed.
    bool inTransaction(const std::function<bool()>& statement)
    {
        if (sqlite3_exec(m_db, "begin", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(m_db, m_target.path());
        if (statement() && sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
        return false;
    }

    // The rows of one refused chunk, each on its own, the refused ones logged.
    void rowByRow(qint64 after, qint64 upTo)
    {
        RecipientWriter writer(m_target, [this](qint64 number, const RecipientFields& fields, const QString& error) {
            --m_totals.success;
            ++m_totals.fail;
            m_observer.refused(RecipientImport::logLine(number, fields, error));
        });
        SourceRows rows(m_source, after, upTo);
        RecipientFields fields;
        while (!m_stopped && rows.next(fields)) {
            ++m_totals.read;
            const QString error = writer.insert(m_totals.read, fields);
            if (error.isEmpty()) {
                ++m_totals.success;
            } else {
                ++m_totals.fail;
                // The refusal may have undone the rows before it: they are kept first.
                writer.commit();
                m_observer.refused(RecipientImport::logLine(m_totals.read, fields, error));
            }
            if (m_sinceYield.elapsed() >= kYieldMs)
                writer.commit();
            afterRows();
        }
    }

    void afterRows()
    {
        if (m_sinceYield.elapsed() >= kYieldMs) {
            m_observer.counts(m_totals.success, m_totals.fail);
            m_observer.yield();
            m_sinceYield.restart();
        }
        m_stopped = m_observer.aborted();
    }

    Connection& m_target;
    sqlite3* m_db;
    Connection m_source;
    ImportObserver& m_observer;
    CopyTotals m_totals;
    QElapsedTimer m_sinceYield;
    bool m_stopped = false;
};
}

namespace RecipientCopy {
CopyTotals copyEmails(Connection& target, qint64 sourceListid, ImportObserver& observer)
{
    Copy copy(target, sourceListid, observer);
    try {
        const CopyTotals totals = copy.run();
        copy.finish();
        return totals;
    } catch (...) {
        copy.finish();
        throw;
    }
}
}
