#pragma once
#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class PageDocument;
class QThread;

// Builds the document of an HTML page on a thread of its own: a page of a few
// megabytes takes the text engine seconds, which the window's thread never waits.
// The document reads what the page names by the HTML views' one rule (PageDocument).
// One page is built at a time; a request made meanwhile replaces any that waits,
// and only the last request's page is handed over.
class HtmlPageLoader : public QObject {
    Q_OBJECT
public:
    explicit HtmlPageLoader(QObject* parent = nullptr);
    // Waits for a page in the making; a page built and not handed over goes with the loader.
    ~HtmlPageLoader() override;

    // The page's document, built with `font` as its default font and `url` as its address.
    void load(const QString& html, const QUrl& url, const QFont& font);
    // Forgets every request made so far.
    void cancel();
    // True while a page is being built or waits to be.
    bool busy() const { return m_thread != nullptr; }

signals:
    // The last requested page, on the loader's thread; the receiver owns it.
    void loaded(PageDocument* document);

private:
    struct Request {
        QString html;
        QUrl url;
        QFont font;
    };
    void start(Request request);
    void finished(quint64 generation);

    QThread* m_thread = nullptr;
    // Written by the building thread, read once it has ended.
    std::unique_ptr<PageDocument> m_built;
    quint64 m_generation = 0;
    bool m_waiting = false;
    Request m_next;
};
