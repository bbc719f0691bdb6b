#include "widgets/PageBrowser.h"

#include "widgets/HtmlPageLoader.h"
#include "widgets/PageDocument.h"
#include "widgets/PageResource.h"

PageBrowser::PageBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    adopt(new PageDocument);
    m_loader = new HtmlPageLoader(this);
    connect(m_loader, &HtmlPageLoader::loaded, this, [this](PageDocument* page) {
        page->takeImagesToWindowThread();
        adopt(page);
        emit pageShown();
    });
}

PageBrowser::~PageBrowser()
{
    // The page in the making is waited for before the view goes.
    delete m_loader;
}

void PageBrowser::showPage(const QString& html, const QUrl& url)
{
    m_atSource = false;
    // The page before must not pass for this one while it is built.
    adopt(new PageDocument);
    m_loader->load(html, url, font());
}

void PageBrowser::clearPage()
{
    m_atSource = false;
    m_loader->cancel();
    adopt(new PageDocument);
}

bool PageBrowser::building() const
{
    return m_loader->busy();
}

void PageBrowser::adopt(PageDocument* page)
{
    page->setParent(this);
    PageDocument* const before = m_page;
    setDocument(page);
    m_page = page;
    delete before;
}

void PageBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    m_loader->cancel();
    // QTextBrowser keeps what it shows when the address is the one it showed last.
    if (!std::exchange(m_atSource, true) && name == source()) {
        reload();
        return;
    }
    QTextBrowser::doSetSource(name, type);
}

QVariant PageBrowser::loadResource(int type, const QUrl& name)
{
    // What a page shown by its address (setSource) reads: the page itself, as UTF-8.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    return PageResource::load(type, url);
}
