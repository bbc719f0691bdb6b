/*
 * Moves values between QVariant and SQLite in both directions. bind picks the SQLite type from the
 * variant's type, and columnValue picks the variant's type from the cell's, passing texts through
 * a RecentTexts cache.
 */
#include "common/SqliteValues.h"

#include <QString>
#include <cstring>
#include <sqlite3.h>

namespace SqliteValues {

Statement::~Statement()
{
    // Finalizing a null statement does nothing, so a Statement that was never prepared may go out
    // of scope too.
    sqlite3_finalize(stmt);
}

int bind(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLite makes its own copy here, because bytes ends with this block.
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        // The length is in bytes, two for each UTF-16 unit: 5 units give 10.
        return sqlite3_bind_text16(stmt, index, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

QVariant RecentTexts::take(const char* text, int bytes)
{
    // The used flag keeps an empty text from matching an entry that was never filled.
    for (Entry& e : m_entries)
        if (e.used && e.bytes.size() == bytes
            && std::memcmp(e.bytes.constData(), text, static_cast<size_t>(bytes)) == 0)
            return e.value;
    Entry& e = m_entries[m_next];
    // Slots are overwritten in turn, 0, 1, 2, 3, then 0 again; a hit leaves the turn unchanged.
    m_next = (m_next + 1) % m_entries.size();
    e.used = true;
    e.bytes = QByteArray(text, bytes);
    e.value = QVariant(QString::fromUtf8(text, bytes));
    return e.value;
}

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

QVariant columnValue(sqlite3_stmt* stmt, int column, RecentTexts& recent)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    case SQLITE_NULL: return nullText();
    default: {
        // The text is fetched before its length, so the length counts the UTF-8 bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return recent.take(text, sqlite3_column_bytes(stmt, column));
    }
    }
}
}
