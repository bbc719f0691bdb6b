#pragma once
#include <QTextBrowser>

// The browser of a message preview. A body may come from any web page, and the
// images and style sheets it names are read from the local disk: only ordinary
// files, and none larger than kMaxResource (a device such as /dev/zero, a pipe or a
// huge file would be read without end, or would fill the memory). The page itself
// is read as UTF-8, the form the preview writes it in.
class PreviewBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;

    static constexpr qint64 kMaxResource = 32LL * 1024 * 1024;
    // The file's bytes, or none when it is not an ordinary file or is larger than kMaxResource.
    static QByteArray readResource(const QString& path);

    QVariant loadResource(int type, const QUrl& name) override;
};
