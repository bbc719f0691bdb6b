#pragma once
#include <QList>
#include <QTextDocument>
#include <QUrl>

// The document of a page in an HTML view. It loads what the page names by the
// views' one rule (PageResource) whatever thread it is on: a document built off
// the window's thread has no browser to ask, and Qt's own loading would read any
// file the page names.
class PageDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    // Reads every image the page names now, so that laying it out on the window's
    // thread reads none.
    void loadImages();
    // The images read on another thread made pixmaps once, on the window's thread.
    void takeImagesToWindowThread();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QList<QUrl> m_images;
};
