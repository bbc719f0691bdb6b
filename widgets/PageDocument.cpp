/*
 * Reads resources through PageResource and keeps them in the document. For a page built off the
 * window's thread, loadImages() comes first and notes in m_images what arrived as QImage;
 * takeImagesToWindowThread() then swaps those for pixmaps.
 */
#include "widgets/PageDocument.h"

#include "widgets/PageResource.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextFragment>

QVariant PageDocument::loadResource(int type, const QUrl& name)
{
    // `name` comes resolved against the page's address.
    const QVariant value = PageResource::load(type, name);
    // Kept, so that every paint does not read the file again.
    addResource(type, name, value);
    if (type == ImageResource && value.userType() == QMetaType::QImage)
        m_images.append(name);
    return value;
}

void PageDocument::loadImages()
{
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // resource() calls loadResource() only for an address not kept yet, so an image used
            // twice is read once.
            if (format.isImageFormat())
                resource(ImageResource, QUrl(format.toImageFormat().name()));
        }
}

void PageDocument::takeImagesToWindowThread()
{
    // The list is emptied first, so a second call converts nothing; addResource() replaces the
    // QImage under the same address.
    for (const QUrl& url : std::exchange(m_images, {}))
        addResource(ImageResource, url, QPixmap::fromImage(resource(ImageResource, url).value<QImage>()));
}
