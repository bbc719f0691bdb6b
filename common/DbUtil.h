#pragma once
#include <QString>
#include <QVariant>
#include <optional>

class QDateTime;

// A field with no value reads as "".
QString NullToStr(const QVariant& field);
// Every single quote doubled, for a text placed between single quotes.
QString SqlQuote(const QString& text);
QString SqlQuote(const QVariant& text);

// The search condition that finds a text anywhere in `column`, every letter's case ignored
// (the connection's upper()) and "%", "_" and "\" standing for themselves. Its one
// parameter is ContainsPattern(text).
QString ContainsCondition(const QString& column);
// The LIKE pattern of that condition, with "\" as the escape character.
QString ContainsPattern(const QString& text);

// A stored date ("yyyy-mm-dd", or a date value) as "yyyy/mm/dd"; "" when there is none.
QString DbDateText(const QVariant& field);
// The moment as the job rows store it: "yyyy/mm/dd hh:mm:ss".
QString StampText(const QDateTime& moment);
// Leading and trailing blanks removed, and nothing else (tabs and line ends stay), as the
// classic Trim does.
QString Trim(QStringView text);
// Parses a whole, trimmed decimal number; nullopt for anything else ("12a", "", "1.5").
std::optional<qint64> StrictInteger(const QString& text);
