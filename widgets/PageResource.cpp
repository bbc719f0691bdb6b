#include "widgets/PageResource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextDocument>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The bytes of a data: address, which the page carries itself.
QByteArray dataPayload(const QUrl& url)
{
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return QByteArray();
    const QByteArray meta = text.left(comma);
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (!meta.endsWith(";base64"))
        return payload;
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString localPath(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // A name with no base to resolve it against.
    return url.scheme().isEmpty() ? url.path() : QString();
}

QImage missingImage()
{
    static const QImage picture = [] {
        QImage image(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (image.isNull()) {
            image = QImage(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        return image;
    }();
    return picture;
}

QVariant image(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader's allocation limit bounds what a small file may unpack to.
    QImageReader reader(&buffer);
    QImage picture = reader.read();
    if (picture.isNull())
        picture = missingImage();
    // Pixmaps belong to the window's thread; a page built on another one takes images.
    if (onWindowThread())
        return QPixmap::fromImage(std::move(picture));
    return picture;
}
}

QByteArray PageResource::readFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // A device or a pipe is never opened; opening a pipe tells its writer someone reads.
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QByteArray();
    // Opened without waiting, and judged by what was opened: a pipe put in the
    // file's place after the look at its name would stop the reader for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    bool whole = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxBytes) {
        bytes.reserve(qsizetype(info.st_size));
        // The size a file tells is not always what it gives (files under /proc tell 0).
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                whole = n == 0;
                break;
            }
            if (bytes.size() + n > kMaxBytes)
                break;
            bytes.append(chunk, qsizetype(n));
        }
    }
    if (!whole)
        bytes.clear();
    ::close(fd);
    return bytes;
}

QVariant PageResource::load(int type, const QUrl& url)
{
    const bool data = url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    const QByteArray bytes = data ? dataPayload(url) : readFile(localPath(url));
    switch (type) {
    case QTextDocument::HtmlResource: return QString::fromUtf8(bytes);
    case QTextDocument::ImageResource: return image(bytes);
    default: return bytes;
    }
}
