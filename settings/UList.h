#pragma once
#include <QSet>
#include <QString>
#include <optional>

// The un-subscribed address file: one address per line, lines ending in CR LF.
namespace UList {
// The file's lines that hold more than blanks, each as written and followed by
// CR LF; "" when the file is missing or cannot be read.
QString load(const QString& file);
// Writes the text and one CR LF. The error's description when that fails.
std::optional<QString> save(const QString& file, const QString& text);

// The line rule of load() on text already read.
QString keptLines(const QString& content);
}

// The un-subscribed addresses as a pass looks them up: every line of the text is
// one address. An address is on the list when, trimmed of blanks, it equals one
// whole line, ignoring case. Lines are not trimmed. Looking up is a set lookup, so
// a list of many thousands costs nothing per recipient.
class UnsubscribedList {
public:
    UnsubscribedList()
        : UnsubscribedList(QString())
    {
    }
    explicit UnsubscribedList(const QString& text);
    bool contains(const QString& address) const;

private:
    QSet<QString> m_lines;  // upper-cased
};
