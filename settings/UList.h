#pragma once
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
