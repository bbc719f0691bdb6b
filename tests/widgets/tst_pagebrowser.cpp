// The browser of every HTML view: what a page names is read by one rule, whether the
// page is built off the window's thread or shown by its address; the last page asked
// for is the one shown, and the view keeps no page but the one it shows.
#include "HostilePage.h"
#include "TestMain.h"
#include "widgets/PageBrowser.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

class TestPageBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();

    void readsNothingThePageMayNotName_data();
    void readsNothingThePageMayNotName();
    void picturesThePageCarriesShow_data();
    void picturesThePageCarriesShow();
    void styleSheetsFollowTheSameRule_data();
    void styleSheetsFollowTheSameRule();
    void onlyTheLastPageAskedForShows();
    void aPageByItsAddressComesBackAfterABuiltOne();
    void keepsOnlyThePageItShows();

private:
    // `html` shown as the page of the file page.htm in the folder, built off the window's thread.
    void showBuilt(PageBrowser& view, const QString& html);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPageBrowser::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPageBrowser::showBuilt(PageBrowser& view, const QString& html)
{
    QSignalSpy shown(&view, &PageBrowser::pageShown);
    view.showPage(html, QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("page.htm"))));
    QVERIFY(shown.wait(10000));
}

void TestPageBrowser::readsNothingThePageMayNotName_data()
{
    QTest::addColumn<bool>("built");
    QTest::newRow("built off the window's thread") << true;
    QTest::newRow("shown by its address") << false;
}

void TestPageBrowser::readsNothingThePageMayNotName()
{
    QFETCH(bool, built);
    const HostilePage page(m_dir->path());
    PageBrowser view;
    view.resize(400, 300);
    view.show();
    if (built) {
        showBuilt(view, page.html());
    } else {
        QFile file(m_dir->filePath(QStringLiteral("page.htm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(page.html().toUtf8());
        file.close();
        view.setSource(QUrl::fromLocalFile(file.fileName()));
    }
    QVERIFY(view.toPlainText().contains(HostilePage::text()));
    view.grab();
    const QStringList problems = page.problemsIn(view.document());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestPageBrowser::picturesThePageCarriesShow_data()
{
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("base64") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())
                            << QSizeF(5, 4);
    QTest::newRow("percent-encoded") << QStringLiteral("data:image/png,") + QString::fromLatin1(png.toPercentEncoding())
                                     << QSizeF(5, 4);
}

// A data: address holds its picture itself: no file is read for it.
void TestPageBrowser::picturesThePageCarriesShow()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, size);
    PageBrowser view;
    showBuilt(view, QStringLiteral("<p>carried</p><img src=\"%1\">").arg(name));
    QCOMPARE(drawnImageSize(view.document(), name), size);
}

void TestPageBrowser::styleSheetsFollowTheSameRule_data()
{
    QTest::addColumn<qint64>("padding");
    QTest::addColumn<bool>("applied");
    QTest::newRow("a small style sheet") << qint64(0) << true;
    QTest::newRow("one over 32 MB") << 32LL * 1024 * 1024 << false;
}

void TestPageBrowser::styleSheetsFollowTheSameRule()
{
    QFETCH(qint64, padding);
    QFETCH(bool, applied);
    QFile css(m_dir->filePath(QStringLiteral("style.css")));
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("p { color: #00ff00 }\n");
    QVERIFY(css.resize(css.size() + padding));
    css.close();
    PageBrowser view;
    showBuilt(view,
              QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"></head>"
                             "<body><p>styled</p></body></html>"));
    const QColor color = view.document()->firstBlock().begin().fragment().charFormat().foreground().color();
    QCOMPARE(color == QColor(0, 255, 0), applied);
}

void TestPageBrowser::onlyTheLastPageAskedForShows()
{
    PageBrowser view;
    QSignalSpy shown(&view, &PageBrowser::pageShown);
    const QUrl url = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("page.htm")));
    view.showPage(QStringLiteral("<p>first</p>"), url);
    // Empty until it is built: the page before must not pass for this one.
    QCOMPARE(view.toPlainText(), QString());
    view.showPage(QStringLiteral("<p>second</p>"), url);
    view.showPage(QStringLiteral("<p>third</p>"), url);
    QTRY_VERIFY(!view.building());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(view.toPlainText(), QStringLiteral("third"));
    QCOMPARE(view.document()->metaInformation(QTextDocument::DocumentUrl), url.toString());
    QCOMPARE(view.document()->baseUrl(), url);

    // A page asked for and then cleared never comes.
    view.showPage(QStringLiteral("<p>late</p>"), url);
    view.clearPage();
    QTRY_VERIFY(!view.building());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(view.toPlainText(), QString());
}

// The main window shows its help page by its address whenever no job is picked.
void TestPageBrowser::aPageByItsAddressComesBackAfterABuiltOne()
{
    QFile help(m_dir->filePath(QStringLiteral("help.htm")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("<p>help</p>");
    help.close();
    const QUrl address = QUrl::fromLocalFile(help.fileName());
    PageBrowser view;
    view.setSource(address);
    QCOMPARE(view.toPlainText(), QStringLiteral("help"));
    showBuilt(view, QStringLiteral("<p>built</p>"));
    view.setSource(address);
    QCOMPARE(view.toPlainText(), QStringLiteral("help"));
    view.clearPage();
    view.setSource(address);
    QCOMPARE(view.toPlainText(), QStringLiteral("help"));
    // A page still in the making does not come over it.
    view.showPage(QStringLiteral("<p>late</p>"), QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("page.htm"))));
    view.setSource(address);
    QTRY_VERIFY(!view.building());
    QCOMPARE(view.toPlainText(), QStringLiteral("help"));
    QCOMPARE(view.source(), address);
}

// A page of a few megabytes takes tens of megabytes as a document.
void TestPageBrowser::keepsOnlyThePageItShows()
{
    PageBrowser view;
    for (int i = 0; i < 4; ++i)
        showBuilt(view, QStringLiteral("<p>page %1</p>").arg(i));
    view.setSource(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("missing.htm"))));
    view.clearPage();
    QCOMPARE(view.findChildren<QTextDocument*>().size(), 1);
}

PP_TEST_MAIN(TestPageBrowser)
#include "tst_pagebrowser.moc"
