#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// One job as the job list shows it and mjob stores it: the job name and the
// sub-items by their numbers (1 "Job ID" ... 13 "Last Sent ID"), as texts.
struct JobRow {
    static constexpr int JobId = 1;
    static constexpr int Progress = 2;
    static constexpr int Total = 3;
    static constexpr int Unsent = 4;
    static constexpr int Success = 5;
    static constexpr int Failed = 6;
    static constexpr int Start = 7;
    static constexpr int End = 8;
    static constexpr int MaillistName = 9;
    static constexpr int MaillistId = 10;
    static constexpr int Subject = 11;
    static constexpr int EmailId = 12;
    static constexpr int LastSentId = 13;
    static constexpr int Count = 14;

    QString text;  // the job name
    std::array<QString, Count> items;  // items[n] is sub-item n; items[0] is unused

    QString& sub(int n) { return items.at(static_cast<std::size_t>(n)); }
    const QString& sub(int n) const { return items.at(static_cast<std::size_t>(n)); }
    qint64 jobid() const { return sub(JobId).toLongLong(); }
    // The ids as whole numbers; nullopt when the text is none.
    std::optional<qint64> listid() const;
    std::optional<qint64> msgid() const;
    // The job name, then every sub-item: the row's texts in column order.
    QStringList texts() const;
    static JobRow fromTexts(const QStringList& texts);
};
