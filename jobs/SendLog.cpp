/*
 * Appends time-stamped lines to a text file named after the day. The name is chosen once, in
 * OpenLog, so a pass that runs past midnight goes on in the file it opened. WriteLog and CloseLog
 * do nothing before OpenLog has run.
 */
#include "jobs/SendLog.h"

#include "common/ProgramFolder.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

QString SendLog::fileName(const QDate& day)
{
    // Two digits each for year, month and day make the names sort by day.
    return QStringLiteral("log/log") + day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".txt");
}

QByteArray SendLog::lineFor(const QDateTime& at, const QString& text)
{
    if (text.isEmpty())
        return QByteArrayLiteral("\r\n\r\n");
    const QLocale locale = QLocale::system();
    return (locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(at.time(), QLocale::ShortFormat) + QLatin1Char(' ') + text + QStringLiteral("\r\n"))
        .toUtf8();
}

void SendLog::OpenLog()
{
    CloseLog();
    const QString path = ProgramFolder::file(fileName(QDate::currentDate()));
    ProgramFolder::makePrivateFolder(ProgramFolder::file(QStringLiteral("log")));
    m_file.setFileName(path);
    ProgramFolder::openPrivate(m_file, QIODevice::WriteOnly | QIODevice::Append);
    m_open = true;
}

void SendLog::WriteLog(const QString& text)
{
    // Both tests are needed, as m_open is also true after a failed open.
    if (!m_open || !m_file.isOpen())
        return;
    m_file.write(lineFor(QDateTime::currentDateTime(), text));
    // Kept on disk line by line, so a pass that ends abruptly leaves its lines.
    m_file.flush();
}

void SendLog::CloseLog()
{
    if (!m_open)
        return;
    if (m_file.isOpen())
        m_file.close();
    m_open = false;
}
