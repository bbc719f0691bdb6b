#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

// What an HTML view may load for a page: a message body may come from any web
// page, and the images and style sheets it names are read from the local disk.
// Only ordinary files, and none larger than kMaxBytes (a device such as /dev/zero,
// a pipe or a huge file would be read without end, or would fill the memory);
// nothing remote. Pages themselves are read as UTF-8, the form they are written in.
namespace PageResource {
inline constexpr qint64 kMaxBytes = 32LL * 1024 * 1024;

// The file's bytes, or none when it is not an ordinary file or is larger than kMaxBytes.
QByteArray readFile(const QString& path);

// The value the text engine takes for the resource of `type` (a QTextDocument::ResourceType)
// at `url`, resolved against the page already. Never an empty variant: the engine would
// then read the file by itself. An image that cannot be had is the engine's own
// "missing image" picture, for the same reason.
QVariant load(int type, const QUrl& url);
}
