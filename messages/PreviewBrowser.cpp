#include "messages/PreviewBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

QByteArray PreviewBrowser::readResource(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The size a file tells is not always what it gives (files under /proc tell 0).
    QByteArray bytes = file.read(kMaxResource + 1);
    return bytes.size() > kMaxResource ? QByteArray() : bytes;
}

QVariant PreviewBrowser::loadResource(int type, const QUrl& name)
{
    // The page itself is the preview's own scratch file, written in UTF-8 as the body is
    // sent, whatever charset the page names (an imported page was decoded by it already).
    if (type == QTextDocument::HtmlResource) {
        const QVariant page = QTextBrowser::loadResource(type, name);
        return page.userType() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(page.toByteArray())) : page;
    }
    // The document decodes these itself.
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return QVariant();
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.scheme().isEmpty() ? url.path() : QString();
    // Never an empty variant: the document would then read the file itself.
    return QVariant(readResource(path));
}
