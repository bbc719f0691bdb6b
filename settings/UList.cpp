#include "settings/UList.h"

#include "common/DbUtil.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QString LineEnd = QStringLiteral("\r\n");

bool onlyBlanks(QStringView line)
{
    for (const QChar c : line) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}
}

namespace UList {
QString keptLines(const QString& content)
{
    QString kept;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != QLatin1Char('\r') && content[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(content).mid(start, end - start);
        if (!onlyBlanks(line))
            kept += line.toString() + LineEnd;
        // CR LF, a lone CR or a lone LF all end a line.
        if (end < content.size() && content[end] == QLatin1Char('\r') && end + 1 < content.size()
            && content[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return kept;
}

QString load(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    return keptLines(QString::fromUtf8(in.readAll()));
}

std::optional<QString> save(const QString& file, const QString& text)
{
    // Written whole or not at all, so a failed write never leaves half a list.
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    // The addresses are private, like the list databases; an older file's wider mode is not kept.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return out.errorString();
    const QByteArray data = (text + LineEnd).toUtf8();
    if (out.write(data) != data.size() || !out.commit())
        return out.errorString();
    return std::nullopt;
}
}

UnsubscribedList::UnsubscribedList(const QString& text)
{
    // CR LF ends a line; a lone LF too, as the text boxes give it.
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    m_lines.reserve(lines.size());
    for (const QString& line : lines)
        m_lines.insert(line.toUpper());
}

bool UnsubscribedList::contains(const QString& address) const
{
    return m_lines.contains(Trim(address).toUpper());
}
