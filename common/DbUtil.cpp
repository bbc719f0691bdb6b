/*
 * Turns database fields and typed text into the forms that SQL and the screens need: null-safe
 * text, doubled quotes, LIKE searches, slashed dates and strict numbers. The functions share no
 * state. ContainsCondition and ContainsPattern work only as a pair, since the escape character
 * named in the one is written by the other.
 */
#include "common/DbUtil.h"

#include <QDate>
#include <QDateTime>

QString NullToStr(const QVariant& field)
{
    if (!field.isValid() || field.isNull())
        return QString();
    return field.toString();
}

QString SqlQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return quoted;
}

QString SqlQuote(const QVariant& text)
{
    return SqlQuote(NullToStr(text));
}

QString ContainsCondition(const QString& column)
{
    return QStringLiteral("upper(%1) like upper(?) escape '\\'").arg(column);
}

QString ContainsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        // The backslash needs escaping too, or one typed in the text would swallow the character
        // after it: 5%_a becomes %5\%\_a%.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString Trim(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.sliced(first, last - first).toString();
}

QString DbDateText(const QVariant& field)
{
    const QString text = NullToStr(field).trimmed();
    if (text.isEmpty())
        return QString();
    // Ten characters hold the date, so a time after it is dropped: "2024-03-05 10:00" gives
    // "2024/03/05". Text that is a date in neither form comes back trimmed but otherwise
    // unchanged.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : text;
}

QString StampText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

std::optional<qint64> StrictInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A number beyond 64 bits also clears ok, so an overflow gives nullopt and not a wrapped
    // value.
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
