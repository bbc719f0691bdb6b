#pragma once
// What the database layer's direct reads share: binding values, and turning the
// cells of a stepped statement into values without a copy of every repeated text.
#include <QByteArray>
#include <QVariant>
#include <array>
#include <cstddef>

struct sqlite3_stmt;

namespace SqliteValues {

// Finalizes its statement when it goes.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();
};

// Binds `value` to parameter `index` (from 1); SQLite's result code.
int bind(sqlite3_stmt* stmt, int index, const QVariant& value);

// The last few texts read from one column. A list repeats itself down a column
// (statuses, titles, companies, failure reasons): a text seen just before shares
// that string instead of holding a copy of its own.
class RecentTexts {
public:
    QVariant take(const char* text, int bytes);

private:
    struct Entry {
        bool used = false;
        QByteArray bytes;
        QVariant value;
    };
    std::array<Entry, 4> m_entries;
    std::size_t m_next = 0;
};

// The cell of the current row; a cell with no value is a null text.
QVariant columnValue(sqlite3_stmt* stmt, int column, RecentTexts& recent);

// A cell with no value, as columnValue gives it.
QVariant nullText();
}
