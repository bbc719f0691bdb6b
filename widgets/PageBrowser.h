#pragma once
#include <QTextBrowser>

class HtmlPageLoader;
class PageDocument;

// The browser of every HTML view (the message pane, the previews, the editor's
// preview). What a page names is read by one rule (PageResource: ordinary local
// files of at most 32 MB, nothing remote), and a page is built off the window's
// thread: the view is empty until it is there. Links are not followed: a view
// shows its page, it is no browser.
class PageBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageBrowser(QWidget* parent = nullptr);
    ~PageBrowser() override;

    // Shows `html` as the page at `url` (the file it is written to) once it is built.
    void showPage(const QString& html, const QUrl& url);
    // Forgets a page in the making and shows none.
    void clearPage();
    // True while a page is being built.
    bool building() const;

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // The page of the last showPage is in the view.
    void pageShown();

protected:
    // A page shown by its address (setSource) is read again after a page of the view's
    // own, and no page in the making comes over it.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    // The view shows `page` and owns it; the page before goes.
    void adopt(PageDocument* page);

    HtmlPageLoader* m_loader = nullptr;
    PageDocument* m_page = nullptr;
    // The view shows the page at source(), not one of showPage's or clearPage's.
    bool m_atSource = false;
};
