/*
 * Gives windows that work record by record a statement runner that returns error text, a log box
 * append, and a refresh of a list's stored row count. The count reads the list database in key
 * ranges on one connection, closes it, and then writes the sum to the system database through
 * another.
 */
#include "maillists/RecordRoutines.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <exception>

QString OneLine(QString description)
{
    description.replace(QLatin1Char('\n'), QLatin1Char(' '));
    description.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return description;
}

QString ExecSQL(Connection& connection, const QString& sql, const QVariantList& params)
{
    try {
        connection.execute(sql, params);
        return QString();
    } catch (const AppError& e) {
        return OneLine(e.description());
    } catch (const std::exception& e) {
        return OneLine(QString::fromLocal8Bit(e.what()));
    }
}

void AddLog(QPlainTextEdit* log, const QString& line)
{
    if (!log)
        return;
    // textCursor() returns a copy, so moving it leaves the box's own cursor where it was. It has
    // to be set back before ensureCursorVisible(), which scrolls to the box's cursor.
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

qint64 UpdateRecCount(qint64 listid, const std::function<void()>& pause)
{
    return UpdateRecCount(ConnStr::listFile(listid), listid, pause);
}

qint64 UpdateRecCount(const QString& listConnStr, qint64 listid, const std::function<void()>& pause)
{
    // A million rows take count(*) tens of milliseconds, a list of long memos far more
    // (a row of 16 KB fills a page of its own): slices of the key (the rowid), each
    // sized on the pace of the one before, take a few milliseconds each.
    constexpr qint64 sliceNs = 15'000'000;
    qint64 slice = 10000;
    qint64 count = 0;
    {
        Connection list(listConnStr);
        const QVariant first = list.scalar(QStringLiteral("select min(mid) from email"));
        const qint64 last = list.scalar(QStringLiteral("select max(mid) from email")).toLongLong();
        bool firstSlice = true;
        for (qint64 from = first.toLongLong() - 1; !first.isNull() && from < last;) {
            if (pause && !firstSlice)
                pause();
            firstSlice = false;
            QElapsedTimer took;
            took.start();
            const qint64 to = from + slice;
            count += list.scalar(QStringLiteral("select count(*) from email where mid > ? and mid <= ?"), {from, to})
                         .toLongLong();
            from = to;
            const qint64 ns = std::max<qint64>(took.nsecsElapsed(), 1);
            // Scales the next slice towards 15 ms. If 10000 rows took 30 ms, the next slice is
            // 5000; if they took 1 ms, the result of 150000 is held to eight times the last,
            // 80000. The floor of 100 keeps the loop advancing, and the minimum of 1 ns above
            // avoids a division by zero.
            slice = std::clamp<qint64>(qint64(double(slice) * double(sliceNs) / double(ns)), 100, slice * 8);
        }
    }
    // Reached when the whole count succeeded; an exception before this leaves the stored count and
    // date as they were.
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("update mlist set update_time=date('now','localtime'), rec_count=? where listid =?"),
                {count, listid});
    return count;
}
