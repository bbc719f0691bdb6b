#include "maillists/RecordRoutines.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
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
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

qint64 UpdateRecCount(qint64 listid)
{
    return UpdateRecCount(ConnStr::listFile(listid), listid);
}

qint64 UpdateRecCount(const QString& listConnStr, qint64 listid)
{
    qint64 count = 0;
    {
        Connection list(listConnStr);
        count = list.scalar(QStringLiteral("select count(*) from email")).toLongLong();
    }
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("update mlist set update_time=date('now','localtime'), rec_count=? where listid =?"),
                {count, listid});
    return count;
}
