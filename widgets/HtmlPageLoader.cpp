/*
 * Passes page requests through one worker thread at a time. load() starts the worker or parks the
 * request, the worker builds the document and posts finished() back to the loader's thread, and
 * finished() hands the page over and starts a parked request. m_generation tells whether a built
 * page is still the one wanted.
 */
#include "widgets/HtmlPageLoader.h"

#include "widgets/PageDocument.h"

#include <QThread>

HtmlPageLoader::HtmlPageLoader(QObject* parent)
    : QObject(parent)
{
}

HtmlPageLoader::~HtmlPageLoader()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void HtmlPageLoader::load(const QString& html, const QUrl& url, const QFont& font)
{
    ++m_generation;
    if (m_thread) {
        m_next = {html, url, font};
        m_waiting = true;
        return;
    }
    start({html, url, font});
}

void HtmlPageLoader::cancel()
{
    ++m_generation;
    m_waiting = false;
    m_next = {};
}

void HtmlPageLoader::start(Request request)
{
    // Copied now, because load() and cancel() may raise m_generation while the worker runs.
    const quint64 generation = m_generation;
    QThread* const home = thread();
    m_thread = QThread::create([this, request = std::move(request), generation, home] {
        auto document = std::make_unique<PageDocument>();
        document->setDefaultFont(request.font);
        document->setMetaInformation(QTextDocument::DocumentUrl, request.url.toString());
        document->setBaseUrl(request.url);
        document->setHtml(request.html);
        document->loadImages();
        // Only the thread a QObject lives on can push it to another, so the worker does this
        // before it ends.
        document->moveToThread(home);
        m_built = std::move(document);
        // The loader waits for this thread before it goes, so it is there to post to;
        // a post it never receives leaves the page to the loader's end.
        QMetaObject::invokeMethod(
            this, [this, generation] { finished(generation); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void HtmlPageLoader::finished(quint64 generation)
{
    // The posted call may arrive while the worker is still returning; after the wait the thread
    // object can be deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    std::unique_ptr<PageDocument> document = std::move(m_built);
    // Load A takes generation 1 and load B, made meanwhile, raises it to 2: A comes back with 1,
    // is deleted unseen, and B is started below.
    if (generation == m_generation)
        emit loaded(document.release());
    if (m_waiting) {
        m_waiting = false;
        start(std::move(m_next));
        m_next = {};
    }
}
