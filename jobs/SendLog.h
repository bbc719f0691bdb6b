#pragma once
#include <QFile>
#include <QString>

class QDate;
class QDateTime;

// The daily send log log/log<yymmdd>.txt in the program folder. Written only,
// appended to by every pass of the day; its failures never disturb sending.
class SendLog {
public:
    SendLog() = default;
    ~SendLog() { CloseLog(); }
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;

    // The day's file, relative to the program folder.
    static QString fileName(const QDate& day);
    // One line as written: short date, blank, time, blank, text, CR LF; an
    // empty text gives two line ends.
    static QByteArray lineFor(const QDateTime& at, const QString& text);

    // Opens today's file for appending, making the folder log when missing.
    // The log counts as open even when the file could not be opened.
    void OpenLog();
    // Appends one line while the log is open.
    void WriteLog(const QString& text);
    void CloseLog();
    bool LogOpen() const { return m_open; }

private:
    bool m_open = false;
    QFile m_file;
};
