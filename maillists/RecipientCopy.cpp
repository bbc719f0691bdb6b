#include "maillists/RecipientCopy.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "maillists/RecipientImport.h"

#include <QElapsedTimer>
#include <QSqlDriver>

#include <sqlite3.h>

namespace {
const QString kSource = QStringLiteral("CopyEmails");
constexpr qint64 kYieldMs = 40;

sqlite3* nativeHandle(const Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(1, kSource, QStringLiteral("The database driver gives no SQLite handle."));
    return *static_cast<sqlite3* const*>(handle.data());
}

// The source's rows, read one at a time. One statement stepped from start to end is one
// read transaction, so rows that the copy itself commits (a list appended to itself)
// are not read; the bound on mid says the same once more.
class SourceRows {
public:
    explicit SourceRows(qint64 listid)
        : m_connection(ConnStr::listFile(listid))
        , m_db(nativeHandle(m_connection))
    {
        const QVariant last = m_connection.scalar(QStringLiteral("select max(mid) from email"));
        static const QByteArray sql =
            "select email, fname, lname, title, contact, company, memo from email where mid <= ? order by mid";
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_select, nullptr) != SQLITE_OK)
            fail();
        sqlite3_bind_int64(m_select, 1, last.isNull() ? 0 : last.toLongLong());
    }
    ~SourceRows() { sqlite3_finalize(m_select); }
    SourceRows(const SourceRows&) = delete;
    SourceRows& operator=(const SourceRows&) = delete;

    // False after the last row; throws AppError when the read fails.
    bool next(RecipientFields& fields)
    {
        const int rc = sqlite3_step(m_select);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            fail();
        for (int i = 0; i < 7; ++i) {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_select, i));
            const int bytes = sqlite3_column_bytes16(m_select, i);
            fields[std::size_t(i)] = text ? QString(reinterpret_cast<const QChar*>(text), bytes / 2)
                                          : QStringLiteral("");
        }
        return true;
    }

private:
    [[noreturn]] void fail()
    {
        throw AppError(sqlite3_errcode(m_db), QStringLiteral("SQLite"),
                       QStringLiteral("%1 (in %2)").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), m_connection.path()));
    }

    Connection m_connection;
    sqlite3* m_db;
    sqlite3_stmt* m_select = nullptr;
};
}

namespace RecipientCopy {
CopyTotals copyEmails(Connection& target, qint64 sourceListid, CopyObserver& observer)
{
    CopyTotals totals;
    // A row the writer reported stored but lost with a failed commit, and could not store again.
    RecipientWriter writer(target, [&](qint64 number, const RecipientFields& fields, const QString& error) {
        --totals.success;
        ++totals.fail;
        observer.refused(RecipientImport::logLine(number, fields, error));
    });
    SourceRows rows(sourceListid);
    QElapsedTimer sinceYield;
    sinceYield.start();
    RecipientFields fields;
    try {
        while (rows.next(fields)) {
            ++totals.read;
            const QString error = writer.insert(totals.read, fields);
            if (error.isEmpty()) {
                ++totals.success;
            } else {
                ++totals.fail;
                observer.refused(RecipientImport::logLine(totals.read, fields, error));
            }
            if (sinceYield.elapsed() >= kYieldMs) {
                writer.commit();
                observer.progress(totals.read);
                observer.yield();
                sinceYield.restart();
            }
            if (observer.aborted())
                break;
        }
    } catch (...) {
        writer.commit();
        observer.progress(totals.read);
        throw;
    }
    writer.commit();
    observer.progress(totals.read);
    return totals;
}
}
