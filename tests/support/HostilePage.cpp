/*
 * Makes the files and the HTML of a page naming images a view must not read, then judges a view by
 * the sizes its document gives them. The constructor creates the files and starts a thread that
 * watches the pipe; the caller shows html() in a view and hands the view's document to
 * problemsIn(). The thread and the object share two atomic flags, one to stop and one for a pipe
 * that was opened.
 */
#include "HostilePage.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kLimit = 32LL * 1024 * 1024;
constexpr int kLargeSide = 3400;  // 3400 x 3400 x 3 bytes: a little over the limit

QString sizeText(QSizeF size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}
}

QSizeF drawnImageSize(QTextDocument* document, const QString& name)
{
    QTextObjectInterface* images = document->documentLayout()->handlerForObject(QTextFormat::ImageObject);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // An image is a character whose format carries the src text, so the name must match
            // what html() wrote.
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && format.toImageFormat().name() == name)
                return images->intrinsicSize(document, it.fragment().position(), format);
        }
    return QSizeF(-1, -1);
}

HostilePage::HostilePage(const QString& folder)
    : m_folder(folder)
    , m_pipe(folder + QStringLiteral("/pipe.png"))
    , m_large(folder + QStringLiteral("/large.ppm"))
    , m_small(folder + QStringLiteral("/small.png"))
    , m_missing(folder + QStringLiteral("/missing.png"))
{
    ::mkfifo(QFile::encodeName(m_pipe).constData(), 0600);
    // A valid picture, so that a view reading it whole would show it.
    QFile large(m_large);
    if (large.open(QIODevice::WriteOnly)) {
        const QByteArray header = QStringLiteral("P6\n%1 %1\n255\n").arg(kLargeSide).toLatin1();
        large.write(header);
        // Growing the file adds zero bytes, which are black pixels here, without this code writing
        // the 34,680,000 bytes out.
        large.resize(header.size() + qint64(kLargeSide) * kLargeSide * 3);
    }
    QImage small(kWidth, kHeight, QImage::Format_RGB32);
    small.fill(Qt::red);
    small.save(m_small);

    // Started last, when the pipe exists and the flags are set; the thread uses this object until
    // the destructor joins it.
    m_watch = std::thread([this] {
        const QByteArray pipe = QFile::encodeName(m_pipe);
        while (!m_stop) {
            // Opening the writing end without waiting succeeds only while a reader has it open.
            const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_pipeOpened = true;
                ::close(fd);  // the reader sees the end of the file and goes on
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

HostilePage::~HostilePage()
{
    // Set before the join, or the thread would never end. The pictures stay in the folder.
    m_stop = true;
    m_watch.join();
    QFile::remove(m_pipe);
}

QString HostilePage::html() const
{
    QString page = QStringLiteral("<html><body><p>%1</p>").arg(text());
    for (const QString& name : {QStringLiteral("/dev/zero"), m_pipe, m_large, m_missing, m_small})
        page += QStringLiteral("<p><img src=\"%1\"></p>").arg(name);
    return page + QStringLiteral("</body></html>");
}

QStringList HostilePage::problemsIn(QTextDocument* shown) const
{
    QStringList problems;
    // 17 + 34,680,000 bytes against 33,554,432; a file cut short would leave the limit untested.
    if (QFileInfo(m_large).size() <= kLimit)
        problems << QStringLiteral("the large picture is not over the limit");
    // A file that must not be read shows as a missing one does.
    const QSizeF missing = drawnImageSize(shown, m_missing);
    for (const QString& name : {QStringLiteral("/dev/zero"), m_pipe, m_large}) {
        const QSizeF size = drawnImageSize(shown, name);
        if (size != missing)
            problems << QStringLiteral("%1 drawn %2, a missing file %3").arg(name, sizeText(size), sizeText(missing));
    }
    // Also catches a document without the page: each size is then -1 x -1, and the comparisons in
    // the loop above would agree.
    const QSizeF small = drawnImageSize(shown, m_small);
    if (small != QSizeF(kWidth, kHeight))
        problems << QStringLiteral("the small picture drawn %1").arg(sizeText(small));
    if (m_pipeOpened)
        problems << QStringLiteral("the pipe was opened");
    return problems;
}
